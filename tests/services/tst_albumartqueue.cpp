/*
 * Tests the album cover stage, which tries the release's cover, then the release group's cover,
 * then the album's image URL, then an image in the track's folder. The test HTTP server answers
 * all of these paths, and the environment variable set in initTestCase sends the stage's archive
 * requests to it. Each test builds albums in a fresh Run and calls run(), which sends one album
 * through a new AlbumArtQueue and waits for its processed or error signal. The test then checks
 * CoverStore, the album's cover art and how many requests the server saw. init empties the files
 * path so no earlier cover is found, and cleanup frees the tracks, the folder tree and the run.
 */
#include "base/coverstore.h"
#include "base/datautils.h"
#include "model/album.h"
#include "model/folder.h"
#include "model/release.h"
#include "model/run.h"
#include "model/track.h"
#include "services/enrichment/albumartqueue.h"
#include "support/modelbuilder.h"
#include "support/testhttpserver.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <memory>

namespace {

// The run of the test under way.
Run *testRun = nullptr;

} // namespace

namespace {

// A square one-colour picture, the shape a cover has.
QImage square(int side, QRgb color)
{
    // The whole picture is one colour, so the pixel at the centre is enough to tell which source
    // supplied it.
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Encodes in memory. These bytes are what the server sends, and downloadsTheImage compares the
// stored cover with them byte for byte.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Gives each row its own release and release-group paths on the server.
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Whether the middle of the album's cover is of that colour, give or take what
// JPEG does to it.
bool coverIs(const Album *album, QRgb expected)
{
    const QImage image = album->getCoverArt().toImage();
    if (image.isNull())
        return false;
    // Each channel may differ by less than 40. For expected red (255,0,0), a pixel of (230,20,10)
    // passes and one of (200,0,0) fails.
    const QRgb found = image.pixel(image.width() / 2, image.height() / 2);
    return qAbs(qRed(found) - qRed(expected)) < 40 && qAbs(qGreen(found) - qGreen(expected)) < 40 &&
           qAbs(qBlue(found) - qBlue(expected)) < 40;
}

// Each source has its own colour, so coverIs can tell from one pixel where the cover came from.
const QRgb releaseColor = qRgb(255, 0, 0);
const QRgb groupColor = qRgb(0, 255, 0);
const QRgb lastFmColor = qRgb(255, 255, 0);
const QRgb folderColor = qRgb(0, 0, 255);

} // namespace

// The cover stage: the Cover Art Archive's covers of the release and its release
// group, the download of the URL the Last.fm stage found, and the image in the
// album's folder when none of them gives one.
class TestAlbumArtQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void downloadsTheImage();
    void albumWithImageMakesNoRequest();
    void fallsBackToTheFolder_data();
    void fallsBackToTheFolder();
    void invalidUrlIsReportedWithoutFallback();
    void coverSourceOrder_data();
    void coverSourceOrder();
    void archiveAnswerServesASecondRun();

private:
    // An album by one artist whose first candidate track lies in Music/<folder>.
    Album *makeAlbum(const QString &title, const QString &folder = QString());
    // Such an album of that release group, with that release chosen.
    Album *makeReleaseAlbum(const QString &releaseId, const QString &groupId);
    // Runs the album through a new stage: the error message, or empty when processed.
    QString run(Album *album);

    // Lives for the whole test case. The default responses from initTestCase serve every test,
    // while clearRequests only resets the request log.
    TestHttpServer server;
    QTemporaryDir dir;
    std::unique_ptr<Folder> root;
    // The tracks made by makeAlbum, deleted in cleanup.
    QVector<Track *> tracks;
};

