// The feed's view of the links and the race, in the whole form: the TCP link's and the
// database's state reach /events as they change, even when nothing on screen changes with
// them; the lanes and the board are the race's, as the timing server's messages made them.
#include "appfixture.h"

#include "app/feedlinks.h"
#include "feed/feedserver.h"
#include "race/board.h"

#include <QCheckBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebSocket>

#include <sys/socket.h>

using namespace quorvel;

namespace {

class FeedLinksTest : public AppFixture {
protected:
    void TearDown() override
    {
        if (form)
            form->onLinksChanged = nullptr;
        events.reset();
        feed.reset();
        AppFixture::TearDown();
    }

    // The form with its feed, and a client of /events that keeps the state it is sent.
    void startFormWithFeed()
    {
        // no clock ticks: a change of the links is the only change there is
        config.clockIntervalMs = 3600 * 1000;
        startForm();
        feed = std::make_unique<feed::FeedServer>(form->screen());
        ASSERT_TRUE(feed->listen(feed::FeedSettings{}));
        // the form's creation handler has run
        feed->setOverlayReady();
        app::connectFeedToLinks(*feed, *form, *dm);
        events = std::make_unique<QWebSocket>();
        QObject::connect(events.get(), &QWebSocket::textMessageReceived, [this](const QString& message) {
            state = feed::applyMergePatch(state, QJsonDocument::fromJson(message.toUtf8()).object());
        });
        events->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/events").arg(feed->port())));
    }

    QString linkState() const { return state[QStringLiteral("link")][QStringLiteral("state")].toString(); }

    // The form connected to the test's timing server, the feed's first state received.
    QTcpSocket* startRace()
    {
        startFormWithFeed();
        QTcpSocket* timingServer = acceptConnection(20000);
        if (timingServer)
            readUntil(timingServer, 17);
        EXPECT_TRUE(waitUntil([&] { return !state.isEmpty(); }, 10000));
        return timingServer;
    }

    // Sends a chunk and waits until the form has applied it and the feed has sent what it
    // changed.
    void play(QTcpSocket* timingServer, const QByteArray& chunk)
    {
        send(timingServer, chunk);
        const QByteArray lastKey = chunk.split('@').last().split(':').first();
        ASSERT_TRUE(applied([&] { return lastItemIs(lastKey); })) << chunk.constData();
        settle();
    }

    // Waits until the /events client holds what /state says now.
    void settle()
    {
        const QJsonObject now = get("/state");
        ASSERT_TRUE(waitUntil([&] { return state == now; }, 10000))
            << QJsonDocument(now).toJson().constData() << "\n/events:\n"
            << QJsonDocument(state).toJson().constData();
    }

    // The feed's whole answer to a GET of the path.
    QByteArray ask(const char* path)
    {
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, feed->port());
        client.write(QByteArray("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(feed->port()) +
                     "\r\n\r\n");
        QByteArray answer;
        waitUntil(
            [&] {
                answer += client.readAll();
                return client.state() == QAbstractSocket::UnconnectedState;
            },
            10000);
        return answer + client.readAll();
    }

    QJsonObject get(const char* path)
    {
        const QByteArray answer = ask(path);
        return QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
    }

    QJsonObject lane(const char* name) const { return state[QStringLiteral("lanes")][QLatin1String(name)].toObject(); }
    QString field(const char* laneName, const char* key) const { return lane(laneName)[QLatin1String(key)].toString(); }
    QString reaction(const char* laneName) const
    {
        return lane(laneName)[QStringLiteral("times")][QStringLiteral("reaction")].toString();
    }
    QJsonObject lamps(const char* laneName) const { return lane(laneName)[QStringLiteral("lamps")].toObject(); }
    static QJsonObject json(const QByteArray& text) { return QJsonDocument::fromJson(text).object(); }

    std::unique_ptr<feed::FeedServer> feed;
    std::unique_ptr<QWebSocket> events;
    QJsonObject state;
};

} // namespace

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QJsonObject& object, std::ostream* out)
{
    *out << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}
inline void PrintTo(const QJsonValue& value, std::ostream* out)
{
    *out << QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}
QT_END_NAMESPACE

