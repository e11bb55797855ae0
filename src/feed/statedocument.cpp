#include "feed/statedocument.h"

#include "base/cp1252.h"
#include "overlay/boardrows.h"
#include "overlay/laneelements.h"
#include "overlay/layout.h"
#include "overlay/pictureplacement.h"
#include "overlay/screen.h"

#include <QJsonArray>
#include <QRegion>

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

namespace quorvel::feed {

using overlay::BoardRow;
using overlay::El;
using overlay::Indication;
using overlay::kBoardRows;
using overlay::Kind;
using overlay::Screen;
using overlay::Side;
using overlay::sideElements;

namespace {

QString text(const Screen& screen, El e)
{
    return fromCp1252(screen.text(e));
}

// What a viewer of the programme sees of each element: one that is showing (itself and
// every parent visible), inside the client area and its parents' boxes, with some pixel
// of it that nothing drawn later covers. Later means the renderer's order: a panel's fill,
// its labels, pictures and shapes in creation order, then its panels (with all they hold)
// in creation order. Panels and shapes cover their whole box, a magenta one too (the mixer
// keys it out, and what lay under it with it); a picture covers the pixels it draws, so a
// lamp with transparent corners covers only its opaque pixels; labels cover nothing. The
// operator's memos, lists and check boxes are not on the programme, so they cover nothing.
class Programme {
public:
    explicit Programme(const Screen& screen);

    bool shows(El e) const { return m_seen[static_cast<size_t>(index(e))]; }

private:
    std::array<bool, overlay::kElementCount> m_seen{};
};

// Every element in the order the renderer draws it (the kinds, which decide it, are the
// layout's and never change).
const std::vector<El>& drawingOrder(const Screen& screen)
{
    static const std::vector<El> order = [&screen] {
        std::vector<El> all;
        const auto add = [&all, &screen](const auto& self, El parent) -> void {
            const std::vector<El>& children = overlay::childrenOf(parent);
            for (bool windowed : {false, true}) {
                for (El e : children) {
                    if (overlay::isWindowed(screen.element(e).kind) != windowed)
                        continue;
                    all.push_back(e);
                    self(self, e);
                }
            }
        };
        add(add, El::frmPrincipal);
        return all;
    }();
    return order;
}

// The opaque pixels of a keyed picture drawn at `drawn`, relative to where it is drawn.
// Twin lamps share one picture, so a few regions serve every document.
QRegion opaquePixels(const QImage& picture, QSize drawn)
{
    static std::mutex mutex;
    static std::map<std::tuple<qint64, int, int>, QRegion> known;
    const auto key = std::make_tuple(picture.cacheKey(), drawn.width(), drawn.height());
    const std::lock_guard lock(mutex);
    if (const auto found = known.find(key); found != known.end())
        return found->second;
    const QImage prepared = overlay::preparePicture(picture, drawn, true);
    QRegion region;
    for (int y = 0; y < prepared.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(prepared.constScanLine(y));
        for (int x = 0; x < prepared.width();) {
            if (qAlpha(line[x]) == 0) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < prepared.width() && qAlpha(line[x]) != 0)
                ++x;
            region += QRect(start, y, x - start, 1);
        }
    }
    if (known.size() >= 64) // pictures set again and again must not pile up
        known.clear();
    known.emplace(key, region);
    return region;
}

// The pixels the element draws on the programme, in window coordinates, before anything
// drawn later covers them.
QRegion drawnPixels(const Screen& screen, El e)
{
    const overlay::Element& el = screen.element(e);
    if (overlay::isOperatorWidget(el.kind))
        return {};
    QRect clip(0, 0, screen.clientWidth(), screen.clientHeight());
    for (El p = el.parent; p != El::frmPrincipal; p = screen.element(p).parent)
        clip &= screen.windowRect(p);
    const QRect box = screen.windowRect(e) & clip;
    if (el.kind != Kind::Picture)
        return box;
    if (el.picture.isNull())
        return {};
    const QRect placed = overlay::placePicture(el.picture.size(), el.box.size(), el.center, el.proportional)
                             .translated(screen.windowRect(e).topLeft());
    if (!el.transparent)
        return placed & box;
    return opaquePixels(el.picture, placed.size()).translated(placed.topLeft()) & box;
}

Programme::Programme(const Screen& screen)
{
    // From the last drawn to the first, gathering what covers the ones drawn before.
    QRegion covered;
    const std::vector<El>& order = drawingOrder(screen);
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (!screen.isShowing(*it))
            continue;
        const QRegion drawn = drawnPixels(screen, *it);
        m_seen[static_cast<size_t>(index(*it))] = !(drawn - covered).isEmpty();
        if (screen.element(*it).kind != Kind::Label)
            covered += drawn;
    }
}

