#include "appfixture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

using namespace quorvel;
using overlay::El;

TEST_F(AppFixture, WithNoServerEveryRetryLogsTheRefusalAndTheCycleGoesOn)
{
    startForm();
    ASSERT_TRUE(waitUntil([&] { return count(El::Memo1, "S Erro") >= 3; }, 10000));
    EXPECT_GE(count(El::Memo1, "TimerErro"), 3);
    EXPECT_TRUE(contains(El::mLog, "Asynchronous socket error 111"));
    EXPECT_TRUE(contains(El::mLog, "SEM SERVIDOR"));
    // Memo1 reads TimerErro, S Erro, TimerErro, S Erro...
    const TextList memo = lines(El::Memo1);
    ASSERT_GE(memo.size(), 5);
    EXPECT_EQ(memo[0], "Memo1");
    EXPECT_EQ(memo[1], "TimerErro");
    EXPECT_EQ(memo[2], "S Erro");
}

TEST_F(AppFixture, AServerThatAppearsGetsTheAnnouncementAloneAndTheRetriesStop)
{
    startForm();
    ASSERT_TRUE(waitUntil([&] { return contains(El::Memo1, "S Erro"); }, 5000));
    QTcpSocket* timingServer = acceptConnection();
    ASSERT_NE(timingServer, nullptr);
    EXPECT_EQ(readUntil(timingServer, 17), "Quorvel:Conectado");
    const int retries = count(El::Memo1, "TimerErro");
    runEventsFor(1200);
    EXPECT_EQ(timingServer->readAll(), "") << "nothing else is ever sent";
    EXPECT_EQ(count(El::Memo1, "TimerErro"), retries) << "a connected link has no retry ticks";
    EXPECT_EQ(form->linkState(), link::LinkState::Connected);
}

TEST_F(AppFixture, AServerCloseGetsTheFarewellAndTheNextRetryReconnects)
{
    startForm();
    QTcpSocket* first = acceptConnection();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(readUntil(first, 17), "Quorvel:Conectado");
    // A half close: the farewell can still reach us on this connection.
    ::shutdown(static_cast<int>(first->socketDescriptor()), SHUT_WR);
    EXPECT_EQ(readUntil(first, 20), "VurazeZO:Desconectou");
    QTcpSocket* second = acceptConnection();
    ASSERT_NE(second, nullptr) << "no reconnection after the server's close";
    EXPECT_EQ(readUntil(second, 17), "Quorvel:Conectado");
}

TEST_F(AppFixture, AResetGivesALinkErrorAndAReconnection)
{
    startForm();
    QTcpSocket* first = acceptConnection();
    ASSERT_NE(first, nullptr);
    readUntil(first, 17);
    const int errorsBefore = count(El::Memo1, "S Erro");
    const linger abort{1, 0};
    ::setsockopt(static_cast<int>(first->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    first->abort();
    ASSERT_TRUE(waitUntil([&] { return count(El::Memo1, "S Erro") > errorsBefore; }, 3000));
    QTcpSocket* second = acceptConnection();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(readUntil(second, 17), "Quorvel:Conectado");
    EXPECT_EQ(count(El::mLog, "VurazeZO:Desconectou"), 0);
}

namespace {

// A timing-server port whose listener takes no new connection: its queue (of one) holds a
// connection of our own, so the kernel drops the form's SYNs and its connect stays pending,
// as against a server too busy to accept. Taking connections off the queue lets the next
// SYN through.
class FullListener {
public:
    explicit FullListener(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_held = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        listening = ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(m_fd, 0) == 0 && ::connect(m_held, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~FullListener()
    {
        for (int fd : m_accepted)
            ::close(fd);
        ::close(m_held);
        ::close(m_fd);
    }

    // Takes every connection waiting on the queue and reads what those taken have sent;
    // returns how many it took.
    int drain()
    {
        int taken = 0;
        for (;; ++taken) {
            const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
                break;
            m_accepted.push_back(fd);
        }
        for (int fd : m_accepted) {
            char buffer[256];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                received.append(buffer, n);
        }
        return taken;
    }

    bool listening = false;
    QByteArray received;

private:
    int m_fd = -1;
    int m_held = -1;
    std::vector<int> m_accepted;
};

} // namespace

// The retry tick's discovery waits with the loop turning. An attempt of the previous tick
// still pending then must not complete during the wait: its chunks would be applied, and
// lane queries opened, on links the discovery's end re-points. The tick abandons it without
// a word, and the connect after the discovery is the one that comes through.
TEST_F(AppFixture, AConnectPendingWhenTheRetryDiscoveryStartsIsAbandonedUnreported)
{
    config.discoveryWaitMs = 2500;
    FullListener listener(config.tcpPort);
    ASSERT_TRUE(listener.listening);
    startForm();
    // The first retry tick's discovery ends in a connect that stays pending; the second tick
    // comes 300 ms on, and its discovery waits.
    ASSERT_TRUE(waitUntil([&] { return form->discovering() && count(El::Memo1, "TimerErro") == 2; }, 30000));
    EXPECT_EQ(form->linkState(), link::LinkState::Down) << "the pending attempt lives on during the wait";
    // Room on the queue, kept free during the wait: a SYN the form still sends is taken.
    // (The connect after the discovery starts in the same turn as the wait's end.)
    ASSERT_EQ(listener.drain(), 1) << "the queue held our own connection alone";
    int connectionsDuringTheWait = 0;
    bool connectedDuringTheWait = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (!form->discovering())
                return true;
            connectionsDuringTheWait += listener.drain();
            connectedDuringTheWait |= form->linkState() == link::LinkState::Connected;
            return false;
        },
        15000));
    EXPECT_FALSE(connectedDuringTheWait);
    EXPECT_EQ(connectionsDuringTheWait, 0) << "the abandoned attempt connected during the wait";
    // The connect after the discovery comes through.
    ASSERT_TRUE(waitUntil(
        [&] {
            listener.drain();
            return listener.received.contains("Quorvel:Conectado");
        },
        15000));
    EXPECT_EQ(listener.received, "Quorvel:Conectado");
    EXPECT_EQ(form->linkState(), link::LinkState::Connected);
    EXPECT_EQ(count(El::Memo1, "S Erro"), 0) << "an abandoned attempt reports nothing";
}
