/*
 * Integration tests that store pilot photos from lane rows as files in a real temporary folder and
 * load them back into picture sinks, with the outcome checked on disk and in the sink. The fixture
 * points the config's photo folder at a subfolder that does not exist yet, so most tests go
 * through preparedCache, which prepares the folder before any store. Row supplies a name and bytes
 * and can throw a database failure on demand. Element counts every set and clear, which lets a
 * test prove that a failed load left the sink untouched. The PictureFile tests call
 * loadPictureFile, readPictureFile and the extension helpers directly, and the tests that need
 * root or a mount skip themselves otherwise.
 */
#include "failures.h"
#include "imagecompare.h"
#include "picturebuilders.h"
#include "processlocale.h"
#include "race/photo/decoders.h"
#include "race/photo/picturefile.h"
#include "race/photo/pilotphotofiles.h"
#include "race/photo/screenpicture.h"
#include "race/photofailure.h"
#include "threadmount.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <grp.h>
#include <jerror.h>
#include <jpeglib.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

using namespace photo_test;
using namespace quorvel;
using namespace quorvel::race;

namespace {

// A lane's vehicle row as a test wants it.
class Row : public PhotoRow {
public:
    // Leaves hasPhoto false with an empty name and bytes, which is how the tests model a lane
    // without a photo.
    Row() = default; // no photo
    // Marks the row as having a photo even when the bytes are empty; the load tests pass {}
    // because the picture comes from the stored file, not from the row.
    Row(const Text& name, const QByteArray& bytes)
        : m_has(true)
        , m_name(name)
        , m_bytes(bytes)
    {
    }
    bool hasPhoto() const override { return m_has; }
    Text fileName() const override { return m_name; }
    QByteArray photoBytes() const override
    {
        // The throw fires only when the bytes are fetched, so hasPhoto and fileName still answer
        // normally on a broken row.
        if (m_databaseDown)
            throw Failure("qryDadosPilotoA: Lost connection to server during query");
        return m_bytes;
    }
    // One-way switch with no reset; a row once broken stays broken.
    void setDatabaseDown() { m_databaseDown = true; }

private:
    bool m_has = false;
    Text m_name;
    QByteArray m_bytes;
    bool m_databaseDown = false;
};

// A photo element that remembers what it was given.
class Element : public PictureSink {
public:
    // Setting and clearing both bump changes, so a test comparing the count before and after a
    // load catches even a set that repeats an identical image.
    void setPicture(const QImage& picture) override
    {
        m_picture = picture;
        ++changes;
    }
    void clearPicture() override
    {
        m_picture = QImage();
        ++changes;
    }
    const QImage& picture() const { return m_picture; }
    int changes = 0;

private:
    QImage m_picture;
};

// RGB32 has no alpha channel, and the uniform fill keeps comparisons after decoding independent of
// pixel position.
QImage solid(int width, int height, QRgb color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

QByteArray bmpOf(const QImage& picture)
{
    DibSpec spec = rgb24Spec(picture.width(), picture.height());
    // The mask drops the alpha byte and leaves 24-bit RGB. For example, qRgb(10, 120, 230) is
    // 0xFF0A78E6 and becomes 0x0A78E6.
    spec.value = [picture](int x, int y) { return quint32(picture.pixel(x, y) & 0xFFFFFF); };
    return bmpFile(spec);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // Returns an empty array when the file cannot be opened, so a missing file reads the same as
    // an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Text text(const QString& s)
{
    // Paths are converted to Latin-1 because the expected failure messages are built from them. A
    // character outside Latin-1 would turn into '?' and the comparison would fail.
    return s.toLatin1();
}

class PilotPhotoFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An assertion in SetUp ends the test before any case runs when the temporary directory
        // could not be made.
        ASSERT_TRUE(m_dir.isValid());
        // The folder is one level below the fresh temporary directory and is not created here, so
        // each test starts without it.
        m_config.photoFolder = text(folder());
    }

    QString folder() const { return m_dir.filePath(QStringLiteral("fotopilotos")); }
    QString inFolder(const char* name) const { return folder() + u'/' + QLatin1StringView(name); }
    // The cache, its folder prepared as the run reset does.
    PilotPhotoFiles preparedCache()
    {
        // Preparing here mirrors the run reset. Tests that check behaviour before or without
        // preparation construct the cache themselves.
        PilotPhotoFiles cache(m_config);
        cache.PreparePhotoFolder();
        return cache;
    }

    QTemporaryDir m_dir;
    Config m_config;
};

TEST_F(PilotPhotoFilesTest, FolderIsBesideTheExecutableUnlessOverridden)
{
    // A default Config has no folder set, and the expected result is fotopilotos under the
    // executable's directory.
    const PilotPhotoFiles besideExecutable{Config()};
    EXPECT_EQ(besideExecutable.PhotoFolder(), QCoreApplication::applicationDirPath() + QStringLiteral("/fotopilotos"));
    EXPECT_EQ(PilotPhotoFiles(m_config).PhotoFolder(), folder());
    // The Latin-1 byte 0xE3 in the name shows up in the resulting QString path as U+00E3, so the
    // name is read as Latin-1.
    EXPECT_EQ(PilotPhotoFiles(m_config).photoFilePath("Jo\xE3o.jpg"), folder() + QStringLiteral("/Jo\u00E3o.jpg"));
}

TEST_F(PilotPhotoFilesTest, PrepareCreatesTheFolderOnceAndKeepsItsFiles)
{
    PilotPhotoFiles cache(m_config);
    EXPECT_FALSE(QFileInfo::exists(folder()));
    cache.PreparePhotoFolder();
    EXPECT_TRUE(QFileInfo(folder()).isDir());
    cache.StorePilotPhoto(Row("a.bmp", "bytes"));
    // A second preparation must not empty an existing folder, which is proven by the earlier file
    // still holding its bytes.
    cache.PreparePhotoFolder();
    EXPECT_EQ(readFile(inFolder("a.bmp")), QByteArray("bytes"));
}

// The folder is created one level deep only; the failure shows when a photo is written.
TEST_F(PilotPhotoFilesTest, FolderThatCannotBeCreatedShowsAsAWriteError)
{
    // The parent "missing" does not exist. Preparation does not throw, and the error only
    // surfaces, with the full file path, when a photo is stored.
    m_config.photoFolder = text(m_dir.filePath(QStringLiteral("missing/fotopilotos")));
    PilotPhotoFiles cache(m_config);
    EXPECT_NO_THROW(cache.PreparePhotoFolder());
    EXPECT_TRUE(failsWith([&] { cache.StorePilotPhoto(Row("a.jpg", "x")); },
                          "Cannot create file \"" + m_config.photoFolder + "/a.jpg\". No such file or directory"));
}

TEST_F(PilotPhotoFilesTest, FileNamedLikeTheFolderMakesEveryStoreFail)
{
    // A regular file takes the folder's place before preparation. Preparation leaves it as it is,
    // and every later store fails with "Not a directory".
    QFile blocker(folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PilotPhotoFiles cache = preparedCache();
    EXPECT_TRUE(QFileInfo(folder()).isFile());
    for (const char* name : {"a.jpg", "b.bmp"}) {
        EXPECT_TRUE(failsWith([&] { cache.StorePilotPhoto(Row(name, "x")); },
                              "Cannot create file \"" + text(inFolder(name)) + "\". Not a directory"));
    }
}

TEST_F(PilotPhotoFilesTest, StoreWritesTheBytesUnchangedAndReplacesOldFiles)
{
    PilotPhotoFiles cache = preparedCache();
    // The length is given explicitly because the literal holds a NUL. The NUL, CR LF and 0x1A
    // bytes must reach the file untranslated.
    const QByteArray bytes("\x00\x01\xFF\r\n\x1A tail", 11);
    // The first photo is longer, so a rewrite that failed to truncate would leave its tail behind
    // and break the comparison.
    cache.StorePilotPhoto(Row("Piloto.JPG", "an older and longer photo"));
    cache.StorePilotPhoto(Row("Piloto.JPG", bytes));
    EXPECT_EQ(readFile(inFolder("Piloto.JPG")), bytes);
    // nothing left beside it, hidden files included
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Piloto.JPG")});
}

// Two operator accounts of the group that owns the folder (group-writable, set-group-id, as
// the package makes it), each storing the same photo in turn with the usual umask: the
// second replaces what the first wrote, and the first what the second wrote. The accounts
// are only ids: a child process takes each one, so the test needs root to make them.
TEST_F(PilotPhotoFilesTest, AnotherAccountOfTheFoldersGroupReplacesAStoredPhoto)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "making two accounts takes root";
    // Arbitrary ids are used here and below; the accounts exist only as numbers that the child
    // process takes on.
    constexpr gid_t kOperators = 4242;
    PilotPhotoFiles cache = preparedCache();
    // The temporary directory is created owner-only, so it is opened to others so that non-root
    // children can reach the folder.
    ASSERT_EQ(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755), 0);
    ASSERT_EQ(::chown(QFile::encodeName(folder()).constData(), 0, kOperators), 0);
    // With the set-group-id bit, new files inherit the folder's group, and group write lets either
    // account create entries in the folder.
    ASSERT_EQ(::chmod(QFile::encodeName(folder()).constData(), 02775), 0);