void TestAlbumArtQueue::initTestCase()
{
    QVERIFY(server.isListening());
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkpath(dir.filePath("Music/With Cover")));
    QVERIFY(QDir().mkpath(dir.filePath("Music/Empty")));
    // The blue folder image, the one a folder fallback must produce. The Empty folder gets no
    // image.
    QVERIFY(square(300, folderColor).save(dir.filePath("Music/With Cover/cover.jpg"), "JPG"));
    // Sends archive requests to the test server, where coverSourceOrder sets answers for
    // /release/<id>/front-500 and /release-group/<id>/front-500.
    qputenv("SORVANEL_COVERARTARCHIVE_URL", server.baseUrl().toUtf8());
    // These image paths are the targets of the redirects in coverSourceOrder. The page path
    // answers with HTML, so it cannot decode as an image.
    server.setDefaultResponse(
        "/images/release.png",
        TestHttpResponse::ok(encoded(square(500, releaseColor), "PNG"), "image/png"));
    server.setDefaultResponse(
        "/images/group.jpg",
        TestHttpResponse::ok(encoded(square(500, groupColor), "JPG"), "image/jpeg"));
    server.setDefaultResponse(
        "/lastfm/cover.png",
        TestHttpResponse::ok(encoded(square(300, lastFmColor), "PNG"), "image/png"));
    server.setDefaultResponse(
        "/images/page.jpg",
        TestHttpResponse::ok("<html><body>Temporarily unavailable</body></html>", "text/html"));
    // A JPEG whose data stops right after its start marker.
    server.setDefaultResponse(
        "/images/broken.jpg",
        TestHttpResponse::ok(QByteArray::fromHex("ffd8ffe000104a464946"), "image/jpeg"));
}

void TestAlbumArtQueue::init()
{
    // makeAlbum reads testRun, so it must exist before any album is built.
    testRun = new Run();
    // Empties the place covers are kept, so each test starts with no stored cover.
    QDir(DataUtils::getFilesPath()).removeRecursively();
    server.clearRequests();
    root = std::make_unique<Folder>(nullptr, QStringLiteral("Music"));
    root->setLocation(dir.filePath("Music"));
}

void TestAlbumArtQueue::cleanup()
{
    qDeleteAll(tracks);
    tracks.clear();
    root.reset();
    // Set back to null so no later code reaches the deleted run.
    delete testRun;
    testRun = nullptr;
}

Album *TestAlbumArtQueue::makeAlbum(const QString &title, const QString &folder)
{
    Album *album = ModelBuilder::makeAlbum(testRun, title, title, QStringLiteral("Nadia Brel"));
    // With no folder the album gets no candidate track, which leaves the stage nowhere to look for
    // a folder image.
    if (!folder.isEmpty()) {
        Track *track = ModelBuilder::makeTrack(dir.filePath("Music/" + folder + "/01.mp3"));
        track->setFolder(root->maybeAddChild(folder));
        album->addCandidateTrack(track);
        tracks.append(track);
    }
    return album;
}

Album *TestAlbumArtQueue::makeReleaseAlbum(const QString &releaseId, const QString &groupId)
{
    // Always in With Cover, so if every remote source fails the cover is the blue folder image.
    Album *album = makeAlbum(QStringLiteral("Cover of ") + releaseId, QStringLiteral("With Cover"));
    album->setReleaseGroupId(groupId);
    Release *release = ModelBuilder::makeRelease(releaseId, 10);
    release->setParent(album);
    album->addRelease(release);
    album->setSelectedRelease(release);
    return album;
}

QString TestAlbumArtQueue::run(Album *album)
{
    // Each call uses a new queue, so nothing held by the queue object carries over from one run to
    // the next.
    AlbumArtQueue queue;
    QSignalSpy processed(&queue, &Queue::processed);
    QSignalSpy failed(&queue, &Queue::error);
    queue.enqueue(album);
    // Waits up to ten seconds for either signal. If neither comes, the result is "no answer".
    if (!QTest::qWaitFor([&] { return processed.count() + failed.count() > 0; }, 10000))
        return QStringLiteral("no answer");
    if (!failed.isEmpty()) {
        // The error signal carries the object and the message, and the object must be this album.
        if (failed.first().at(0).value<QObject *>() != album)
            return QStringLiteral("error for another object");
        return failed.first().at(1).toString();
    }
    // An empty string means success, which is why tests compare run() with QString().
    return processed.first().at(0).value<QObject *>() == album ? QString()
                                                               : QStringLiteral("wrong object");
}

void TestAlbumArtQueue::downloadsTheImage()
{
    const QByteArray png = encoded(square(400, qRgb(255, 0, 0)), "PNG");
    server.setDefaultResponse("/covers/red.png", TestHttpResponse::ok(png, "image/png"));
    Album *album = makeAlbum("Red", "With Cover");
    album->setImageUrl(server.url("/covers/red.png").toString());

    QCOMPARE(run(album), QString());
    // Kept as downloaded, and proposed for the album's tracks at once.
    QCOMPARE(CoverStore::read(album->getHash()), png);
    QCOMPARE(album->getCoverArt().getBytes(), png);
    QCOMPARE(server.requestCount("/covers/red.png"), 1);
}

