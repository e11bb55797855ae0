/*
 * Checks the JSON state document that stateDocument builds from an overlay Screen, an optional
 * LinkStatus and an optional RaceState, and the merge patch that turns one such document into
 * another. Each test edits a fresh Screen by showing, hiding and setting texts, builds the
 * document, and reads it back through the small helpers json, lane, field and at. Together the
 * tests pin down three things: only what the programme actually shows is reported, and lanes are
 * mapped to rows through shownBy and the camera box. They also cover board mode with the log's
 * tail, and how the link, database and journal states pass through.
 */
#include "feed/statedocument.h"

#include "overlay/screen.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

using namespace quorvel;
using namespace quorvel::feed;
using overlay::El;

namespace {

// On malformed text, QJsonDocument::fromJson gives a null document whose object() is empty, so a
// broken literal in an expectation compares as {} rather than failing loudly.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// A missing "lanes" key or lane name yields an undefined value, and toObject turns that into an
// empty object, so later field reads give empty strings instead of crashing.
QJsonObject lane(const QJsonObject& state, const char* name)
{
    return state[QStringLiteral("lanes")][QLatin1String(name)].toObject();
}

// toString returns an empty QString for a missing key or a non-string value, so an expectation of
// QString() accepts both an absent field and an empty one.
QString field(const QJsonObject& object, const char* key)
{
    return object[QLatin1String(key)].toString();
}

// The lamps and outcome pictures as a run starts: the layout shows them all.
void darkenLamps(overlay::Screen& screen)
{
    // Hides the twelve lamp and outcome images of both lanes, so each test starts dark and shows
    // only the elements it means to test.
    for (El e : {El::imgPreA, El::imgStageA, El::imgStartA, El::imgQueA, El::imgGanhouA, El::imgDesclaA, El::imgPreB,
                 El::imgStageB, El::imgStartB, El::imgQueB, El::imgGanhouB, El::imgDesclaB})
        screen.hide(e);
}

} // namespace

// Gtest finds these overloads by argument-dependent lookup in Qt's namespace, so a failed
// comparison prints compact JSON instead of raw object bytes.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QJsonObject& object, std::ostream* out)
{
    *out << QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}
// A QJsonDocument cannot hold a bare value, so the value is wrapped in a one-element array; true
// prints as [true].
inline void PrintTo(const QJsonValue& value, std::ostream* out)
{
    *out << QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}
QT_END_NAMESPACE