// A text the programme does not show is no text.
QString shownText(const Screen& screen, const Programme& programme, El e)
{
    return programme.shows(e) ? text(screen, e) : QString();
}

Side ownSide(Lane lane)
{
    return lane == Lane::A ? Side::A : Side::B;
}

// The side on which the lane's indication shows now, if it shows at all.
std::optional<Side> shownOn(const Programme& programme, const RaceState& race, Lane lane, Indication what)
{
    for (Side side : {ownSide(lane), ownSide(lane) == Side::A ? Side::B : Side::A})
        if (race.owner(side, what) == lane && programme.shows(sideElements(side).element(what)))
            return side;
    return std::nullopt;
}

QJsonObject laneDocument(const Screen& screen, const Programme& programme, const RaceState& race, Lane lane)
{
    const overlay::SideElements& own = sideElements(ownSide(lane));
    const RaceState::Header& header = race.header(lane);
    const auto lit = [&](Indication what) { return shownOn(programme, race, lane, what).has_value(); };

    const std::optional<Side> reaction = shownOn(programme, race, lane, Indication::Reaction);
    // The row of the lamps and reaction time it shows; with none shown, where the next go.
    std::optional<Side> row = reaction;
    for (Indication lamp : {Indication::PreStage, Indication::Stage, Indication::Green, Indication::Foul})
        if (!row)
            row = shownOn(programme, race, lane, lamp);
    if (!row)
        row = screen.checked(El::ckCameraPos) == (lane == Lane::A) ? Side::B : Side::A;

    // A header field as its line shows it: nothing while the line is not on the programme.
    const overlay::SideElements& lines = sideElements(race.headerSide(lane));
    const auto headerField = [&](El line, const Text& value) {
        return programme.shows(line) ? fromCp1252(value) : QString();
    };

    QString outcome;
    if (programme.shows(own.disqualified))
        outcome = QStringLiteral("disqualified");
    else if (programme.shows(own.winner))
        outcome = QStringLiteral("winner");
    const auto time = [&](const overlay::TimeCell& cell) { return shownText(screen, programme, cell.label); };
    return QJsonObject{
        {QStringLiteral("row"), *row == Side::A ? QStringLiteral("top") : QStringLiteral("bottom")},
        {QStringLiteral("pilot"), headerField(lines.pilot, header.pilot)},
        {QStringLiteral("nickname"), headerField(lines.pilot, header.nickname)},
        {QStringLiteral("number"), headerField(lines.vehicle, header.number)},
        {QStringLiteral("vehicle"), headerField(lines.vehicle, header.car)},
        {QStringLiteral("category"), headerField(lines.category, header.category)},
        {QStringLiteral("heat"), headerField(lines.category, header.heat)},
        {QStringLiteral("lamps"),
         QJsonObject{{QStringLiteral("preStage"), lit(Indication::PreStage)},
                     {QStringLiteral("stage"), lit(Indication::Stage)},
                     {QStringLiteral("green"), lit(Indication::Green)},
                     {QStringLiteral("foul"), lit(Indication::Foul)}}},
        {QStringLiteral("times"),
         QJsonObject{
             {QStringLiteral("reaction"), reaction ? text(screen, sideElements(*reaction).reaction.label) : QString()},
             {QStringLiteral("sixtyFeet"), time(own.sixtyFeet)},
             {QStringLiteral("hundredMetres"), time(own.hundredMetres)},
             {QStringLiteral("track"), time(own.track)},
             {QStringLiteral("speed"), time(own.speed)},
             {QStringLiteral("total"), time(own.total)}}},
        {QStringLiteral("outcome"), outcome},
        {QStringLiteral("status"), shownText(screen, programme, own.status)},
        {QStringLiteral("position"), shownText(screen, programme, own.position)},
    };
}