void TestAlbumArtQueue::albumWithImageMakesNoRequest()
{
    Album *album = makeAlbum("Known", "Empty");
    // A cover is already stored under the album's hash, so the URL must not be fetched. The Empty
    // folder rules out a folder fallback as the reason for success.
    QVERIFY(CoverStore::write(album->getHash(), encoded(square(200, qRgb(0, 255, 0)), "PNG")));
    album->setImageUrl(server.url("/covers/never.png").toString());
    QCOMPARE(run(album), QString());
    QCOMPARE(server.requestCount(), 0);
}

void TestAlbumArtQueue::fallsBackToTheFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<TestHttpResponse>("answer");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("message");

    const auto missing = TestHttpResponse::withStatus(404);
    const auto notAnImage =
        TestHttpResponse::ok("<html><body>Temporarily unavailable</body></html>", "text/html");
    // Each row names the URL path, the server's answer, the track's folder and the expected error,
    // where empty means success.
    QTest::addRow("download fails, cover.jpg beside the track")
        << "/covers/gone.png" << missing << "With Cover" << QString();
    QTest::addRow("download is no image, cover.jpg beside the track")
        << "/covers/page.png" << notAnImage << "With Cover" << QString();
    QTest::addRow("no URL, cover.jpg beside the track")
        << QString() << missing << "With Cover" << QString();
    QTest::addRow("download fails, nothing in the folder")
        << "/covers/gone.png" << missing << "Empty"
        << "No cover art";
    QTest::addRow("no URL, nothing in the folder") << QString() << missing << "Empty"
                                                   << "No cover art";
    QTest::addRow("no URL, no track") << QString() << missing << QString() << "No cover art";
    // Nothing to look beside: the download's own failure is what the user learns.
    QTest::addRow("download fails, no track")
        << "/covers/gone.png" << missing << QString() << "Not Found";
}

void TestAlbumArtQueue::fallsBackToTheFolder()
{
    QFETCH(QString, path);
    QFETCH(TestHttpResponse, answer);
    QFETCH(QString, folder);
    QFETCH(QString, message);

    Album *album = makeAlbum(QStringLiteral("Fallback"), folder);
    if (!path.isEmpty()) {
        server.setDefaultResponse(path, answer);
        album->setImageUrl(server.url(path).toString());
    }

    const QString outcome = run(album);
    // For this row the outcome only has to contain the HTTP reason, not equal it.
    if (message == QLatin1String("Not Found"))
        QVERIFY2(outcome.contains(message), qPrintable(outcome));
    else
        QCOMPARE(outcome, message);
    // A cover is stored exactly when the run succeeded.
    QCOMPARE(CoverStore::contains(album->getHash()), message.isEmpty());
    if (message.isEmpty())
        QCOMPARE(QColor(album->getCoverArt().toImage().pixel(150, 150)).blue() > 200, true);
    // Exactly one request when a URL is set: a failed download is not retried before the folder is
    // tried.
    QCOMPARE(server.requestCount(), path.isEmpty() ? 0 : 1);
}

void TestAlbumArtQueue::invalidUrlIsReportedWithoutFallback()
{
    Album *album = makeAlbum(QStringLiteral("Broken"), QStringLiteral("With Cover"));
    // The bracket is never closed, so the URL does not parse. The error is reported and no request
    // is made, even though With Cover holds a folder image.
    album->setImageUrl(QStringLiteral("http://[bad"));
    QCOMPARE(run(album), QStringLiteral("Invalid cover art URL :http://[bad"));
    QVERIFY(!CoverStore::contains(album->getHash()));
    QCOMPARE(server.requestCount(), 0);
}

