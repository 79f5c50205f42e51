/*
 * Tests LastFmAlbumQueue against a local server that answers Last.fm's album.getinfo at /2.0/.
 * initTestCase points SORVANEL_LASTFM_URL at the server and unsets the proxy, so no shared store
 * is asked. init gives each test a new Run, an empty "lf" cache and a default 404. lookUp runs one
 * album through a fresh queue. The tests cover which <image> the XML reading takes, the order in
 * which title variants are tried, that a failed request stops the lookup, and the query the queue
 * sends.
 */
#include "base/constants.h"
#include "http/localcache.h"
#include "model/album.h"
#include "model/artist.h"
#include "model/run.h"
#include "services/enrichment/lastfmalbumqueue.h"
#include "support/modelbuilder.h"
#include "support/testhttpserver.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// The run of the test under way.
Run *run = nullptr;

} // namespace

namespace {

// Every album.getinfo request goes to this one path, and the album is named in its query.
const QString infoPath = QStringLiteral("/2.0/");

// Last.fm's album.getinfo answer in its XML form, trimmed to what matters: the
// album wrapped in <lfm>, one <image> per size, and the elements around them.
QByteArray lfmAnswer(const QString &extralarge)
{
    // The other sizes share this prefix. Only the extralarge URL changes from call to call.
    const QByteArray base = "https://lastfm.freetls.fastly.net/i/u/";
    // With an empty argument the extralarge element is empty. variantsAreTriedOneByOne uses this
    // as the answer for a title with no image.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<lfm status=\"ok\">\n<album>\n"
           "  <name>Cold Rivers</name>\n  <artist>Nadia Brel</artist>\n"
           "  <mbid>1d6f0a57-3bde-4bb1-8a47-e8e5a0b9c4c1</mbid>\n"
           "  <url>https://www.last.fm/music/Nadia+Brel/Cold+Rivers</url>\n"
           "  <image size=\"small\">" +
           base + "34s/small.png</image>\n  <image size=\"medium\">" + base +
           "64s/medium.png</image>\n  <image size=\"large\">" + base +
           "174s/large.png</image>\n  <image size=\"extralarge\">" + extralarge.toUtf8() +
           "</image>\n  <image size=\"mega\">" + base +
           "300x300/mega.png</image>\n  <image size=\"\">" + base +
           "300x300/mega.png</image>\n"
           "  <listeners>5120</listeners>\n  <playcount>40211</playcount>\n"
           "  <tracks><track rank=\"1\"><name>First Light</name><duration>201</duration>"
           "<artist><name>Nadia Brel</name></artist></track></tracks>\n"
           "  <tags><tag><name>folk</name><url>https://www.last.fm/tag/folk</url></tag></tags>\n"
           "  <wiki><published>01 Jan 2001</published><summary>An album.</summary></wiki>\n"
           "</album>\n</lfm>\n";
}

} // namespace

// The Last.fm album stage against a local stand-in of album.getinfo.
class TestLastFmAlbumQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void readsTheExtralargeImage_data();
    void readsTheExtralargeImage();
    void variantsAreTriedOneByOne();
    void failedRequestTriesNoVariant();
    void requestCarriesTheAlbumNames();

private:
    // Runs one album through a new stage; false when it did not come out processed.
    bool lookUp(Album *album);

    // Answers on infoPath and records every request for the counts and queries checked below.
    TestHttpServer server;
};

void TestLastFmAlbumQueue::initTestCase()
{
    QVERIFY(server.isListening());
    qputenv("SORVANEL_LASTFM_URL", server.baseUrl().toUtf8());
    // The proxy stays unset for the whole suite.
    qunsetenv("SORVANEL_PROXY_URL");
}

void TestLastFmAlbumQueue::init()
{
    run = new Run();
    // Clears answers stored by earlier tests. The second enqueue in variantsAreTriedOneByOne shows
    // that an album already looked up is not asked about again.
    LocalCache::instance("lf")->clear();
    server.clearRequests();
    // Drops the handler variantsAreTriedOneByOne sets, so the default 404 applies again.
    server.setHandler(infoPath, nullptr);
    server.setDefaultResponse(infoPath, TestHttpResponse::withStatus(404));
}

