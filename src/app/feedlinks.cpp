/*
 * Ties the feed server to the form, the race and the database module. raceState copies the header
 * each race lane shows, its side, and which lane each side shows for every indication into a
 * feed::RaceState. connectFeedToLinks installs the callbacks the feed calls to pull link, database
 * and journal status and that race state, and gives the form a hook for telling the feed.
 * formCreateWithFeed marks the overlay ready only once the form's creation handler has run.
 */
#include "app/feedlinks.h"

#include "app/form.h"
#include "base/cp1252.h"
#include "db/datamodule.h"
#include "feed/feedserver.h"
#include "race/board.h"
#include "race/racedisplay.h"

namespace quorvel::app {

namespace {

feed::Lane feedLane(race::Lane lane)
{
    // Any lane other than A maps to B.
    return lane == race::Lane::A ? feed::Lane::A : feed::Lane::B;
}

} // namespace

feed::RaceState raceState(const race::RaceDisplay& race, const race::Board& board)
{
    feed::RaceState state;
    for (race::Lane lane : {race::Lane::A, race::Lane::B}) {
        const race::LaneRecord& shown = race.shownHeader(lane);
        // Headers and sides are stored at the feed's lane index, not the race's.
        state.headers[static_cast<size_t>(feedLane(lane))] = {shown.pilot, shown.nickname, shown.number,
                                                              shown.car,   shown.category, shown.heat};
        state.headerSides[static_cast<size_t>(feedLane(lane))] = race.headerSide(lane);
    }
    // Fills every indication index from 0 to kIndicationCount - 1, for both sides.
    for (overlay::Side side : {overlay::Side::A, overlay::Side::B})
        for (int what = 0; what < overlay::kIndicationCount; ++what)
            state.shownBy[static_cast<size_t>(side)][static_cast<size_t>(what)] =
                feedLane(race.shownBy(side, static_cast<overlay::Indication>(what)));
    state.boardRows = board.rowsShown();
    return state;
}

void connectFeedToLinks(feed::FeedServer& feed, Form& form, db::DataModule& dm)
{
    // The lambda keeps references to the form and the data module, so both must outlive the feed's
    // calls to it.
    feed.setStatusSource([&form, &dm] {
        feed::LinkStatus status;
        switch (form.linkState()) {
        case link::LinkState::Down: status.link = feed::LinkStatus::Link::Down; break;
        case link::LinkState::Connecting: status.link = feed::LinkStatus::Link::Connecting; break;
        case link::LinkState::Connected: status.link = feed::LinkStatus::Link::Connected; break;
        }
        status.server = fromCp1252(form.linkHost());
        status.database = dm.Zconet().connected();
        status.databaseServer = fromCp1252(dm.Zconet().host());
        // Without a journal, the journal fields keep LinkStatus's own defaults.
        if (const journal::Journal* journal = form.journal()) {
            const journal::Journal::Status j = journal->status();
            status.journal = j.recording ? QStringLiteral("recording") : QStringLiteral("stopped");
            status.journalTodayBytes = j.todayBytes;
        }
        return status;
    });
    // Every message the race applies goes to Memo1 first, so the feed makes its document
    // again after each: what changes on the race's side alone needs no telling.
    feed.setRaceSource([&form] { return raceState(form.race(), form.board()); });
    // The form holds a reference to the feed here, hence the rule in the header to clear this hook
    // before the feed goes.
    form.onLinksChanged = [&feed] { feed.statusChanged(); };
}

void formCreateWithFeed(Form& form, feed::FeedServer* feed, std::function<void()> afterwards)
{
    // FormCreate calls this after its discovery and afterStartUpDiscovery, which hides the
    // placeholder panels and clears the race data, so the feed is not marked ready before that.
    form.FormCreate([feed, afterwards = std::move(afterwards)] {
        if (feed)
            feed->setOverlayReady();
        if (afterwards)
            afterwards();
    });
}

} // namespace quorvel::app