// The rows of the board's page the programme shows; none, and no category, before it has
// read one: the labels then hold the layout's own texts.
QJsonObject boardDocument(const Screen& screen, const Programme& programme, const RaceState& race)
{
    QJsonArray rows;
    const int count = std::clamp(race.boardRows, 0, int(std::size(kBoardRows)));
    for (int i = 0; i < count; ++i) {
        const BoardRow& row = kBoardRows[i];
        if (!programme.shows(row.number) && !programme.shows(row.pilot) && !programme.shows(row.time))
            continue;
        rows.append(QJsonObject{{QStringLiteral("number"), shownText(screen, programme, row.number)},
                                {QStringLiteral("pilot"), shownText(screen, programme, row.pilot)},
                                {QStringLiteral("time"), shownText(screen, programme, row.time)}});
    }
    return QJsonObject{
        {QStringLiteral("category"), count > 0 ? shownText(screen, programme, El::lblClassCat) : QString()},
        {QStringLiteral("rows"), rows}};
}

QString linkName(LinkStatus::Link link)
{
    switch (link) {
    case LinkStatus::Link::Down: break;
    case LinkStatus::Link::Connecting: return QStringLiteral("connecting");
    case LinkStatus::Link::Connected: return QStringLiteral("connected");
    }
    return QStringLiteral("down");
}

} // namespace

QJsonObject stateDocument(const Screen& screen, const LinkStatus& status, const RaceState& race)
{
    QJsonArray log;
    for (const Text& line : screen.lastLines(El::mLog, kStateLogLines))
        log.append(fromCp1252(line));

    const Programme programme(screen);
    return QJsonObject{
        {QStringLiteral("lanes"),
         QJsonObject{{QStringLiteral("A"), laneDocument(screen, programme, race, Lane::A)},
                     {QStringLiteral("B"), laneDocument(screen, programme, race, Lane::B)}}},
        {QStringLiteral("cameraSwap"), screen.checked(El::ckCameraPos)},
        {QStringLiteral("mode"), screen.isShowing(El::pnlClass) ? QStringLiteral("board") : QStringLiteral("strip")},
        {QStringLiteral("timesCovered"), screen.visible(El::pnlEscondeA)},
        {QStringLiteral("height"), screen.clientHeight()},
        {QStringLiteral("board"), boardDocument(screen, programme, race)},
        {QStringLiteral("log"), log},
        {QStringLiteral("link"),
         QJsonObject{{QStringLiteral("state"), linkName(status.link)}, {QStringLiteral("server"), status.server}}},
        {QStringLiteral("database"),
         QJsonObject{
             {QStringLiteral("state"), status.database ? QStringLiteral("connected") : QStringLiteral("disconnected")},
             {QStringLiteral("server"), status.databaseServer}}},
        {QStringLiteral("journal"),
         QJsonObject{{QStringLiteral("state"), status.journal},
                     {QStringLiteral("todayBytes"), static_cast<double>(status.journalTodayBytes)}}},
    };
}

QJsonObject mergePatch(const QJsonObject& from, const QJsonObject& to)
{
    QJsonObject patch;
    for (auto it = from.constBegin(); it != from.constEnd(); ++it)
        if (!to.contains(it.key()))
            patch.insert(it.key(), QJsonValue::Null);
    for (auto it = to.constBegin(); it != to.constEnd(); ++it) {
        const QJsonValue before = from.value(it.key());
        const QJsonValue after = it.value();
        if (before.isObject() && after.isObject()) {
            const QJsonObject inner = mergePatch(before.toObject(), after.toObject());
            if (!inner.isEmpty())
                patch.insert(it.key(), inner);
        } else if (before != after || !from.contains(it.key())) {
            patch.insert(it.key(), after);
        }
    }
    return patch;
}

QJsonObject applyMergePatch(const QJsonObject& target, const QJsonObject& patch)
{
    QJsonObject result = target;
    for (auto it = patch.constBegin(); it != patch.constEnd(); ++it) {
        if (it.value().isNull())
            result.remove(it.key());
        else if (it.value().isObject())
            result.insert(it.key(), applyMergePatch(result.value(it.key()).toObject(), it.value().toObject()));
        else
            result.insert(it.key(), it.value());
    }
    return result;
}

} // namespace quorvel::feed