void TestLastFmAlbumQueue::cleanup()
{
    delete run;
    run = nullptr;
}

// A new queue each time, so no state carries over between lookups.
bool TestLastFmAlbumQueue::lookUp(Album *album)
{
    LastFmAlbumQueue queue;
    QSignalSpy processed(&queue, &Queue::processed);
    QSignalSpy failed(&queue, &Queue::error);
    queue.enqueue(album);
    // Times out after 10 seconds, and a timeout returns false.
    if (!QTest::qWaitFor([&] { return processed.count() + failed.count() > 0; }, 10000))
        return false;
    // Exactly one processed signal, for this album, and no error.
    return processed.count() == 1 && failed.isEmpty() &&
           processed.first().first().value<QObject *>() == album;
}

void TestLastFmAlbumQueue::readsTheExtralargeImage_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("imageUrl");

    const QString cover = QStringLiteral("https://lastfm.freetls.fastly.net/i/u/300x300/cover.png");
    // The full answer with every size: only the extralarge URL is read.
    QTest::addRow("lfm root, every size") << lfmAnswer(cover) << cover;
    // A bare <album> root is read the same as one wrapped in <lfm>.
    QTest::addRow("album root") << QByteArray("<album><image size=\"large\">https://x/l.png</image>"
                                              "<image size=\"extralarge\">" +
                                              cover.toUtf8() + "</image></album>")
                                << cover;
    // Under any other root the album is not looked for, so no URL is taken even though the image
    // is there.
    QTest::addRow("root neither album nor lfm")
        << QByteArray("<response><album><image size=\"extralarge\">" + cover.toUtf8() +
                      "</image></album></response>")
        << QString();
    // A "failed" answer still lets the album come out processed, because lookUp must succeed for
    // every row, but it leaves no URL.
    QTest::addRow("album not found") << QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                                   "<lfm status=\"failed\"><error code=\"6\">"
                                                   "Album not found</error></lfm>")
                                     << QString();
    // Without an extralarge image no other size is taken in its place, not even mega.
    QTest::addRow("no extralarge image")
        << QByteArray("<lfm status=\"ok\"><album><image size=\"large\">https://x/l.png</image>"
                      "<image size=\"mega\">https://x/m.png</image></album></lfm>")
        << QString();
    // Only <image> elements directly under <album> count.
    QTest::addRow("image inside another element does not count")
        << QByteArray("<lfm status=\"ok\"><album><tracks><image size=\"extralarge\">"
                      "https://x/t.png</image></tracks></album></lfm>")
        << QString();
    // A URL read before the XML breaks is kept.
    QTest::addRow("malformed") << QByteArray("<lfm status=\"ok\"><album><image size=\"extralarge\">"
                                             "https://x/e.png</image><name>broken</album>")
                               << QStringLiteral("https://x/e.png");
}

void TestLastFmAlbumQueue::readsTheExtralargeImage()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, imageUrl);

    // No separator in the title and not the artist's name: no variants to try.
    Album *album = ModelBuilder::makeAlbum(
        run, QStringLiteral("a1"), QStringLiteral("Cold Rivers"), QStringLiteral("Nadia Brel"));
    // With no variants, each row makes exactly one request.
    QVERIFY(album->getVariants().isEmpty());
    server.setDefaultResponse(infoPath, TestHttpResponse::ok(answer, "text/xml; charset=utf-8"));

    QVERIFY(lookUp(album));
    QCOMPARE(album->getImageUrl(), imageUrl);
    QCOMPARE(server.requestCount(infoPath), 1);
}