TEST(StateDocument, LaneHeadersComeFromTheRaceTimesLampsAndOutcomeFromTheElements)
{
    // the outcome lamps come last, once the lamps are looked at: each is drawn over the
    // lamps of its box
    overlay::Screen screen;
    // The lamps are darkened before the individual lamps are shown, because darkenLamps hides
    // every one of them.
    darkenLamps(screen);
    RaceState race;
    race.headers[0] = {"JO\xc3O SILVA", "FERA", "123", "OPALA | V8 \x80", "TURBO", "2"}; // Windows-1252
    race.headers[1] = {"ANA", "", "7", "", "ORIGINAL", ""};
    screen.show(El::imgPreA);
    screen.show(El::imgStageB);
    screen.setText(El::lblReaA, "0.123");
    screen.show(El::lblReaA);
    screen.setText(El::lbl60A, "1.456");
    screen.show(El::lbl60A);
    screen.setText(El::lbl100B, "5.000");
    // The text is set but hidden, and the document reports hundredMetres as empty for lane B.
    screen.hide(El::lbl100B); // a time the strip hides is no time
    // The label is never shown here, yet position reads "3" below, so the layout itself leaves it
    // showing.
    screen.setText(El::lblPosB, "3");

    // {} is a default LinkStatus; only the screen and the race matter to this test.
    QJsonObject state = stateDocument(screen, {}, race);
    const QJsonObject a = lane(state, "A");
    const QJsonObject b = lane(state, "B");
    EXPECT_EQ(field(a, "row"), QStringLiteral("top"));
    EXPECT_EQ(field(a, "pilot"), QStringLiteral("JO\u00c3O SILVA"));
    EXPECT_EQ(field(a, "nickname"), QStringLiteral("FERA"));
    // lane A's vehicle line is laid out hidden
    EXPECT_EQ(field(a, "number"), QString());
    // The record holds "123" and a vehicle, but both number and vehicle come out empty because
    // their line is not shown.
    EXPECT_EQ(field(a, "vehicle"), QString());
    EXPECT_EQ(field(a, "category"), QStringLiteral("TURBO"));
    EXPECT_EQ(field(a, "heat"), QStringLiteral("2"));
    EXPECT_EQ(a[QStringLiteral("lamps")].toObject(),
              json(R"({"preStage":true,"stage":false,"green":false,"foul":false})"));
    EXPECT_EQ(field(a[QStringLiteral("times")].toObject(), "reaction"), QStringLiteral("0.123"));
    EXPECT_EQ(field(a[QStringLiteral("times")].toObject(), "sixtyFeet"), QStringLiteral("1.456"));
    // No outcome image is shown yet, so the outcome is empty even with lamps lit.
    EXPECT_EQ(field(a, "outcome"), QString());

    EXPECT_EQ(field(b, "row"), QStringLiteral("bottom"));
    EXPECT_EQ(field(b, "pilot"), QStringLiteral("ANA"));
    EXPECT_EQ(field(b, "nickname"), QString());
    EXPECT_EQ(field(b, "number"), QStringLiteral("7"));
    EXPECT_EQ(field(b, "category"), QStringLiteral("ORIGINAL"));
    EXPECT_TRUE(b[QStringLiteral("lamps")][QStringLiteral("stage")].toBool());
    EXPECT_EQ(field(b[QStringLiteral("times")].toObject(), "hundredMetres"), QString());
    EXPECT_EQ(field(b, "outcome"), QString());
    EXPECT_EQ(field(b, "position"), QStringLiteral("3"));

    screen.show(El::imgGanhouA);
    screen.show(El::imgDesclaB);
    // The document is rebuilt after the change, since a document is a snapshot of the screen at
    // the moment of the call.
    state = stateDocument(screen, {}, race);
    EXPECT_EQ(field(lane(state, "A"), "outcome"), QStringLiteral("winner"));
    EXPECT_EQ(field(lane(state, "B"), "outcome"), QStringLiteral("disqualified"));
}

TEST(StateDocument, LampsAndReactionTimesGoToTheLaneWhoseMessageShowedThem)
{
    overlay::Screen screen;
    darkenLamps(screen);
    screen.setChecked(El::ckCameraPos, true);
    RaceState race;
    // lane A's pre-stage lamp and reaction time, shown on the bottom row while the box was ticked
    race.shownBy[1][size_t(overlay::Indication::PreStage)] = Lane::A;
    race.shownBy[1][size_t(overlay::Indication::Reaction)] = Lane::A;
    // This hides lane A's own reaction label, so the only reaction time on screen is the bottom
    // row's.
    screen.hide(El::lblReaA); // the layout's placeholder
    screen.show(El::imgPreB);
    screen.setText(El::lblReaB, "0.050");
    screen.show(El::lblReaB);
    // lane B's stage lamp, on its own row: lit before the box was ticked
    screen.show(El::imgStageB);

    QJsonObject state = stateDocument(screen, {}, race);
    // cameraSwap mirrors the ckCameraPos checkbox set above.
    EXPECT_TRUE(state[QStringLiteral("cameraSwap")].toBool());
    EXPECT_EQ(field(lane(state, "A"), "row"), QStringLiteral("bottom"));
    EXPECT_EQ(lane(state, "A")[QStringLiteral("lamps")].toObject(),
              json(R"({"preStage":true,"stage":false,"green":false,"foul":false})"));
    EXPECT_EQ(lane(state, "B")[QStringLiteral("lamps")].toObject(),
              json(R"({"preStage":false,"stage":true,"green":false,"foul":false})"));
    EXPECT_EQ(lane(state, "A")[QStringLiteral("times")][QStringLiteral("reaction")].toString(),
              QStringLiteral("0.050"));
    // Lane B's reaction is empty because the bottom row's reaction time is attributed to lane A.
    EXPECT_EQ(lane(state, "B")[QStringLiteral("times")][QStringLiteral("reaction")].toString(), QString());
    EXPECT_EQ(field(lane(state, "B"), "row"), QStringLiteral("bottom")) << "its lit lamp's row";

    // with nothing of its own shown, a lane's row is where the box sends what comes next
    screen.hide(El::imgStageB);
    state = stateDocument(screen, {}, race);
    // Once the stage lamp is hidden, lane B has nothing lit, so its row comes from the ticked box
    // instead of from a lit element.
    EXPECT_EQ(field(lane(state, "B"), "row"), QStringLiteral("top"));
}