TEST_F(FeedLinksTest, TheLinksStateReachesTheFeedAsItChangesBeforeAnythingOnScreenDoes)
{
    // retries far apart: the close below is told before the next retry writes to Memo1
    config.retryIntervalMs = 5000;
    startFormWithFeed();
    ASSERT_TRUE(waitUntil([&] { return !state.isEmpty(); }, 10000));
    // the database of this computer, connected at start-up
    EXPECT_EQ(state[QStringLiteral("database")][QStringLiteral("state")].toString(), QStringLiteral("connected"));
    EXPECT_EQ(state[QStringLiteral("database")][QStringLiteral("server")].toString(), QString());
    EXPECT_EQ(state[QStringLiteral("link")][QStringLiteral("server")].toString(), QStringLiteral("127.0.0.1"));
    EXPECT_NE(linkState(), QStringLiteral("connected"));

    QTcpSocket* timingServer = acceptConnection(20000);
    ASSERT_NE(timingServer, nullptr);
    ASSERT_TRUE(waitUntil([&] { return linkState() == QStringLiteral("connected"); }, 10000))
        << linkState().toStdString();

    // The server's close changes nothing on screen until the next retry: the feed hears of
    // it from the form.
    const int retries = count(overlay::El::Memo1, "TimerErro");
    int retriesWhenTold = -1;
    QObject::connect(events.get(), &QWebSocket::textMessageReceived, [&] {
        if (retriesWhenTold < 0 && linkState() != QStringLiteral("connected"))
            retriesWhenTold = count(overlay::El::Memo1, "TimerErro");
    });
    server.close();
    ::shutdown(static_cast<int>(timingServer->socketDescriptor()), SHUT_WR);
    ASSERT_TRUE(waitUntil([&] { return retriesWhenTold >= 0; }, 20000));
    EXPECT_EQ(linkState(), QStringLiteral("down"));
    EXPECT_EQ(retriesWhenTold, retries);
}

// The feed listens before the creation handler runs, and the loop turns for the whole
// start-up discovery (nobody answers it) before the run's reset clears the layout's texts:
// all lamps lit, "00.000", "QUEIMOU". Nothing of them is answered; the state and the
// pictures are refused until the handler is done, then they are the reset's.
TEST_F(FeedLinksTest, NothingTheLayoutShowsBeforeTheResetIsAnswered)
{
    config.discoveryWaitMs = 2000;
    dm = std::make_unique<db::DataModule>(config);
    form = std::make_unique<app::Form>(app, *dm, config);
    feed = std::make_unique<feed::FeedServer>(form->screen());
    ASSERT_TRUE(feed->listen(feed::FeedSettings{}));
    app::connectFeedToLinks(*feed, *form, *dm);
    ASSERT_EQ(form->screen().text(overlay::El::lblStatusB), "QUEIMOU")
        << "the layout's placeholder is not what this test looks for";

    bool done = false;
    app.guarded([&] { app::formCreateWithFeed(*form, feed.get(), [&] { done = true; }); });
    int refused = 0;
    while (!done) {
        for (const char* path : {"/state", "/program.png", "/strip.png"}) {
            const QByteArray answer = ask(path);
            if (done && answer.startsWith("HTTP/1.1 200"))
                break;
            EXPECT_TRUE(answer.startsWith("HTTP/1.1 503 Service Unavailable\r\n"))
                << path << " " << answer.left(300).toStdString();
            EXPECT_TRUE(answer.contains("\r\nRetry-After: 1\r\n"));
            ++refused;
        }
    }
    EXPECT_GT(refused, 3);
    const QByteArray answer = ask("/state");
    ASSERT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n"));
    const QJsonObject state = json(answer.mid(answer.indexOf("\r\n\r\n") + 4));
    for (const char* laneName : {"A", "B"}) {
        SCOPED_TRACE(laneName);
        const QJsonObject l = state[QStringLiteral("lanes")][QLatin1String(laneName)].toObject();
        for (const QJsonValue lit : l[QStringLiteral("lamps")].toObject())
            EXPECT_FALSE(lit.toBool());
        EXPECT_NE(l[QStringLiteral("status")].toString(), QStringLiteral("QUEIMOU"));
        EXPECT_NE(l[QStringLiteral("times")][QStringLiteral("reaction")].toString(), QStringLiteral("00.000"));
        EXPECT_NE(l[QStringLiteral("times")][QStringLiteral("track")].toString(), QStringLiteral("00.000"));
    }
    EXPECT_FALSE(answer.contains("QUEIMOU"));
}

