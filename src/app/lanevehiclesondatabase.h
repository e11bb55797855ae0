#pragma once

#include "base/config.h"
#include "db/query.h"
#include "overlay/screen.h"
#include "race/lanevehicles.h"
#include "race/photo/pilotphotofiles.h"

#include <array>
#include <functional>
#include <future>
#include <optional>

namespace quorvel::app {

// The lanes' vehicle rows (qryDadosPilotoA, qryDadosPilotoB on the race database) and the
// photo folder, as the race display uses them. A photo file that cannot be written or
// read raises a PhotoFailure; a failure of the database is raised as it is.
class LaneVehiclesOnDatabase : public race::LaneVehicles {
public:
    using PhotoResult = std::future<std::optional<QImage>>;
    // Starts a photo's reading on a thread of its own, or raises std::system_error when the
    // system cannot start one (as std::async does).
    using StartThread = std::function<PhotoResult(race::PilotPhotoFiles::PhotoReading)>;
    static PhotoResult startOnNewThread(race::PilotPhotoFiles::PhotoReading reading);

    LaneVehiclesOnDatabase(overlay::Screen& screen, db::Query& laneA, db::Query& laneB, const Config& config,
                           StartThread startThread = startOnNewThread);

    void closeVehicle(race::Lane lane) override;
    void openVehicle(race::Lane lane, qint32 code) override;
    void preparePhotoFolder() override;
    void storePhoto(race::Lane lane) override;
    void loadPhoto(race::Lane lane, overlay::El element) override;
    void preloadPhoto(race::Lane lane, overlay::El element) override;

    const race::PilotPhotoFiles& photoFiles() const { return m_photos; }

private:
    db::Query& query(race::Lane lane) { return lane == race::Lane::A ? m_laneA : m_laneB; }

    // A lane's photo being read and decoded on another thread, for one element.
    struct Preload {
        overlay::El element{};
        PhotoResult picture;
    };
    Preload& preload(race::Lane lane) { return m_preloads[lane == race::Lane::A ? 0 : 1]; }

    overlay::Screen& m_screen;
    db::Query& m_laneA;
    db::Query& m_laneB;
    race::PilotPhotoFiles m_photos;
    StartThread m_startThread;
    std::array<Preload, 2> m_preloads;
};

} // namespace quorvel::app