TEST(StateDocument, ModeBoardAndTheLastFiftyLinesOfMLog)
{
    overlay::Screen screen;
    for (int i = 1; i <= 60; ++i)
        screen.appendLine(El::mLog, "line " + QByteArray::number(i));
    screen.hide(El::pnlTempos);
    // Hiding the times panel and showing the class panel makes the mode read "board".
    screen.show(El::pnlClass);
    screen.setText(El::lblClassCat, "TURBO");
    screen.setText(El::lblClassNum01, "12");
    screen.setText(El::lblClassPil01, "JOAO");
    screen.setText(El::lblClassTempo01, "9,876");
    // The client height given here is echoed as "height", and it also cuts off what lies below it.
    screen.setClientHeight(104);
    RaceState race;
    // boardRows limits the page to one row, which is why only the 01 labels are filled.
    race.boardRows = 1;

    const QJsonObject state = stateDocument(screen, {}, race);
    EXPECT_EQ(field(state, "mode"), QStringLiteral("board"));
    EXPECT_EQ(state[QStringLiteral("height")].toInt(), 104);
    const QJsonArray log = state[QStringLiteral("log")].toArray();
    ASSERT_EQ(log.size(), kStateLogLines);
    EXPECT_EQ(log.first().toString(), QStringLiteral("line 11"));
    EXPECT_EQ(log.last().toString(), QStringLiteral("line 60"));
    // the board's panel lies under pnlGeral, drawn after it: the programme shows none of
    // the page, nor of the strip, whose panel is hidden
    EXPECT_EQ(state[QStringLiteral("board")].toObject(), json(R"({"category":"","rows":[]})"));
    // Lane A has no status, because nothing on the strip is seen while its panel is hidden.
    EXPECT_EQ(field(lane(state, "A"), "status"), QString());

    // with nothing over it, its labels shown and the window at its full height, the page is seen
    screen.hide(El::pnlGeral);
    for (El e : {El::lblClassCat, El::lblClassNum01, El::lblClassPil01, El::lblClassTempo01})
        screen.show(e);
    // A fresh Screen gives the layout's full client height, which undoes the 104 set above.
    screen.setClientHeight(overlay::Screen{}.clientHeight());
    const QJsonObject board = stateDocument(screen, {}, race)[QStringLiteral("board")].toObject();
    EXPECT_EQ(field(board, "category"), QStringLiteral("TURBO"));
    const QJsonArray rows = board[QStringLiteral("rows")].toArray();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().toObject(), json(R"({"number":"12","pilot":"JOAO","time":"9,876"})"));

    // the layout's own texts are no page
    EXPECT_EQ(stateDocument(overlay::Screen{})[QStringLiteral("board")].toObject(),
              json(R"({"category":"","rows":[]})"));
}

namespace {

// The value at a dotted path ("lanes.A.lamps.stage").
QJsonValue at(const QJsonObject& document, const char* path)
{
    // Starts from the whole document; each step's toObject yields an empty object for a
    // non-object, so a path that goes wrong ends as an undefined value rather than throwing.
    QJsonValue value = document;
    for (const QString& key : QString::fromLatin1(path).split(QLatin1Char('.')))
        value = value.toObject().value(key);
    return value;
}

} // namespace

