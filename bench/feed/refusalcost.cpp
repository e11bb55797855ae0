// What a wrong token costs the window's thread when many addresses have given wrong ones:
// wrong tokens from ADDRESSES addresses of 127.0.0.0/8 first, then the round trip of a
// wrong token from addresses not seen yet, each on its own connection, timed.
//   bench_feed_refusals [ADDRESSES [TIMED]]
// Prints "figure<TAB>value" lines: refusal_median_ms and refusal_p99_ms with no address
// before ("alone_") and after the ADDRESSES ("many_"), and many_addresses.
// Listens on loopback: run it in a private network namespace.
#include "feed/feedserver.h"
#include "overlay/screen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace quorvel;

namespace {

QHostAddress addressNumber(int n)
{
    // 127.1.0.1 onwards, never 127.0.0.1 where the feed listens
    return QHostAddress(quint32((127u << 24) | (1u << 16)) + quint32(n) + 1);
}

// Wrong tokens from addresses [first, first + count), `batch` connections at a time; returns
// each one's round trip in ms.
std::vector<double> guess(quint16 port, int first, int count, int batch)
{
    std::vector<double> times;
    const QByteArray request = "GET /state?token=guess HTTP/1.1\r\nHost: feed\r\n\r\n";
    for (int from = first; from < first + count; from += batch) {
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        QElapsedTimer clock;
        clock.start();
        for (int i = from; i < std::min(first + count, from + batch); ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            if (!socket->bind(addressNumber(i))) {
                std::fprintf(stderr, "bench_feed_refusals: cannot bind %s\n", qPrintable(addressNumber(i).toString()));
                std::exit(1);
            }
            socket->connectToHost(QHostAddress::LocalHost, port);
            socket->write(request);
            sockets.push_back(std::move(socket));
        }
        QElapsedTimer bound;
        bound.start();
        while (bound.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (std::all_of(sockets.begin(), sockets.end(),
                            [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; }))
                break;
        }
        if (batch == 1)
            times.push_back(clock.nsecsElapsed() / 1e6);
    }
    return times;
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int addresses = argc > 1 ? std::atoi(argv[1]) : 60000;
    const int timed = argc > 2 ? std::atoi(argv[2]) : 500;
    overlay::Screen screen;
    feed::FeedServer server(screen);
    feed::FeedSettings settings;
    settings.token = "bench-token-of-enough-length";
    if (!server.listen(settings)) {
        std::fprintf(stderr, "bench_feed_refusals: cannot listen: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    server.setOverlayReady();
    const std::vector<double> alone = guess(server.port(), 0, timed, 1);
    guess(server.port(), timed, addresses, 32);
    const std::vector<double> many = guess(server.port(), timed + addresses, timed, 1);
    std::printf("alone_refusal_median_ms\t%.3f\nalone_refusal_p99_ms\t%.3f\n", percentile(alone, 0.5),
                percentile(alone, 0.99));
    std::printf("many_refusal_median_ms\t%.3f\nmany_refusal_p99_ms\t%.3f\nmany_addresses\t%d\n", percentile(many, 0.5),
                percentile(many, 0.99), addresses);
    std::printf("many_addresses_kept\t%d\n", server.tokenAddresses());
    return 0;
}