void TestAlbumArtQueue::coverSourceOrder_data()
{
    QTest::addColumn<TestHttpResponse>("releaseAnswer");
    QTest::addColumn<TestHttpResponse>("groupAnswer");
    QTest::addColumn<bool>("onLastFm");
    QTest::addColumn<QRgb>("cover");

    const auto missing = TestHttpResponse::withStatus(404);
    const auto busy = TestHttpResponse::withStatus(503);
    // 307 redirects to the images set in initTestCase, so the stage must follow a hop to get the
    // picture.
    const auto toRelease = TestHttpResponse::redirect(307, "/images/release.png");
    const auto toGroup = TestHttpResponse::redirect(307, "/images/group.jpg");
    const auto toPage = TestHttpResponse::redirect(307, "/images/page.jpg");
    const auto toBroken = TestHttpResponse::redirect(307, "/images/broken.jpg");

    // The expected colour marks the first source that gives a usable image: release, then group,
    // then Last.fm, then folder.
    QTest::addRow("release found") << toRelease << toGroup << true << releaseColor;
    QTest::addRow("release missing, release group found")
        << missing << toGroup << true << groupColor;
    QTest::addRow("both missing, Last.fm") << missing << missing << true << lastFmColor;
    // onLastFm false leaves the image URL unset, so after two 404s only the folder is left.
    QTest::addRow("all missing, the folder") << missing << missing << false << folderColor;
    QTest::addRow("release leads to a page") << toPage << toGroup << true << groupColor;
    QTest::addRow("release cover does not decode") << toBroken << toGroup << true << groupColor;
    QTest::addRow("archive busy for the release") << busy << toGroup << true << groupColor;
    // 503 on both archive paths still ends in the Last.fm cover, not an error.
    QTest::addRow("archive busy throughout") << busy << busy << true << lastFmColor;
}

void TestAlbumArtQueue::coverSourceOrder()
{
    QFETCH(TestHttpResponse, releaseAnswer);
    QFETCH(TestHttpResponse, groupAnswer);
    QFETCH(bool, onLastFm);
    QFETCH(QRgb, cover);

    const QString releaseId = newId();
    const QString groupId = newId();
    const QString releasePath = "/release/" + releaseId + "/front-500";
    const QString groupPath = "/release-group/" + groupId + "/front-500";
    server.setDefaultResponse(releasePath, releaseAnswer);
    server.setDefaultResponse(groupPath, groupAnswer);
    Album *album = makeReleaseAlbum(releaseId, groupId);
    if (onLastFm)
        album->setImageUrl(server.url("/lastfm/cover.png").toString());

    // Whatever the archive answers, the album gets a cover and the run no error.
    QCOMPARE(run(album), QString());
    QVERIFY(coverIs(album, cover));
    // At least one request, rather than exactly one, so busy answers may be asked again.
    QVERIFY(server.requestCount(releasePath) >= 1);
    // Each source is asked only when those before it gave nothing.
    QCOMPARE(server.requestCount(groupPath) > 0, cover != releaseColor);
    QCOMPARE(server.requestCount("/lastfm/cover.png") > 0, cover == lastFmColor);
    // The archive's terms ask clients to name themselves, on every hop.
    for (const TestHttpRequest &request : server.requests()) {
        if (request.path.startsWith(QLatin1String("/lastfm/")))
            continue;
        QVERIFY2(request.header("User-Agent").startsWith("Sorvanel/"), qPrintable(request.path));
    }
}

void TestAlbumArtQueue::archiveAnswerServesASecondRun()
{
    const QString releaseId = newId();
    const QString releasePath = "/release/" + releaseId + "/front-500";
    // Only the release path gets an answer, so the release's cover is the only one the archive can
    // give.
    server.setDefaultResponse(releasePath, TestHttpResponse::redirect(307, "/images/release.png"));
    QCOMPARE(run(makeReleaseAlbum(releaseId, newId())), QString());

    // A later run with no cover kept for the album: the archive's answer is.
    QDir(DataUtils::getFilesPath()).removeRecursively();
    server.clearRequests();
    // A new group id, so only the release path is shared with the first run.
    Album *again = makeReleaseAlbum(releaseId, newId());
    QVERIFY(!CoverStore::contains(again->getHash()));
    QCOMPARE(run(again), QString());
    QVERIFY(coverIs(again, releaseColor));
    // No requests at all: the second run gets the release cover without asking the server, even
    // though the store was emptied and the queue is new.
    QCOMPARE(server.requestCount(), 0);
}

QTEST_GUILESS_MAIN(TestAlbumArtQueue)
#include "tst_albumartqueue.moc"