// An element is reported when the programme shows some pixel of it: showing, inside the
// client area, and not wholly under something drawn later (a lamp under the opaque pixels
// of a later lamp, anything under a panel). Some rows hold what must still be reported.
TEST(StateDocument, ReportsOnlyWhatTheProgrammeShows)
{
    const auto swapHeaders = [](overlay::Screen&, RaceState& race) {
        // Swaps which side each lane's record is drawn on, so lane A's record appears on lane B's
        // lines.
        race.headerSides = {overlay::Side::B, overlay::Side::A};
    };
    const struct {
        const char* what;
        // A std::function is used so that captureless lambdas and the capturing one at the seventh
        // case fit the same field.
        std::function<void(overlay::Screen&, RaceState&)> change;
        const char* path;
        QJsonValue expected;
    } cases[] = {
        {"the pre-stage lamp under the green disc drawn after it",
         [](overlay::Screen& s, RaceState&) {
             s.show(El::imgPreA);
             // The green disc is drawn after the pre-stage lamp and covers it, so pre-stage reads
             // false.
             s.show(El::imgStartA);
         },
         "lanes.A.lamps.preStage", false},
        {"the stage lamp: the lower half of the disc whose upper half is the pre-stage lamp",
         [](overlay::Screen& s, RaceState&) {
             s.show(El::imgPreA);
             // The stage lamp covers only the disc's lower half, so the pre-stage half stays seen
             // and reads true.
             s.show(El::imgStageA);
         },
         "lanes.A.lamps.preStage", true},
        {"the disqualification under the winner lamp",
         [](overlay::Screen& s, RaceState&) {
             s.show(El::imgDesclaB);
             s.show(El::imgGanhouB);
         },
         "lanes.B.outcome", QStringLiteral("winner")},
        {"the winner lamp under the foul lamp",
         [](overlay::Screen& s, RaceState&) {
             s.show(El::imgGanhouA);
             s.show(El::imgQueA);
         },
         "lanes.A.outcome", QString()},
        {"lane A's vehicle line, laid out hidden", [](overlay::Screen&, RaceState&) {}, "lanes.A.number", QString()},
        {"lane A's record on lane B's vehicle line", swapHeaders, "lanes.A.vehicle", QStringLiteral("OPALA")},
        {"lane B's vehicle line below the strip after the double click",
         [&swapHeaders](overlay::Screen& s, RaceState& race) {
             swapHeaders(s, race);
             // Cutting the client height to 104 pushes lane B's vehicle line, now holding lane A's
             // record, out of the client area.
             s.setClientHeight(104);
         },
         "lanes.A.vehicle", QString()},
        {"lane B's pilot line", [](overlay::Screen&, RaceState&) {}, "lanes.B.pilot", QStringLiteral("ANA")},
        {"a time while the board hides the strip's panel",
         [](overlay::Screen& s, RaceState&) {
             s.setText(El::lbl60A, "1.456");
             s.show(El::lbl60A);
             // The time's label is shown, but its panel is hidden and the board's panel is shown,
             // so the time is not reported.
             s.hide(El::pnlTempos);
             s.show(El::pnlClass);
         },
         "lanes.A.times.sixtyFeet", QString()},
        {"the time on the strip",
         [](overlay::Screen& s, RaceState&) {
             s.setText(El::lbl60A, "1.456");
             s.show(El::lbl60A);
         },
         "lanes.A.times.sixtyFeet", QStringLiteral("1.456")},
    };
    for (const auto& c : cases) {
        // Labels each failure with the case's description, since every case runs the same
        // assertion.
        SCOPED_TRACE(c.what);
        overlay::Screen screen;
        darkenLamps(screen);
        RaceState race;
        // Each case gets a fresh screen and race, so no case's change leaks into the next.
        race.headers[0] = {"JOAO", "", "123", "OPALA", "TURBO", "2"};
        race.headers[1] = {"ANA", "", "7", "FUSCA", "", ""};
        c.change(screen, race);
        EXPECT_EQ(at(stateDocument(screen, {}, race), c.path), c.expected) << c.path;
    }
}