TEST_F(FeedLinksTest, ATickAfterTheResetCountsFromTheNextMessageForHeadersAndLamps)
{
    QTcpSocket* timingServer = startRace();
    ASSERT_NE(timingServer, nullptr);
    play(timingServer, "pilA:Alpha Pilot@pilB:Bravo Pilot@Alinhar:@APS-HIGH:");
    EXPECT_EQ(field("A", "pilot"), QStringLiteral("Alpha Pilot"));

    // the operator ticks the box: what the strip shows stays as it was
    form->screen().setChecked(overlay::El::ckCameraPos, true);
    settle();
    EXPECT_TRUE(state[QStringLiteral("cameraSwap")].toBool());
    EXPECT_EQ(field("A", "pilot"), QStringLiteral("Alpha Pilot"));
    EXPECT_EQ(field("B", "pilot"), QStringLiteral("Bravo Pilot"));
    EXPECT_EQ(lamps("A"), json(R"({"preStage":true,"stage":false,"green":false,"foul":false})"));
    EXPECT_EQ(field("A", "row"), QStringLiteral("top"));

    // the next lamp goes to the other side: lane B's stage lamp on the top row
    play(timingServer, "e_BA-HIGH:");
    EXPECT_TRUE(form->screen().visible(overlay::El::imgStageA));
    EXPECT_EQ(lamps("A"), json(R"({"preStage":true,"stage":false,"green":false,"foul":false})"));
    EXPECT_EQ(lamps("B"), json(R"({"preStage":false,"stage":true,"green":false,"foul":false})"));
    EXPECT_EQ(field("B", "row"), QStringLiteral("top"));

    // the next run's reset writes the headers swapped; they still name their own lanes, and
    // lane A's vehicle is on the vehicle line the programme shows, lane B's on the hidden one
    play(timingServer, "num_pilotoA:12@num_pilotoB:7@Alinhar:");
    EXPECT_EQ(form->screen().text(overlay::El::lblPilotoA), "Bravo Pilot");
    EXPECT_EQ(field("A", "pilot"), QStringLiteral("Alpha Pilot"));
    EXPECT_EQ(field("B", "pilot"), QStringLiteral("Bravo Pilot"));
    EXPECT_EQ(field("A", "number"), QStringLiteral("12"));
    EXPECT_EQ(field("B", "number"), QString());

    // A lamp lit for lane A, then lit again for lane B once the box is unticked: one lamp
    // on screen, lane B's now. Nothing on screen changes with it, and /events still hears.
    play(timingServer, "APS-HIGH:");
    EXPECT_TRUE(lamps("A")[QStringLiteral("preStage")].toBool());
    form->screen().setChecked(overlay::El::ckCameraPos, false);
    play(timingServer, "BPS-HIGH:");
    EXPECT_FALSE(lamps("A")[QStringLiteral("preStage")].toBool());
    EXPECT_TRUE(lamps("B")[QStringLiteral("preStage")].toBool());
}

TEST_F(FeedLinksTest, TheLightsOffViewShowsEachLanesReactionTimeAndVehicleAsTheRaceHasThem)
{
    QTcpSocket* timingServer = startRace();
    ASSERT_NE(timingServer, nullptr);
    play(timingServer, "num_pilotoA:12@carA:A | B@num_pilotoB:7@carB:Fusca@Alinhar:");
    form->screen().setChecked(overlay::El::ckCameraPos, true);
    play(timingServer, "RA:0,111@RB:0,222");
    // shown on the other side while the box is ticked
    EXPECT_EQ(form->screen().text(overlay::El::lblReaB), "0,111");
    EXPECT_EQ(reaction("A"), QStringLiteral("0,111"));
    EXPECT_EQ(reaction("B"), QStringLiteral("0,222"));
    EXPECT_EQ(field("A", "row"), QStringLiteral("bottom"));

    play(timingServer, "DesligouLampadas:");
    // each on its own side now
    EXPECT_EQ(form->screen().text(overlay::El::lblReaA), "0,111");
    EXPECT_EQ(form->screen().text(overlay::El::lblVeiculoA), "#12 - A | B");
    EXPECT_EQ(reaction("A"), QStringLiteral("0,111"));
    EXPECT_EQ(reaction("B"), QStringLiteral("0,222"));
    EXPECT_EQ(field("A", "row"), QStringLiteral("top"));
    // lane A's vehicle line is laid out hidden: the programme shows lane B's alone
    EXPECT_EQ(field("A", "number"), QString());
    EXPECT_EQ(field("A", "vehicle"), QString());
    EXPECT_EQ(field("B", "number"), QStringLiteral("7"));
    EXPECT_EQ(field("B", "vehicle"), QStringLiteral("Fusca"));
}

