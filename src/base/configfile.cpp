#include "base/configfile.h"

#include "base/cp1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace quorvel {
namespace {

// The largest side an X screen can have.
constexpr qlonglong kMaxScreenSide = 32767;

// The largest file taken: an installer's few settings fit many times over, and a larger
// file is refused at once instead of being read line by line.
constexpr qint64 kMaxFileBytes = 1024 * 1024;

// The most megabytes the journal's day files may take together.
constexpr int kMaxJournalMegabytes = 999999;

// One setting line of the file.
struct Line {
    int number = 0;
    QString section; // empty before the first section
    QString key;
    QString value;
};

// A blank, as the file's rules mean it: a space or a tab.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool startsComment(QStringView text)
{
    return text.startsWith(u';') || text.startsWith(u'#');
}

// The refusal of what one line of the file says, naming the line, and the section and key
// when there are any.
Text lineRefusal(const QString& path, int number, const QString& section, const QString& key, const QString& why)
{
    QString where = QStringLiteral("Configuration file %1, line %2").arg(path).arg(number);
    if (!key.isEmpty())
        where +=
            section.isEmpty() ? QStringLiteral(", key %1").arg(key) : QStringLiteral(", [%1] %2").arg(section, key);
    else if (!section.isEmpty())
        where += QStringLiteral(", [%1]").arg(section);
    return toCp1252(where + QStringLiteral(": ") + why);
}

// The value after '=', one rule for every key: a comment starts at a ';' or '#' that follows
// a blank, and a ';' or '#' inside a word is part of the value. A value in double quotes is
// taken as it is, ';' and '#' and blanks included; only blanks and a comment may follow it.
// Why the value cannot be taken as meant, or nothing.
QString lineValue(const QString& afterEquals, QString& value)
{
    qsizetype start = 0;
    while (start < afterEquals.size() && isBlank(afterEquals[start]))
        ++start;
    const QStringView text = QStringView(afterEquals).mid(start);
    if (text.startsWith(u'"')) {
        const qsizetype close = text.indexOf(u'"', 1);
        if (close < 0)
            return QStringLiteral("%1 opens a double quote it does not close").arg(text.toString().trimmed());
        const QStringView rest = text.mid(close + 1).trimmed();
        if (!rest.isEmpty() && !startsComment(rest))
            return QStringLiteral("\"%1\" follows the closing double quote: only a comment (after ; or #) may")
                .arg(rest.toString());
        value = text.mid(1, close - 1).toString();
        return {};
    }
    if (text.startsWith(u'\''))
        return QStringLiteral("%1 is in single quotes: use double quotes or none").arg(text.toString().trimmed());
    qsizetype end = 0;
    while (end < text.size() && !(startsComment(text.mid(end)) && (end > 0 ? isBlank(text[end - 1]) : start > 0)))
        ++end;
    if (end == 0 && start > 0 && startsComment(text) && text.size() > 1 && !isBlank(text[1])) {
        // "KeyColour = #00FF00": the blank after '=' makes the rest a comment, and the value
        // would silently be the default.
        return QStringLiteral(
                   "\"%1\" after a blank is a comment, which leaves the value empty (the default): "
                   "write the value straight after the = or put a blank after the %2 of a comment")
            .arg(text.toString().trimmed(), text.left(1).toString());
    }
    value = text.left(end).trimmed().toString();
    if (value.contains(u'"'))
        return QStringLiteral("%1 holds a double quote: double quotes go around the whole value or nowhere").arg(value);
    return {};
}

// Each key the file may hold, and how its value goes into the Config. A setter returns
// why the value was refused, or nothing.
struct Setting {
    const char* section;
    const char* key;
    std::function<QString(Config&, const QString&)> set;
};

const std::vector<Setting>& settings();

// How many single-letter edits, ignoring case, turn `a` into `b`.
int editDistance(const QString& a, const QString& b)
{
    const QString x = a.toCaseFolded();
    const QString y = b.toCaseFolded();
    std::vector<int> row(size_t(y.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= x.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= y.size(); ++j) {
            const int above = row[size_t(j)];
            row[size_t(j)] = std::min({above + 1, row[size_t(j - 1)] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

// The known name nearest to a misspelt one, when a slip of a letter or two would explain it.
QString nearest(const QString& name, const QStringList& known)
{
    QString best;
    int bestDistance = 3;
    for (const QString& candidate : known) {
        const int distance = editDistance(name, candidate);
        if (distance < bestDistance && distance < candidate.size() / 2 + 1) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

QStringList sectionNames()
{
    QStringList names;
    for (const Setting& s : settings()) {
        if (!names.contains(QLatin1String(s.section)))
            names.append(QLatin1String(s.section));
    }
    return names;
}

QStringList keyNames(const QString& section)
{
    QStringList names;
    for (const Setting& s : settings()) {
        if (section == QLatin1String(s.section))
            names.append(QLatin1String(s.key));
    }
    return names;
}

// "a, b and c"
QString listed(const QStringList& names, const QString& before = {}, const QString& after = {})
{
    QString text;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0)
            text += i + 1 == names.size() ? QStringLiteral(" and ") : QStringLiteral(", ");
        text += before + names[i] + after;
    }
    return text;
}

// Why a section head names no section of the file, and the one probably meant.
QString unknownSection(const QString& name)
{
    const QStringList known = sectionNames();
    const QString meant = nearest(name, known);
    if (!meant.isEmpty())
        return QStringLiteral("no such section; did you mean [%1]?").arg(meant);
    return QStringLiteral("no such section (the sections are %1)")
        .arg(listed(known, QStringLiteral("["), QStringLiteral("]")));
}

// Why a key is no setting of its section, and the one probably meant.
QString unknownKey(const QString& section, const QString& key)
{
    if (section.isEmpty()) {
        for (const Setting& s : settings()) {
            if (key == QLatin1String(s.key))
                return QStringLiteral("no such setting before a section head; it goes under [%1]")
                    .arg(QLatin1String(s.section));
        }
        return QStringLiteral("no such setting before a section head (the sections are %1)")
            .arg(listed(sectionNames(), QStringLiteral("["), QStringLiteral("]")));
    }
    const QStringList known = keyNames(section);
    const QString meant = nearest(key, known);
    if (!meant.isEmpty())
        return QStringLiteral("no such setting; did you mean %1?").arg(meant);
    return QStringLiteral("no such setting (the settings of [%1] are %2)").arg(section, listed(known));
}

// Why the file's bytes are no UTF-8 text the file could mean as a whole, or nothing.
QString encodingProblem(const QByteArray& bytes)
{
    if (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff"))
        return QStringLiteral("it is UTF-16 text, not UTF-8: save it as UTF-8");
    if (bytes.contains('\0'))
        return QStringLiteral("it holds NUL bytes, so it is not UTF-8 text (UTF-16 perhaps): save it as UTF-8");
    return {};
}

// The file's lines as settings, or the refusal of the first one that cannot be meant. A line
// is empty, a comment (its first character, after blanks, ';' or '#'), a section head
// "[Name]" or a setting "Key=Value"; a known key may be set once in a known section.
Text splitLines(const QString& path, QByteArray bytes, std::vector<Line>& out)
{
    if (bytes.startsWith("\xef\xbb\xbf"))
        bytes.remove(0, 3); // the mark some editors put before UTF-8 text
    // Stateless: a sequence cut short at a line's end is an error, not kept for the next line.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QHash<QString, int> seen; // "section\nkey" to the line that set it
    QString section;
    int number = 0;
    for (qsizetype from = 0; from <= bytes.size();) {
        qsizetype to = bytes.indexOf('\n', from);
        if (to < 0)
            to = bytes.size();
        ++number;
        utf8.resetState();
        const QString line = QString(utf8.decode(QByteArrayView(bytes).sliced(from, to - from))).trimmed();
        from = to + 1;
        if (utf8.hasError())
            return configRefusal(
                path, {}, {},
                QStringLiteral("line %1 is not UTF-8 text (an editor saved it in another encoding): save the file "
                               "as UTF-8")
                    .arg(number));
        if (line.isEmpty() || startsComment(line))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            if (close < 0)
                return configRefusal(
                    path, {}, {},
                    QStringLiteral("line %1, \"%2\", opens a section it does not close").arg(number).arg(line));
            const QStringView rest = QStringView(line).mid(close + 1).trimmed();
            if (!rest.isEmpty() && !startsComment(rest))
                return configRefusal(path, {}, {},
                                     QStringLiteral("line %1, \"%2\", has more than a comment (after ; or #) after "
                                                    "its section head")
                                         .arg(number)
                                         .arg(line));
            section = line.mid(1, close - 1).trimmed();
            if (!sectionNames().contains(section))
                return lineRefusal(path, number, section, {}, unknownSection(section));
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            return configRefusal(path, {}, {},
                                 QStringLiteral("line %1, \"%2\", is no setting (Key=Value) and no comment "
                                                "(a line that starts with ; or #)")
                                     .arg(number)
                                     .arg(line));
        Line setting{number, section, line.left(equals).trimmed(), {}};
        if (setting.key.isEmpty())
            return configRefusal(path, {}, {},
                                 QStringLiteral("line %1, \"%2\", has no key before its =").arg(number).arg(line));
        if (!keyNames(section).contains(setting.key))
            return lineRefusal(path, number, section, setting.key, unknownKey(section, setting.key));
        const QString why = lineValue(line.mid(equals + 1), setting.value);
        if (!why.isEmpty())
            return lineRefusal(path, number, section, setting.key, why);
        const QString name = section + QLatin1Char('\n') + setting.key;
        if (const auto earlier = seen.constFind(name); earlier != seen.cend())
            return lineRefusal(path, number, section, setting.key,
                               QStringLiteral("is set twice, on lines %1 and %2").arg(*earlier).arg(number));
        seen.insert(name, number);
        out.push_back(std::move(setting));
    }
    return {};
}

std::optional<quint32> parseColour(const QString& text)
{
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!hex.match(text).hasMatch())
        return std::nullopt;
    return 0xff000000u | text.mid(1).toUInt(nullptr, 16);
}

// A coordinate on a screen: a whole number of pixels, and one that an X screen (16 bits a
// side) could hold; why it is refused otherwise.
QString parseCoordinate(const QString& text, std::optional<int>& out)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    if (!integer.match(text).hasMatch())
        return QStringLiteral("\"%1\" is not a whole number of pixels").arg(text);
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value < -kMaxScreenSide || value > kMaxScreenSide)
        return QStringLiteral("%1 is outside the screen (from %2 to %3)")
            .arg(text)
            .arg(-kMaxScreenSide)
            .arg(kMaxScreenSide);
    out = int(value);
    return {};
}

// Why the journal cannot keep its day files in `folder`, or nothing: it must be an absolute
// path, exist or be made, and take a file.
QString journalFolderProblem(const QString& folder)
{
    if (!QDir::isAbsolutePath(folder))
        return QStringLiteral("\"%1\" is not an absolute path").arg(folder);
    if (!QDir().mkpath(folder))
        return QStringLiteral("the folder %1 cannot be created").arg(folder);
    QFile probe(QDir(folder).filePath(QStringLiteral(".quorvel-journal-probe")));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate) || probe.write("probe", 5) != 5 || !probe.flush()) {
        const QString why = probe.errorString();
        probe.remove();
        return QStringLiteral("the folder %1 cannot be written (%2)").arg(folder, why);
    }
    probe.remove();
    return QString();
}

const std::vector<Setting>& settings()
{
    static const std::vector<Setting> table = {
        {"TimingServer", "Address",
         [](Config& c, const QString& v) {
             if (!isDottedIpv4(v))
                 return QStringLiteral("\"%1\" is not an IPv4 address such as 192.168.0.100").arg(v);
             c.fixedServerAddress = v.toLatin1();
             return QString();
         }},
        {"ProgramOutput", "Screen",
         [](Config& c, const QString& v) {
             c.programOutput.screen = v;
             return QString();
         }},
        {"ProgramOutput", "Left", [](Config& c, const QString& v) { return parseCoordinate(v, c.programOutput.left); }},
        {"ProgramOutput", "Top", [](Config& c, const QString& v) { return parseCoordinate(v, c.programOutput.top); }},
        {"ProgramOutput", "KeyColour",
         [](Config& c, const QString& v) {
             const std::optional<quint32> colour = parseColour(v);
             if (!colour)
                 return QStringLiteral("\"%1\" is not a colour such as #FF00FF").arg(v);
             c.programOutput.keyColour = *colour;
             return QString();
         }},
        // The feed's address and token are checked together where the feed is made: a
        // token is needed only off loopback.
        {"Feed", "Listen",
         [](Config& c, const QString& v) {
             c.feedListen = toCp1252(v);
             return QString();
         }},
        // The token as written, no escapes taken and no list made of commas: the feed
        // refuses what it cannot compare as written (bytes beyond ASCII among them). A ';'
        // or '#' is refused here: another reader of the file would start a comment there,
        // and a URL ends at a '#'.
        {"Feed", "Token",
         [](Config& c, const QString& v) {
             if (v.contains(u';') || v.contains(u'#'))
                 return QStringLiteral(
                     "the token may not hold ; or # (a comment starts there for other readers "
                     "of the file, and a URL ends at #)");
             c.feedToken = v.toUtf8();
             return QString();
         }},
        // The race day's journal: its folder is made and tried here, so that a folder the
        // overlay cannot write refuses the start instead of failing on the first chunk.
        {"Journal", "Folder",
         [](Config& c, const QString& v) {
             const QString why = journalFolderProblem(v);
             if (why.isEmpty())
                 c.journalFolder = QDir::cleanPath(v);
             return why;
         }},
        {"Journal", "MaxMegabytes",
         [](Config& c, const QString& v) {
             static const QRegularExpression whole(QStringLiteral("^[+]?[0-9]+$"));
             if (!whole.match(v).hasMatch())
                 return QStringLiteral("\"%1\" is not a whole number of megabytes from 1 up").arg(v);
             bool ok = false;
             const qlonglong megabytes = v.toLongLong(&ok);
             if (!ok || megabytes > kMaxJournalMegabytes)
                 return QStringLiteral("%1 is too large: at most %2 megabytes").arg(v).arg(kMaxJournalMegabytes);
             if (megabytes < 1)
                 return QStringLiteral("\"%1\" is not a whole number of megabytes from 1 up").arg(v);
             c.journalMaxMegabytes = int(megabytes);
             return QString();
         }},
    };
    return table;
}

} // namespace

bool isDottedIpv4(const QString& text)
{
    static const QRegularExpression dotted(
        QStringLiteral("^([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})$"));
    const QRegularExpressionMatch match = dotted.match(text);
    if (!match.hasMatch())
        return false;
    for (int i = 1; i <= 4; ++i) {
        if (match.captured(i).toInt() > 255)
            return false;
    }
    return true;
}

Text configRefusal(const QString& path, const QString& section, const QString& key, const QString& why)
{
    QString where = QStringLiteral("Configuration file %1").arg(path);
    if (!key.isEmpty())
        where +=
            section.isEmpty() ? QStringLiteral(", key %1").arg(key) : QStringLiteral(", [%1] %2").arg(section, key);
    return toCp1252(where + QStringLiteral(": ") + why);
}

ConfigFile readConfigFile(const Config& defaults)
{
    if (qEnvironmentVariableIsSet(kConfigFileVariable)) {
        const QString named = qEnvironmentVariable(kConfigFileVariable);
        if (named.isEmpty()) {
            ConfigFile file{QString(), defaults, {}};
            file.refusal = toCp1252(
                QStringLiteral("%1 is set but names no configuration file").arg(QLatin1String(kConfigFileVariable)));
            return file;
        }
        return readConfigFile(named, true, defaults);
    }
    return readConfigFile(QString::fromLatin1(kConfigFilePath), false, defaults);
}

ConfigFile readConfigFile(const QString& path, bool mustExist, const Config& defaults)
{
    ConfigFile file{path, defaults, {}};
    const QFileInfo info(path);
    if (!info.exists()) {
        if (mustExist)
            file.refusal = configRefusal(path, {}, {}, QStringLiteral("there is no such file"));
        else
            file.path.clear();
        return file;
    }
    if (info.isDir()) {
        file.refusal = configRefusal(path, {}, {}, QStringLiteral("it is a folder, not a file"));
        return file;
    }
    if (!info.isFile()) {
        // a FIFO or a device would block start-up or never end
        file.refusal = configRefusal(path, {}, {}, QStringLiteral("it is not a regular file"));
        return file;
    }
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) {
        file.refusal = configRefusal(path, {}, {}, QStringLiteral("cannot be read (%1)").arg(input.errorString()));
        return file;
    }
    // At most one byte more than is taken: a file that grows while it is read is refused too.
    const QByteArray bytes = input.read(kMaxFileBytes + 1);
    if (info.size() > kMaxFileBytes || bytes.size() > kMaxFileBytes) {
        file.refusal = configRefusal(path, {}, {},
                                     QStringLiteral("it is %1 bytes, more than the 1 MB (%2 bytes) a configuration "
                                                    "file may have")
                                         .arg(std::max(info.size(), qint64(bytes.size())))
                                         .arg(kMaxFileBytes));
        return file;
    }
    if (const QString why = encodingProblem(bytes); !why.isEmpty()) {
        file.refusal = configRefusal(path, {}, {}, why);
        return file;
    }
    std::vector<Line> lines;
    file.refusal = splitLines(path, bytes, lines);
    if (!file.refusal.isEmpty())
        return file;
    for (const Line& line : lines) {
        if (line.value.isEmpty())
            continue; // an empty value is the default
        for (const Setting& s : settings()) {
            if (line.section != QLatin1String(s.section) || line.key != QLatin1String(s.key))
                continue;
            const QString why = s.set(file.config, line.value);
            if (!why.isEmpty()) {
                file.refusal = lineRefusal(path, line.number, line.section, line.key, why);
                return file;
            }
        }
    }
    return file;
}

} // namespace quorvel
