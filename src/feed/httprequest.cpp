/*
 * Parses the head of an HTTP request from the bytes received so far, and supplies the checks that
 * act on its fields. parseRequestHead first rejects bare LFs and finds the blank line, then splits
 * and validates the request line. It then walks the header lines, keeping the fields that
 * RequestHead holds. isLoopbackHost and originIsHost both reduce their input through splitHostPort
 * before comparing names and ports. peerKey and tokenMatches work on the connection's address and
 * on the tokens the head carried.
 */
#include "feed/httprequest.h"

#include <QByteArrayView>

namespace quorvel::feed {
namespace {

bool isTokenChar(char c)
{
    // RFC 9110 tchar
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
        QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

// Walks the '&'-separated pairs and returns the first one whose name matches exactly,
// percent-decoded: "a=1&token=x%2By" gives "x+y". A pair without '=' is skipped, and no match
// gives an empty array.
QByteArray queryValue(QByteArrayView query, QByteArrayView name)
{
    qsizetype from = 0;
    // `<=` lets a trailing empty pair after a final '&' be visited; from then becomes size + 1 and
    // the loop ends.
    while (from <= query.size()) {
        qsizetype end = query.indexOf('&', from);
        if (end < 0)
            end = query.size();
        const QByteArrayView pair = query.sliced(from, end - from);
        const qsizetype eq = pair.indexOf('=');
        if (eq >= 0 && pair.first(eq) == name)
            // '+' is taken as itself: a token may hold it, and a query is not a form
            return QByteArray::fromPercentEncoding(pair.sliced(eq + 1).toByteArray());
        from = end + 1;
    }
    return {};
}

bool isPort(QByteArrayView text)
{
    // One to five ASCII digits.
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Splits "name:port", "[v6]:port" or a name alone; false when the port is not digits.
bool splitHostPort(QByteArrayView hostPort, QByteArrayView* name, QByteArrayView* port)
{
    *port = {};
    // A bracketed literal keeps its brackets in `name`, which is why isLoopbackHost compares
    // against "[::1]".
    if (hostPort.startsWith('[')) {
        const qsizetype close = hostPort.indexOf(']');
        if (close < 0)
            return false;
        *name = hostPort.first(close + 1);
        const QByteArrayView rest = hostPort.sliced(close + 1);
        if (rest.isEmpty())
            return true;
        if (!rest.startsWith(':'))
            return false;
        *port = rest.sliced(1);
        return isPort(*port);
    }
    // The first colon splits, so an unbracketed "::1" yields an empty name and is refused.
    const qsizetype colon = hostPort.indexOf(':');
    if (colon < 0) {
        *name = hostPort;
        return !name->isEmpty();
    }
    *name = hostPort.first(colon);
    *port = hostPort.sliced(colon + 1);
    return !name->isEmpty() && isPort(*port);
}

bool isDottedLoopback(QByteArrayView name)
{
    int parts = 0;
    qsizetype from = 0;
    while (from <= name.size()) {
        qsizetype end = name.indexOf('.', from);
        if (end < 0)
            end = name.size();
        const QByteArrayView part = name.sliced(from, end - from);
        if (part.isEmpty() || part.size() > 3)
            return false;
        int value = 0;
        for (char c : part) {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        if (value > 255 || (parts == 0 && value != 127))
            return false;
        ++parts;
        from = end + 1;
    }
    return parts == 4;
}

// Each comma-separated item is trimmed and compared ignoring case, so "h2c, WebSocket" contains
// "websocket".
bool containsWordIgnoringCase(QByteArrayView list, QByteArrayView word)
{
    qsizetype from = 0;
    while (from <= list.size()) {
        qsizetype end = list.indexOf(',', from);
        if (end < 0)
            end = list.size();
        if (list.sliced(from, end - from).trimmed().compare(word, Qt::CaseInsensitive) == 0)
            return true;
        from = end + 1;
    }
    return false;
}

} // namespace

RequestHead parseRequestHead(const QByteArray& received)
{
    RequestHead head;
    const qsizetype end = received.indexOf("\r\n\r\n");
    // Lines end in CR LF: a bare LF is refused at once rather than waited on.
    const qsizetype looked = end < 0 ? received.size() : end;
    for (qsizetype i = received.indexOf('\n'); i >= 0 && i < looked; i = received.indexOf('\n', i + 1))
        if (i == 0 || received[i - 1] != '\r') {
            head.status = RequestHead::Status::Malformed;
            return head;
        }
    // Without the blank line the caller should wait for more bytes, unless the limit is already
    // reached.
    if (end < 0) {
        head.status =
            received.size() >= kMaxRequestBytes ? RequestHead::Status::TooLarge : RequestHead::Status::Incomplete;
        return head;
    }
    // The length counts the closing CR LF CR LF.
    head.length = end + 4;
    if (head.length > kMaxRequestBytes) {
        head.status = RequestHead::Status::TooLarge;
        return head;
    }
    // Every early return below therefore reports Malformed; only the end of the function sets
    // Complete.
    head.status = RequestHead::Status::Malformed;

    const QByteArrayView text(received.constData(), end);
    qsizetype lineEnd = text.indexOf("\r\n");
    if (lineEnd < 0)
        lineEnd = text.size();
    const QByteArrayView requestLine = text.first(lineEnd);
    const qsizetype sp1 = requestLine.indexOf(' ');
    const qsizetype sp2 = requestLine.lastIndexOf(' ');
    // The method must be non-empty and the target at least one byte long. A target holding spaces
    // is caught by the control-byte check below.
    if (sp1 <= 0 || sp2 <= sp1 + 1)
        return head;
    const QByteArrayView method = requestLine.first(sp1);
    const QByteArrayView target = requestLine.sliced(sp1 + 1, sp2 - sp1 - 1);
    const QByteArrayView version = requestLine.sliced(sp2 + 1);
    for (char c : method)
        if (!isTokenChar(c))
            return head;
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return head;
    if (!target.startsWith('/'))
        return head;
    for (char c : target)
        if (c <= ' ' || c == 0x7f)
            return head;
    const qsizetype question = target.indexOf('?');
    head.method = method.toByteArray();
    head.path = (question < 0 ? target : target.first(question)).toByteArray();
    if (question >= 0)
        head.queryToken = queryValue(target.sliced(question + 1), "token");

    qint64 contentLength = 0;
    // When the request line is the whole head, `from` lands past the end and no header lines are
    // read.
    qsizetype from = lineEnd + 2;
    while (from < text.size()) {
        qsizetype next = text.indexOf("\r\n", from);
        if (next < 0)
            next = text.size();
        const QByteArrayView line = text.sliced(from, next - from);
        from = next + 2;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return head;
        const QByteArrayView name = line.first(colon);
        for (char c : name)
            if (!isTokenChar(c))
                return head;
        const QByteArrayView value = line.sliced(colon + 1).trimmed();
        if (name.compare("Authorization", Qt::CaseInsensitive) == 0) {
            // The value must be longer than "Bearer " so that an empty token is never taken. A
            // later Authorization line overwrites an earlier one.
            if (value.size() > 7 && value.first(7).compare("Bearer ", Qt::CaseInsensitive) == 0)
                head.bearer = value.sliced(7).trimmed().toByteArray();
        } else if (name.compare("Host", Qt::CaseInsensitive) == 0) {
            head.host = value.toByteArray();
            // The last Host value is kept, but the count lets the router refuse a request that
            // sent more than one.
            ++head.hosts;
        } else if (name.compare("Origin", Qt::CaseInsensitive) == 0) {
            head.origin = value.toByteArray();
            ++head.origins;
        } else if (name.compare("Upgrade", Qt::CaseInsensitive) == 0) {
            // The OR keeps the flag set across several Upgrade lines.
            head.webSocket = head.webSocket || containsWordIgnoringCase(value, "websocket");
        } else if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            bool ok = false;
            // The whole trimmed value must parse, so "12abc" is Malformed. The last Content-Length
            // wins.
            contentLength = value.toByteArray().toLongLong(&ok);
            if (!ok || contentLength < 0)
                return head;
        } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            // a body of unknown length: the feed reads no bodies, so it cannot tell where
            // the next request would begin
            return head;
        }
    }
    // Subtracting instead of adding keeps a huge Content-Length from overflowing. With a head of
    // 100 bytes, a body of 8092 is Complete and 8093 is TooLarge.
    if (contentLength > kMaxRequestBytes - head.length) {
        head.status = RequestHead::Status::TooLarge;
        return head;
    }
    head.status = RequestHead::Status::Complete;
    return head;
}

bool isLoopbackHost(QByteArrayView host)
{
    QByteArrayView name, port;
    if (!splitHostPort(host, &name, &port))
        return false;
    return name.compare("localhost", Qt::CaseInsensitive) == 0 || name == "[::1]" || isDottedLoopback(name);
}

bool originIsHost(QByteArrayView origin, QByteArrayView host)
{
    // The feed speaks plain HTTP only: a page of https:// was served by someone else, a
    // proxy in front of it at best, whose pages are not the feed's.
    if (!origin.startsWith("http://"))
        return false; // https://, "null", or no page of the web
    origin = origin.sliced(7);
    const QByteArrayView defaultPort = "80";
    QByteArrayView originName, originPort, hostName, hostPort;
    if (!splitHostPort(origin, &originName, &originPort) || !splitHostPort(host, &hostName, &hostPort))
        return false;
    if (originPort.isEmpty())
        originPort = defaultPort;
    if (hostPort.isEmpty())
        hostPort = "80";
    return originName.compare(hostName, Qt::CaseInsensitive) == 0 && originPort.toInt() == hostPort.toInt();
}

QString peerKey(const QHostAddress& address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    // IPv4-mapped IPv6 addresses come through here as plain IPv4.
    if (isV4)
        return QHostAddress(v4).toString();
    // Addresses that are neither IPv4 nor IPv6 fall back to their plain text.
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return address.toString();
    Q_IPV6ADDR bytes = address.toIPv6Address();
    // Clearing the low eight bytes keeps the /64 prefix: 2001:db8:1:2:a:b:c:d becomes
    // "2001:db8:1:2::/64".
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

bool tokenMatches(const QByteArray& given, const QByteArray& expected)
{
    // every byte of the expected token is looked at whatever was given
    unsigned difference = unsigned(given.size() ^ expected.size());
    // XORing the sizes makes any length difference non-zero. A shorter `given` is padded with zero
    // bytes, and bytes past expected's length are never read.
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const char g = i < given.size() ? given[i] : 0;
        difference |= unsigned(uchar(g) ^ uchar(expected[i]));
    }
    // An empty expected token never matches, so an unset token cannot be met by an empty one.
    return difference == 0 && !expected.isEmpty();
}

} // namespace quorvel::feed