TEST(MergePatch, TurnsOneDocumentIntoTheOther)
{
    struct Case {
        const char* from;
        const char* to;
        const char* patch;
    };
    // The cases cover an unchanged value giving {}, a removed key becoming null, and a nested diff
    // recursing. They also show that arrays and object↔scalar changes are replaced whole, and that
    // "" to false counts as a change.
    const Case cases[] = {
        {R"({"a":1})", R"({"a":1})", R"({})"},
        {R"({"a":1})", R"({"a":2})", R"({"a":2})"},
        {R"({"a":1,"b":2})", R"({"b":2})", R"({"a":null})"},
        {R"({})", R"({"a":{"b":1}})", R"({"a":{"b":1}})"},
        {R"({"a":{"b":1,"c":2}})", R"({"a":{"b":1,"c":3}})", R"({"a":{"c":3}})"},
        {R"({"a":[1,2]})", R"({"a":[1,2,3]})", R"({"a":[1,2,3]})"},
        {R"({"a":{"b":1}})", R"({"a":5})", R"({"a":5})"},
        {R"({"a":5})", R"({"a":{"b":1}})", R"({"a":{"b":1}})"},
        {R"({"a":""})", R"({"a":false})", R"({"a":false})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        const QJsonObject patch = mergePatch(json(c.from), json(c.to));
        EXPECT_EQ(patch, json(c.patch));
        // Applying the computed patch to the source must give the target back, so each case checks
        // both directions.
        EXPECT_EQ(applyMergePatch(json(c.from), patch), json(c.to));
    }
}

TEST(StateDocument, TheLinksStateIsWhatTheProgramSays)
{
    overlay::Screen screen;
    const struct {
        LinkStatus status;
        const char* link;
        const char* database;
    } cases[] = {
        {{}, "down", "disconnected"},
        {{LinkStatus::Link::Connecting, QStringLiteral("192.168.0.100"), true, QString()}, "connecting", "connected"},
        {{LinkStatus::Link::Connected, QStringLiteral("10.0.0.5"), true, QStringLiteral("10.0.0.5")},
         "connected",
         "connected"},
    };
    for (const auto& c : cases) {
        const QJsonObject state = stateDocument(screen, c.status);
        const QJsonObject link = state[QStringLiteral("link")].toObject();
        const QJsonObject database = state[QStringLiteral("database")].toObject();
        EXPECT_EQ(field(link, "state"), QLatin1String(c.link));
        // The server strings are passed through unchanged, and an unset server reads as empty.
        EXPECT_EQ(field(link, "server"), c.status.server);
        EXPECT_EQ(field(database, "state"), QLatin1String(c.database));
        EXPECT_EQ(field(database, "server"), c.status.databaseServer);
    }
}

TEST(StateDocument, TheJournalsStateIsWhatTheProgramSays)
{
    overlay::Screen screen;
    // With no journal state set, the journal reads "off".
    const QJsonObject off = stateDocument(screen, {})[QStringLiteral("journal")].toObject();
    EXPECT_EQ(field(off, "state"), QLatin1String("off"));
    LinkStatus status;
    status.journal = QStringLiteral("stopped");
    // Five billion bytes is above the 32-bit range, so reading it back with toInteger checks that
    // the count is not cut to int.
    status.journalTodayBytes = 5'000'000'000;
    const QJsonObject stopped = stateDocument(screen, status)[QStringLiteral("journal")].toObject();
    EXPECT_EQ(field(stopped, "state"), QLatin1String("stopped"));
    EXPECT_EQ(stopped[QStringLiteral("todayBytes")].toInteger(), 5'000'000'000);
}