// The board's panel lies under pnlGeral, which is drawn after it, and hides the strip's
// panel: while the board pages, the programme shows neither the strip nor the page.
TEST_F(FeedLinksTest, WhileTheBoardPagesTheProgrammeShowsNeitherItsPageNorTheStrip)
{
    auto& db = test::MariaDbServer::shared();
    db.execute(
        "USE vyd;"
        "INSERT INTO campeonato (codigo, campeonato) VALUES (1, 'Copa');"
        "INSERT INTO evento (codigo, cod_campeonato, evento, data) VALUES (10, 1, 'Etapa', '2026-12-01');"
        "INSERT INTO ORGANIZADOR (COD_EVENTO_ABERTO) VALUES (10);"
        "INSERT INTO categoria (CODIGO, CATEGORIA, COD_CAMPEONATO, LISTA, MATA_MATA, SHARKTANK) "
        "VALUES (5, 'Turbo', 1, 'N', 'N', 'N');"
        "INSERT INTO veiculo (CODIGO, PLACA, PILOTO) VALUES (1, '12', 'Ana Souza'), (2, '7', 'Bia Lima');"
        "INSERT INTO RESULTADOS (COD_EVENTO, COD_CATEGORIA, COD_VEICULO, BATERIA, tfinal, status) VALUES "
        "(10, 5, 1, '1', 6.5, 'Valido'), (10, 5, 2, '1', 7.25, 'Valido')");
    QTcpSocket* timingServer = startRace();
    ASSERT_NE(timingServer, nullptr);
    play(timingServer, "pilA:Ana Souza@Alinhar:@RA:0,111@PA:1,234@posA:1");
    const QJsonObject noPage = json(R"({"category":"","rows":[]})");
    EXPECT_EQ(state[QStringLiteral("board")].toObject(), noPage);
    EXPECT_EQ(field("A", "pilot"), QStringLiteral("Ana Souza"));
    EXPECT_EQ(lane("A")[QStringLiteral("times")][QStringLiteral("sixtyFeet")].toString(), QStringLiteral("1,234"));

    // what a discovery with an answer opens, then a short silence
    db::DataModule& data = *dm;
    app.guarded([&] {
        data.qryOrganizador().open();
        data.qryEvento().setParam("cod_evento", data.qryOrganizador().asInteger("COD_EVENTO_ABERTO"));
        data.qryEvento().open();
        data.qryCateg().setParam("COD_CAMPEONATO", data.qryEvento().asInteger("COD_CAMPEONATO"));
        data.qryCateg().open();
    });
    form->setIdleInterval(300);
    // the page the board read: its two rows
    ASSERT_TRUE(waitUntil([&] { return form->board().rowsShown() == 2; }, 20000))
        << lines(overlay::El::mLog).join('\n').constData();
    settle();
    EXPECT_EQ(state[QStringLiteral("mode")].toString(), QStringLiteral("board"));
    EXPECT_EQ(state[QStringLiteral("board")].toObject(), noPage);
    const QJsonObject nothing = json(R"({"pilot":"","nickname":"","number":"","vehicle":"","category":"","heat":"",
        "lamps":{"preStage":false,"stage":false,"green":false,"foul":false},
        "times":{"reaction":"","sixtyFeet":"","hundredMetres":"","track":"","speed":"","total":""},
        "outcome":"","status":"","position":""})");
    for (const char* name : {"A", "B"}) {
        QJsonObject shown = lane(name);
        shown.remove(QStringLiteral("row"));
        EXPECT_EQ(shown, nothing) << name;
    }
}