void TestLastFmAlbumQueue::variantsAreTriedOneByOne()
{
    // A title with a ":" and a " - " gives at least three variants.
    Album *album = ModelBuilder::makeAlbum(run,
                                           QStringLiteral("a2"),
                                           QStringLiteral("Live: Berlin - 1999"),
                                           QStringLiteral("Nadia Brel"));
    const auto variants = album->getVariants();
    QVERIFY(variants.size() >= 3);
    const QString found =
        QStringLiteral("https://lastfm.freetls.fastly.net/i/u/300x300/berlin.png");
    // Only the second variant's title is known to the service.
    const QString known = variants.at(1).second;
    // Only the known title gets an extralarge URL. Any other title gets an empty one.
    server.setHandler(infoPath, [&](const TestHttpRequest &request) {
        const bool isKnown = request.query.queryItemValue("album", QUrl::FullyDecoded) == known;
        return TestHttpResponse::ok(lfmAnswer(isKnown ? found : QString()), "text/xml");
    });

    LastFmAlbumQueue queue;
    QSignalSpy processed(&queue, &Queue::processed);
    queue.enqueue(album);
    QTRY_COMPARE_WITH_TIMEOUT(processed.count(), 1, 10000);
    QCOMPARE(album->getImageUrl(), found);

    const QList<TestHttpRequest> requests = server.requests(infoPath);
    // The full title, then variant 0, then variant 1, which is the first to give an image.
    // Variants after it are never asked.
    QCOMPARE(requests.size(), 3);
    QCOMPARE(requests.at(0).query.queryItemValue("album", QUrl::FullyDecoded),
             QStringLiteral("Live: Berlin - 1999"));
    QCOMPARE(requests.at(1).query.queryItemValue("album", QUrl::FullyDecoded),
             variants.at(0).second);
    QCOMPARE(requests.at(2).query.queryItemValue("album", QUrl::FullyDecoded), known);

    // Coming back in the same run, it is passed on without asking again.
    queue.enqueue(album);
    QTRY_COMPARE_WITH_TIMEOUT(processed.count(), 2, 5000);
    QCOMPARE(server.requestCount(infoPath), 3);
}

void TestLastFmAlbumQueue::failedRequestTriesNoVariant()
{
    Album *album = ModelBuilder::makeAlbum(run,
                                           QStringLiteral("a3"),
                                           QStringLiteral("Live: Berlin - 1999"),
                                           QStringLiteral("Nadia Brel"));
    // The album has variants, yet none of them is tried after the 404.
    QVERIFY(!album->getVariants().isEmpty());
    server.setDefaultResponse(infoPath, TestHttpResponse::withStatus(404));

    // A failed lookup is not an error of the album: it goes on without a URL.
    QVERIFY(lookUp(album));
    QVERIFY(album->getImageUrl().isEmpty());
    QCOMPARE(server.requestCount(infoPath), 1);
}

void TestLastFmAlbumQueue::requestCarriesTheAlbumNames()
{
    // Typographic apostrophes become plain ones; "&" and "+" arrive as they are.
    Album *album = ModelBuilder::makeAlbum(run,
                                           QStringLiteral("a4"),
                                           QStringLiteral("Salt  &  Pepper’s + Friends"),
                                           QStringLiteral("Nadia  Brel"));
    server.setDefaultResponse(infoPath, TestHttpResponse::ok(lfmAnswer("https://x/c.png")));
    QVERIFY(lookUp(album));

    const TestHttpRequest request = server.requests(infoPath).value(0);
    const QUrlQuery &query = request.query;
    QCOMPARE(query.queryItemValue("method"), QStringLiteral("album.getinfo"));
    // The key sent is the program's own Last.fm API key from Constants.
    QCOMPARE(query.queryItemValue("api_key"), QString(Constants::LASTFM_API_KEY));
    QCOMPARE(query.queryItemValue("artist", QUrl::FullyDecoded), QStringLiteral("Nadia Brel"));
    QCOMPARE(query.queryItemValue("album", QUrl::FullyDecoded),
             QStringLiteral("Salt & Pepper's + Friends"));
    // The query holds exactly these four items, in this order.
    const QStringList keys{"method", "api_key", "artist", "album"};
    QStringList order;
    for (const auto &item : query.queryItems())
        order << item.first;
    QCOMPARE(order, keys);
}

QTEST_GUILESS_MAIN(TestLastFmAlbumQueue)
#include "tst_lastfmalbumqueue.moc"
