#include "appfixture.h"
#include "jpegbytes.h"

#include "app/lanevehiclesondatabase.h"
#include "db/racequeries.h"

#include <cerrno>
#include <system_error>

using namespace quorvel;
using overlay::El;

namespace {

// Lane B's photo is read on a thread of its own while lane A's is read on the window's.
// When the system has no thread to give (its limit of them reached), std::async raises:
// the photo must still be shown, read on the window's thread as without a second processor.
// The limit cannot be reached in a test run as root, which no thread limit binds: the
// starter raises as std::async does.
app::LaneVehiclesOnDatabase::PhotoResult noThreadToBeHad(race::PilotPhotoFiles::PhotoReading)
{
    throw std::system_error(EAGAIN, std::generic_category(), "Resource temporarily unavailable");
}

} // namespace

TEST_F(AppFixture, ALanePhotoIsShownWhenNoThreadCanBeStartedToReadIt)
{
    test::MariaDbServer::shared().execute(
        "INSERT INTO vyd.veiculo (CODIGO, PLACA, PILOTO, NOME_ARQ_FOTO, FOTO_PILOTO) "
        "VALUES (22, '222', 'Ana Souza', 'ana.jpg', X'" +
        jpegBytes(400, 300, qRgb(30, 30, 200)).toHex() + "')");
    dm = std::make_unique<db::DataModule>(config);
    const std::unique_ptr<db::Query> laneA = db::makeVehicleQuery(dm->Zconet(), "qryDadosPilotoA");
    const std::unique_ptr<db::Query> laneB = db::makeVehicleQuery(dm->Zconet(), "qryDadosPilotoB");
    overlay::Screen screen;
    for (bool threadsToBeHad : {true, false}) {
        SCOPED_TRACE(threadsToBeHad ? "a thread started" : "no thread to be had");
        app::LaneVehiclesOnDatabase vehicles(screen, *laneA, *laneB, config,
                                             threadsToBeHad ? app::LaneVehiclesOnDatabase::startOnNewThread
                                                            : noThreadToBeHad);
        screen.clearPicture(El::fotoPilotoB);
        vehicles.preparePhotoFolder();
        vehicles.openVehicle(race::Lane::B, 22);
        vehicles.storePhoto(race::Lane::B);
        vehicles.preloadPhoto(race::Lane::B, El::fotoPilotoB);
        EXPECT_NO_THROW(vehicles.loadPhoto(race::Lane::B, El::fotoPilotoB));
        const QImage photo = screen.element(El::fotoPilotoB).picture;
        ASSERT_FALSE(photo.isNull());
        EXPECT_GT(qBlue(photo.pixel(photo.width() / 2, photo.height() / 2)), 150);
    }
}