// Lamps share a box, the later drawn over the earlier; lane A's vehicle line is laid out
// hidden. The state holds what the programme shows of each.
TEST_F(FeedLinksTest, TheLanesAreWhatTheProgrammeShowsOfThem)
{
    QTcpSocket* timingServer = startRace();
    ASSERT_NE(timingServer, nullptr);
    const struct {
        const char* what;
        QByteArray chunk;
        const char* lanes; // what the lanes hold, key by key
    } cases[] = {
        {"the pre-stage and stage lamps: the halves of one disc",
         "APS-HIGH:@e_AA-HIGH:", R"({"A":{"lamps":{"preStage":true,"stage":true,"green":false,"foul":false}}})"},
        {"the green disc drawn over both", "BPS-HIGH:@e_BA-HIGH:@sB_Verde:",
         R"({"B":{"lamps":{"preStage":false,"stage":false,"green":true,"foul":false}}})"},
        {"the winner lamp drawn over the disqualification", "DesclassA:@GanhaA:", R"({"A":{"outcome":"winner"}})"},
        {"whichever comes last", "GanhaB:@DesclassB:", R"({"B":{"outcome":"winner"}})"},
        {"the foul lamp drawn over the winner lamp", "GanhaA:@e_AB-HIGH:",
         R"({"A":{"outcome":"","lamps":{"preStage":false,"stage":false,"green":false,"foul":true}}})"},
        {"lane A's vehicle line hidden, lane B's shown", "num_pilotoA:12@carA:Opala@num_pilotoB:7@carB:Fusca@Alinhar:",
         R"({"A":{"number":"","vehicle":""},"B":{"number":"7","vehicle":"Fusca"}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // the next run, ended by a key of its own: the wait for a chunk's last key must not
        // be met by the chunk before
        play(timingServer, "Alinhar:@posA:");
        play(timingServer, c.chunk);
        const QJsonObject expected = json(c.lanes);
        for (auto l = expected.begin(); l != expected.end(); ++l) {
            const QJsonObject shown = lane(l.key().toLatin1().constData());
            const QJsonObject fields = l.value().toObject();
            for (auto f = fields.begin(); f != fields.end(); ++f)
                EXPECT_EQ(shown[f.key()], f.value()) << l.key().toStdString() << "." << f.key().toStdString();
        }
    }
}

// The journal takes what the link reads, and the feed says whether it records: a folder
// that is gone mid-day stops it, said once in mLog and at once in the feed.
TEST_F(FeedLinksTest, TheJournalTakesWhatTheLinkReadsAndTheFeedSaysWhetherItRecords)
{
    QTemporaryDir journalDir;
    const QString folder = journalDir.filePath(QStringLiteral("journal"));
    ASSERT_TRUE(QDir().mkpath(folder));
    config.journalFolder = folder;
    startFormWithFeed();
    const auto journalState = [this] { return state[QStringLiteral("journal")][QStringLiteral("state")].toString(); };
    ASSERT_TRUE(waitUntil([&] { return journalState() == QStringLiteral("recording"); }, 10000))
        << journalState().toStdString();

    QTcpSocket* timingServer = acceptConnection(20000);
    ASSERT_NE(timingServer, nullptr);
    timingServer->write("RA:0.412@\xBA");
    const auto journalText = [&] {
        QByteArray all;
        for (const QFileInfo& file : QDir(folder).entryInfoList({QStringLiteral("journal-*.txt")}, QDir::Files)) {
            QFile f(file.filePath());
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        return all;
    };
    ASSERT_TRUE(waitUntil([&] { return journalText().contains(" RA:0.412@\\xBA\n"); }, 10000))
        << journalText().constData();
    EXPECT_TRUE(journalText().contains("!wait-connection\n"));

    // The folder goes, and a file takes its name: the next write fails.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    timingServer->write("RB:0.399");
    ASSERT_TRUE(waitUntil([&] { return journalState() == QStringLiteral("stopped"); }, 10000))
        << journalState().toStdString();
    timingServer->write("RA:0.500");
    // The overlay goes on.
    ASSERT_TRUE(waitUntil([&] { return form->screen().text(overlay::El::lblReaA) == "0.500"; }, 10000));
    runEventsFor(300);
    int said = 0;
    for (const Text& line : lines(overlay::El::mLog))
        said += line.startsWith("Journal: cannot write") ? 1 : 0;
    EXPECT_EQ(said, 1);
}

// The operator's camera box changes what the same bytes show: each tick and untick goes
// into the journal as a mark, between the chunks it came between.
TEST_F(FeedLinksTest, TheCameraBoxIsMarkedInTheJournal)
{
    QTemporaryDir journalDir;
    config.journalFolder = journalDir.path();
    startForm();
    auto* camera = form->view().findChild<QCheckBox*>(QStringLiteral("ckCameraPos"));
    ASSERT_NE(camera, nullptr);
    const QString day = QDir(journalDir.path()).filePath(journal::dayFileName(QDate::currentDate()));
    const auto journalText = [&] {
        QFile f(day);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    ASSERT_TRUE(waitUntil([&] { return journalText().contains("!mark started\n"); }, 10000));

    camera->click();
    ASSERT_TRUE(form->screen().checked(overlay::El::ckCameraPos));
    ASSERT_TRUE(waitUntil([&] { return journalText().contains("!mark camera box ticked\n"); }, 10000))
        << journalText().constData();
    // Hidden and shown again, the box is not ticked or unticked: no mark.
    form->screen().hide(overlay::El::ckCameraPos);
    form->screen().show(overlay::El::ckCameraPos);
    camera->click();
    ASSERT_TRUE(waitUntil([&] { return journalText().contains("!mark camera box unticked\n"); }, 10000))
        << journalText().constData();
    const Text text = journalText();
    EXPECT_EQ(text.count("!mark camera box"), 2) << text.constData();
    EXPECT_LT(text.indexOf("!mark camera box ticked"), text.indexOf("!mark camera box unticked"));
}