    // Stores the photo as the account; the child's status says how it went.
    const auto storeAs = [&](uid_t account, const QByteArray& bytes) -> std::string {
        // The child works on its own copy of the process, so dropping to another account never
        // changes the test process's identity.
        const pid_t child = ::fork();
        if (child == 0) {
            ::umask(022);
            // The order matters: once setuid has left root, setgroups and setgid would be refused.
            // Exit status 2 marks a failed switch rather than a failed store.
            if (::setgroups(1, &kOperators) != 0 || ::setgid(kOperators) != 0 || ::setuid(account) != 0)
                ::_exit(2);
            try {
                // Exiting with _exit in every path keeps the child from running the parent's exit
                // handlers or gtest teardown.
                cache.StorePilotPhoto(Row("Piloto.jpg", bytes));
            } catch (const Failure& e) {
                std::fprintf(stderr, "account %u: %s\n", unsigned(account), e.message().constData());
                ::_exit(1);
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // Any abnormal end or non-zero exit is reported with the raw wait status, and an empty
        // string means success.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return "account " + std::to_string(account) + " failed with status " + std::to_string(status);
        return {};
    };
    // The order 4001, 4002, 4001 makes each store replace a file that the other account created
    // under umask 022.
    for (const auto& [account, bytes] :
         {std::pair<uid_t, QByteArray>{4001, "first operator's photo"}, {4002, "second's"}, {4001, "first's again"}}) {
        EXPECT_EQ(storeAs(account, bytes), "");
        EXPECT_EQ(readFile(inFolder("Piloto.jpg")), bytes) << "after account " << account;
    }
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Piloto.jpg")});
}

TEST_F(PilotPhotoFilesTest, NoPhotoStoresNothingAndClearsTheElement)
{
    PilotPhotoFiles cache = preparedCache();
    // A row without a photo writes nothing, and loading it clears the element that held a picture.
    cache.StorePilotPhoto(Row());
    EXPECT_TRUE(QDir(folder()).isEmpty());

    Element element;
    element.setPicture(solid(4, 4, qRgb(1, 2, 3)));
    cache.LoadPilotPhoto(Row(), element);
    EXPECT_TRUE(element.picture().isNull());
}

TEST_F(PilotPhotoFilesTest, StoreThenLoadShowsThePicture)
{
    PilotPhotoFiles cache = preparedCache();
    const QImage picture = solid(60, 40, qRgb(10, 120, 230));
    const struct {
        const char* name;
        // Each extension is given in several letter cases to show that matching ignores case. The
        // comparison tolerates 3 per channel for JPEG loss.
        QByteArray bytes;
    } cases[] = {
        {"foto.bmp", bmpOf(picture)},
        {"FOTO.JPG", jpegFile(picture)},
        {"foto.Jpeg", jpegFile(picture)},
        {"foto.ico", icoFile({bitmapIconEntry(picture, {})})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Row row(c.name, c.bytes);
        cache.StorePilotPhoto(row);
        Element element;
        cache.LoadPilotPhoto(row, element);
        ASSERT_EQ(element.picture().size(), picture.size());
        // imageMismatch returns an empty string when the images agree within the given tolerances.
        EXPECT_EQ(imageMismatch(picture, element.picture(), {.edgeChannel = 3, .flatChannel = 3}), "");
    }
}

TEST_F(PilotPhotoFilesTest, BothLanesNamingOneFileShowLaneBsPhoto)
{
    PilotPhotoFiles cache = preparedCache();
    const QImage a = solid(8, 8, qRgb(255, 0, 0));
    const QImage b = solid(8, 8, qRgb(0, 0, 255));
    const Row laneA("mesmo.bmp", bmpOf(a));
    const Row laneB("mesmo.bmp", bmpOf(b));
    // Both lanes write the same file, so the second store overwrites the first. Both loads read
    // that file, and the lossless BMP lets the test demand exact equality with lane B's image.
    cache.StorePilotPhoto(laneA);
    cache.StorePilotPhoto(laneB);
    Element fotoPilotoA, fotoPilotoB;
    cache.LoadPilotPhoto(laneA, fotoPilotoA);
    cache.LoadPilotPhoto(laneB, fotoPilotoB);
    EXPECT_EQ(fotoPilotoA.picture(), b);
    EXPECT_EQ(fotoPilotoB.picture(), b);
}

TEST_F(PilotPhotoFilesTest, FailedLoadKeepsThePreviousPicture)
{
    PilotPhotoFiles cache = preparedCache();
    const QImage before = solid(8, 8, qRgb(0, 200, 0));
    const QByteArray jpeg = jpegFile(solid(32, 32, qRgb(9, 9, 9)));
    // The stored files are a valid BMP, a JPEG under a .bmp name, half a JPEG, and a JPEG under an
    // unknown extension.
    cache.StorePilotPhoto(Row("bom.bmp", bmpOf(before)));
    cache.StorePilotPhoto(Row("jpeg.bmp", jpeg));
    cache.StorePilotPhoto(Row("cortado.jpg", jpeg.left(jpeg.size() / 2)));
    cache.StorePilotPhoto(Row("foto.png", jpeg));

    Element element;
    // Empty row bytes still load, which shows the picture is read from the stored file.
    cache.LoadPilotPhoto(Row("bom.bmp", {}), element);
    ASSERT_EQ(element.picture(), before);
    // This baseline lets each failing case below prove that the sink was never called.
    const int changes = element.changes;

    const struct {
        const char* name;
        QByteArray message;
    } cases[] = {
        {"jpeg.bmp", "Bitmap image is not valid"}, // the extension decides, never the bytes
        {"cortado.jpg", nullptr}, // "JPEG error #..."
        {"foto.png", "Unknown picture file extension (.png)"},
        {"FOTO.PNG", "Unknown picture file extension (.png)"},
        {"semextensao", "Unknown picture file extension (.)"},
        {"ausente.jpg", "Cannot open file \"" + text(inFolder("ausente.jpg")) + "\". No such file or directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            cache.LoadPilotPhoto(Row(c.name, {}), element);
            ADD_FAILURE() << "loaded";
        } catch (const PhotoFailure& e) {
            // For the truncated JPEG only the message prefix is checked.
            if (c.message.isNull())
                EXPECT_TRUE(e.message().startsWith("JPEG error #")) << e.message().constData();
            else
                EXPECT_EQ(e.message(), c.message);
        }
        // After every failure the earlier picture stays and the change count is unchanged.
        EXPECT_EQ(element.picture(), before);
        EXPECT_EQ(element.changes, changes);
    }
}

// Names that would reach outside the folder, or name the folder itself, are refused and
// nothing is written anywhere.
TEST_F(PilotPhotoFilesTest, RefusesNamesThatLeaveTheFolder)
{
    PilotPhotoFiles cache = preparedCache();
    cache.StorePilotPhoto(Row("vitima.bmp", "kept"));
    const QByteArray separator = "The file name must not contain a folder separator";
    const QByteArray folderName = "The file name must not name a folder";
    const struct {
        QByteArray name;
        QByteArray reason;
    } cases[] = {
        {"../fora.jpg", separator},
        {"..\\fora.jpg", separator},
        {"sub/dentro.bmp", separator},
        {"/tmp/absoluto.bmp", separator},
        {"..", folderName},
        {".", folderName},
        {QByteArray("vitima.bmp\0.jpg", 15), "Invalid argument"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.constData());
        // The expected path is the folder plus the raw name exactly as given, with no normalising.
        const Text path = text(folder()) + "/" + c.name;
        EXPECT_TRUE(failsWith([&] { cache.StorePilotPhoto(Row(c.name, "intruder")); },
                              "Cannot create file \"" + path + "\". " + c.reason));
        // Loading refuses the name for what it is, whatever its extension.
        Element element;
        EXPECT_TRUE(failsWith([&] { cache.LoadPilotPhoto(Row(c.name, {}), element); },
                              "Cannot open file \"" + path + "\". " + c.reason));
    }
    // The temporary root still holds only the folder, so nothing was written outside it.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("fotopilotos")});
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{QStringLiteral("vitima.bmp")});
    EXPECT_EQ(readFile(inFolder("vitima.bmp")), QByteArray("kept"));
}

TEST_F(PilotPhotoFilesTest, EmptyNameCannotBeCreated)
{
    PilotPhotoFiles cache = preparedCache();
    // An empty name resolves to the folder itself with a trailing slash, so creation fails with
    // "Is a directory".
    EXPECT_TRUE(failsWith([&] { cache.StorePilotPhoto(Row("", "x")); },
                          "Cannot create file \"" + text(folder()) + "/\". Is a directory"));
}

TEST_F(PilotPhotoFilesTest, DatabaseFailureLeavesTheStoredFileAlone)
{
    PilotPhotoFiles cache = preparedCache();
    cache.StorePilotPhoto(Row("a.bmp", "earlier photo"));
    Row broken("a.bmp", "new photo");
    broken.setDatabaseDown();
    // The PhotoFailure handler comes first, so a photo failure counts as a test failure instead of
    // reaching the general Failure handler.
    try {
        cache.StorePilotPhoto(broken);
        ADD_FAILURE() << "stored";
    } catch (const PhotoFailure&) {
        ADD_FAILURE() << "a database failure is not a photo failure";
    } catch (const Failure& e) {
        EXPECT_EQ(e.message(), QByteArray("qryDadosPilotoA: Lost connection to server during query"));
    }
    // A store that failed while fetching bytes leaves the earlier file intact.
    EXPECT_EQ(readFile(inFolder("a.bmp")), QByteArray("earlier photo"));
}

// Permission bits hold for everyone but root (who meets the folder below, on a read-only
// file system).
TEST_F(PilotPhotoFilesTest, ReadOnlyFolderRefusesNewFiles)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes through permission bits; the read-only file system test covers root";
    PilotPhotoFiles cache = preparedCache();
    // Write permission is removed from the owner, leaving read and search only.
    ASSERT_TRUE(QFile::setPermissions(folder(), QFile::ReadOwner | QFile::ExeOwner));
    EXPECT_TRUE(failsWith([&] { cache.StorePilotPhoto(Row("a.jpg", "x")); },
                          "Cannot create file \"" + text(inFolder("a.jpg")) + "\". Permission denied"));
    // Write permission is restored so that the temporary directory can remove the folder at
    // teardown.
    QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(PilotPhotoFilesTest, FolderOnAReadOnlyFileSystemRefusesNewFilesAndKeepsItsOwn)
{
    PilotPhotoFiles cache = preparedCache();
    cache.StorePilotPhoto(Row("old.jpg", "earlier photo"));
    {
        // The mount lasts for this scope. A non-empty error() means the mount could not be made,
        // and the test is skipped.
        const ReadOnlyMount readOnly(folder());
        if (!readOnly.error().empty())
            GTEST_SKIP() << "no read-only mount without CAP_SYS_ADMIN (" << readOnly.error() << ")";
        EXPECT_TRUE(failsWith([&] { cache.StorePilotPhoto(Row("a.jpg", "x")); },
                              "Cannot create file \"" + text(inFolder("a.jpg")) + "\". Read-only file system"));
        // Replacing an existing file fails the same way as creating a new one, and the old file's
        // bytes survive.
        EXPECT_TRUE(failsWith([&] { cache.StorePilotPhoto(Row("old.jpg", "new photo")); },
                              "Cannot create file \"" + text(inFolder("old.jpg")) + "\". Read-only file system"));
        EXPECT_FALSE(QFile::exists(inFolder("a.jpg")));
        EXPECT_EQ(readFile(inFolder("old.jpg")), QByteArray("earlier photo"));
    }
    // Back in the thread's own namespace the folder takes files again.
    cache.StorePilotPhoto(Row("a.jpg", "x"));
    EXPECT_EQ(readFile(inFolder("a.jpg")), QByteArray("x"));
}

// The overlay's screen model as the destination: a failure leaves the element's picture.
TEST_F(PilotPhotoFilesTest, LoadsIntoTheScreensPhotoElement)
{
    PilotPhotoFiles cache = preparedCache();
    const QImage picture = solid(60, 40, qRgb(250, 20, 20));
    const Row good("a.bmp", bmpOf(picture));
    cache.StorePilotPhoto(good);
    overlay::Screen screen;
    // ScreenPicture routes the cache's set and clear calls to the named element of the screen
    // model.
    ScreenPicture fotoPilotoA(screen, overlay::El::fotoPilotoA);
    cache.LoadPilotPhoto(good, fotoPilotoA);
    EXPECT_EQ(screen.element(overlay::El::fotoPilotoA).picture, picture);
    // A failed load leaves the element's picture as it was, and loading a row without a photo
    // clears it.
    EXPECT_THROW(cache.LoadPilotPhoto(Row("ausente.bmp", {}), fotoPilotoA), PhotoFailure);
    EXPECT_EQ(screen.element(overlay::El::fotoPilotoA).picture, picture);
    cache.LoadPilotPhoto(Row(), fotoPilotoA);
    EXPECT_TRUE(screen.element(overlay::El::fotoPilotoA).picture.isNull());
}

// The element's box reaches the decoders: a camera photo beyond what a picture may hold
// whole (36 megapixels) and a 300-dpi scan in a metafile show in lane B's photo element at
// the size it draws them, where loading them whole is refused or costs the whole picture.
TEST_F(PilotPhotoFilesTest, PhotosAreDecodedForTheElementsBox)
{
    PilotPhotoFiles cache = preparedCache();
    overlay::Screen screen;
    ScreenPicture fotoPilotoB(screen, overlay::El::fotoPilotoB);
    // The element's box is the size that the decoders are asked to fit.
    const QSize box = screen.element(overlay::El::fotoPilotoB).box.size();

    // 7360 × 4912 is 36,152,320 pixels, which is the size the test expects a whole decode to
    // refuse.
    const Row camera("camera.jpg", cameraJpeg(7360, 4912));
    cache.StorePilotPhoto(camera);
    EXPECT_THROW(loadPictureFile(inFolder("camera.jpg")), PhotoFailure) << "36 megapixels decoded whole";
    cache.LoadPilotPhoto(camera, fotoPilotoB);
    const QImage shown = screen.element(overlay::El::fotoPilotoB).picture;
    // The shown image takes the fitted size, not the camera's full size.
    EXPECT_EQ(shown.size(), fittedSize(QSize(7360, 4912), box));
    // another filter than the full decode's: single pixels differ widely, the whole little
    EXPECT_EQ(imageMismatch(fullDecodeSampled(camera.photoBytes(), shown.size()), shown,
                            {.edgeChannel = 255, .flatChannel = 255, .meanChannel = 6.0}),
              "");

    DibSpec scan = rgb24Spec(1500, 1200);
    // The result is a 5 × 4 grid of 300-pixel colour blocks. For example, pixel (650, 310) gives
    // 2·0x330000 + 1·0x3300 + 0x80 = 0x663380.
    scan.value = [](int x, int y) { return quint32((x / 300) * 0x330000 + (y / 300) * 0x3300 + 0x80); };
    const Row metafile("scan.emf", emfFile(scan, 480, 384));
    cache.StorePilotPhoto(metafile);
    cache.LoadPilotPhoto(metafile, fotoPilotoB);
    // The expected size is fitted from the metafile's 480 × 384, not from its 1500 × 1200 bitmap.
    EXPECT_EQ(screen.element(overlay::El::fotoPilotoB).picture.size(), fittedSize(QSize(480, 384), box));
}

TEST(PictureFile, DecoderComesFromTheExtensionOnly)
{
    QTemporaryDir dir;
    const QImage picture = solid(8, 8, qRgb(30, 60, 90));
    const QByteArray wmf = placeableWmf(rgb24Spec(2, 2), 16, 16, 96);
    const QByteArray emf = emfFile(rgb24Spec(2, 2), 48, 48);
    const struct {
        const char* name;
        QByteArray bytes;
        // For the JPEG case the expected number is libjpeg's JERR_NO_SOI, since BMP bytes have no
        // JPEG start marker.
        QByteArray message; // empty: decodes
    } cases[] = {
        {"a.wmf", wmf, {}},
        {"a.WMF", wmf, {}},
        {"a.emf", emf, {}},
        {"wmf.emf", wmf, "Metafile is not valid"},
        {"emf.wmf", emf, "Metafile is not valid"},
        {"bmp.ico", bmpOf(picture), "Icon image is not valid"},
        {"ico.bmp", icoFile({bitmapIconEntry(picture, {})}), "Bitmap image is not valid"},
        {"bmp.jpg", bmpOf(picture), "JPEG error #" + QByteArray::number(JERR_NO_SOI)},
        {"vazio.bmp", QByteArray(), "Bitmap image is not valid"},
        {"a.b.c.gif", bmpOf(picture), "Unknown picture file extension (.gif)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QLatin1StringView(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        // An empty expected message means the file must decode to a non-null image.
        if (c.message.isEmpty())
            EXPECT_FALSE(loadPictureFile(path).isNull());
        else
            EXPECT_TRUE(failsWith([&] { loadPictureFile(path); }, c.message));
    }
    // A dot in a directory name does not count, and a trailing dot gives an empty extension.
    EXPECT_EQ(fileExtension(QStringLiteral("/x.y/foto")), QString());
    EXPECT_EQ(fileExtension(QStringLiteral("/x/foto.")), QString());
    // A name that is all extension still yields that extension.
    EXPECT_EQ(fileExtension(QStringLiteral("/x/.jpg")), QStringLiteral("jpg"));
}

// Only a JPEG is worth a second thread: the lights-off view decodes lane B's beside lane A's.
TEST(PictureFile, OnlyAJpegDecodesOnOneProcessor)
{
    const struct {
        const char* name;
        bool oneProcessor;
    } cases[] = {
        {"a.jpg", true},  {"a.JPEG", true}, {"jpg.bmp", false}, {"a.wmf", false},
        {"a.emf", false}, {"a.ico", false}, {"a.gif", false},   {"jpg", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodesOnOneProcessor(QLatin1StringView(c.name)), c.oneProcessor) << c.name;
}

TEST(PictureFile, FolderOrMissingFileCannotBeOpened)
{
    QTemporaryDir dir;
    const QString folderNamedJpg = dir.filePath(QStringLiteral("pasta.jpg"));
    // A directory with a picture extension gets through the extension check and fails at opening
    // with "Is a directory".
    ASSERT_TRUE(QDir().mkdir(folderNamedJpg));
    EXPECT_TRUE(failsWith([&] { loadPictureFile(folderNamedJpg); },
                          "Cannot open file \"" + text(folderNamedJpg) + "\". Is a directory"));
    const QString missing = dir.filePath(QStringLiteral("ausente.emf"));
    EXPECT_TRUE(failsWith([&] { loadPictureFile(missing); },
                          "Cannot open file \"" + text(missing) + "\". No such file or directory"));
}

// Another process may cut the file short or empty it while the picture is decoded: the
// decoder goes on with the bytes it was given.
TEST(PictureFile, AFileEmptiedWhileItIsDecodedIsNoFault)
{
    QTemporaryDir dir;
    // The decoder lambda captures nothing, so the path is kept in a static that the lambda can
    // reach.
    static QString path;
    path = dir.filePath(QStringLiteral("foto.bmp"));
    const QImage picture = solid(300, 200, qRgb(10, 120, 240));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bmpOf(picture));
    file.close();
    const PictureDecoder emptiesTheFileFirst = [](const QByteArray& bytes) {
        // The file is emptied after its bytes were read and before decoding. A failed truncate
        // returns a null image, which fails the comparison below.
        if (::truncate(QFile::encodeName(path).constData(), 0) != 0)
            return QImage();
        return decodeBmp(bytes);
    };
    // The decoded picture must equal the original even though the file is now empty.
    EXPECT_EQ(readPictureFile(path, emptiesTheFileFirst), picture);
    EXPECT_EQ(QFileInfo(path).size(), 0) << "the file was emptied under the decoder";
}

TEST(PictureFile, TheSystemsReasonIsInTheOperatorsLanguage)
{
    // The system's reason is expected in Brazilian Portuguese, while the message prefix stays in
    // English.
    QUORVEL_UNDER_PT_BR(locale);
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("ausente.jpg"));
    EXPECT_TRUE(failsWith([&] { loadPictureFile(missing); },
                          "Cannot open file \"" + text(missing) + "\". Arquivo ou diret\xF3rio inexistente"));
    Config config;
    // This folder is never prepared and its parent is missing, so the store fails when it creates
    // the file.
    config.photoFolder = text(dir.filePath(QStringLiteral("sem/pasta")));
    const PilotPhotoFiles cache(config);
    EXPECT_TRUE(
        failsWith([&] { cache.StorePilotPhoto(Row("a.jpg", "bytes")); },
                  "Cannot create file \"" + config.photoFolder + "/a.jpg\". Arquivo ou diret\xF3rio inexistente"));
}

} // namespace
