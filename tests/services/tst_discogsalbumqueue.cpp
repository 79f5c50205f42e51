/*
 * Tests the Discogs genre stage, DiscogsAlbumQueue, against a TestHttpServer that answers the
 * database search path. master and searchAnswer build JSON in the shape of a search reply. Each
 * genres row serves one reply as the default response, then checks the album's genres, the signal
 * raised, and that exactly one request was made. init gives each test a new Run, an empty "d"
 * cache and a clean request log, and cleanup deletes the Run. The other tests check the query and
 * headers sent, that an album that already has genres is skipped, and that an HTTP failure counts
 * as an error.
 */
#include "http/localcache.h"
#include "model/album.h"
#include "model/run.h"
#include "services/enrichment/discogsalbumqueue.h"
#include "services/httputils.h"
#include "support/modelbuilder.h"
#include "support/testhttpserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

namespace {

// The run of the test under way.
Run *run = nullptr;

} // namespace

namespace {

// The only path the server answers, and the one the request counts below are taken on.
const QString searchPath = QStringLiteral("/database/search");

// One entry of a Discogs database search, as the service gives it for a master.
QJsonObject master(int id, const QStringList &genres)
{
    QJsonObject entry{
        {"country", "US"},
        {"year", "2001"},
        {"format", QJsonArray{"CD", "Album"}},
        {"label", QJsonArray{"Northern Lights"}},
        {"type", "master"},
        {"style", QJsonArray{"Folk Rock"}},
        {"id", id},
        {"barcode", QJsonArray{}},
        {"user_data", QJsonObject{{"in_wantlist", false}, {"in_collection", false}}},
        {"master_id", id},
        {"master_url", QStringLiteral("https://api.discogs.com/masters/%1").arg(id)},
        {"uri", QStringLiteral("/master/%1-Nadia-Brel-Cold-Rivers").arg(id)},
        {"catno", "NL 001"},
        {"title", "Nadia Brel - Cold Rivers"},
        {"thumb", "https://i.discogs.com/thumb.jpg"},
        {"cover_image", "https://i.discogs.com/cover.jpg"},
        {"resource_url", QStringLiteral("https://api.discogs.com/masters/%1").arg(id)},
        {"community", QJsonObject{{"want", 12}, {"have", 40}}},
    };
    // The genre key is left out entirely, rather than set empty, when no genres are given, as the
    // "result without genre" row needs.
    if (!genres.isEmpty())
        entry.insert("genre", QJsonArray::fromStringList(genres));
    return entry;
}

QByteArray searchAnswer(const QJsonArray &results)
{
    // pages and items both equal the number of results, and per_page stays 1, matching the
    // per_page=1 the queue sends.
    const QJsonObject pagination{{"page", 1},
                                 {"pages", results.size()},
                                 {"per_page", 1},
                                 {"items", results.size()},
                                 {"urls", QJsonObject{}}};
    return QJsonDocument(QJsonObject{{"pagination", pagination}, {"results", results}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

// The Discogs genre stage against a local stand-in of the database search.
class TestDiscogsAlbumQueue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void genres_data();
    void genres();
    void requestShape();
    void albumWithGenresMakesNoRequest();
    void failedRequestIsAnError();

private:
    TestHttpServer server;
};

void TestDiscogsAlbumQueue::initTestCase()
{
    QVERIFY(server.isListening());
    // Every setting points at the local server with a fixed key and secret, which requestShape
    // finds again in the Authorization header.
    qputenv("SORVANEL_DISCOGS_URL", server.baseUrl().toUtf8());
    qputenv("SORVANEL_DISCOGS_KEY", "the-key");
    qputenv("SORVANEL_DISCOGS_SECRET", "the-secret");
    // No proxy value from the environment takes part.
    qunsetenv("SORVANEL_PROXY_URL");
}

void TestDiscogsAlbumQueue::init()
{
    run = new Run();
    // Cleared so that a search answer kept from an earlier test cannot replace the one request
    // each test counts.
    LocalCache::instance("d")->clear();
    server.clearRequests();
}

void TestDiscogsAlbumQueue::cleanup()
{
    delete run;
    run = nullptr;
}

void TestDiscogsAlbumQueue::genres_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("genres");
    QTest::addColumn<QString>("message");

    // The comma before the ampersand is dropped, so "Folk, World, & Country" becomes "Folk, World
    // & Country"; other genres pass through as they are.
    QTest::addRow("comma before ampersand")
        << searchAnswer({master(101, {"Folk, World, & Country", "Rock"})})
        << QStringList{"Folk, World & Country", "Rock"} << QString();
    // Only the first entry's genres count, even when there is a second result.
    QTest::addRow("only the first result counts")
        << searchAnswer({master(102, {"Jazz"}), master(103, {"Rock"})}) << QStringList{"Jazz"}
        << QString();
    // An empty result list, an entry without genre and a body that is not JSON all end as the
    // error "No genre", with no genres set.
    QTest::addRow("no result") << searchAnswer({}) << QStringList() << "No genre";
    QTest::addRow("result without genre")
        << searchAnswer({master(104, {})}) << QStringList() << "No genre";
    QTest::addRow("not JSON") << QByteArray("<html>Bad gateway</html>") << QStringList()
                              << "No genre";
}

void TestDiscogsAlbumQueue::genres()
{
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, genres);
    QFETCH(QString, message);

    Album *album = ModelBuilder::makeAlbum(
        run, QStringLiteral("d1"), QStringLiteral("Cold Rivers"), QStringLiteral("Nadia Brel"));
    server.setDefaultResponse(searchPath, TestHttpResponse::ok(answer, "application/json"));

    DiscogsAlbumQueue queue;
    QSignalSpy processed(&queue, &Queue::processed);
    QSignalSpy failed(&queue, &Queue::error);
    queue.enqueue(album);
    // One signal of either kind ends the wait, for up to 10 s.
    QTRY_COMPARE_WITH_TIMEOUT(processed.count() + failed.count(), 1, 10000);

    QCOMPARE(album->getGenres(), genres);
    if (message.isEmpty()) {
        QCOMPARE(processed.count(), 1);
    } else {
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().at(0).value<QObject *>(), album);
        QCOMPARE(failed.first().at(1).toString(), message);
    }
    // Each row makes exactly one search, failures included.
    QCOMPARE(server.requestCount(searchPath), 1);
}

void TestDiscogsAlbumQueue::requestShape()
{
    Album *album = ModelBuilder::makeAlbum(
        run, QStringLiteral("d2"), QStringLiteral("Salt & Pepper’s"), QStringLiteral("Nadia Brel"));
    server.setDefaultResponse(searchPath,
                              TestHttpResponse::ok(searchAnswer({master(105, {"Pop"})})));
    DiscogsAlbumQueue queue;
    QSignalSpy processed(&queue, &Queue::processed);
    queue.enqueue(album);
    QTRY_COMPARE_WITH_TIMEOUT(processed.count(), 1, 10000);

    const TestHttpRequest request = server.requests(searchPath).value(0);
    QStringList items;
    // Decoded items are taken in the order sent, so the comparison checks order as well as values.
    for (const auto &item : request.query.queryItems(QUrl::FullyDecoded))
        items << item.first + '=' + item.second;
    // Names as they are, typographic apostrophe included.
    QCOMPARE(items,
             (QStringList{"type=master",
                          "format=album",
                          "artist=Nadia Brel",
                          "release_title=Salt & Pepper’s",
                          "per_page=1"}));
    // The key and secret from the environment go into the Authorization header in this form, and
    // the User-Agent is HttpUtils' own.
    QCOMPARE(request.header("Authorization"), QByteArray("Discogs key=the-key, secret=the-secret"));
    QCOMPARE(request.header("User-Agent"), HttpUtils::userAgent().toUtf8());
}

void TestDiscogsAlbumQueue::albumWithGenresMakesNoRequest()
{
    Album *album = ModelBuilder::makeAlbum(
        run, QStringLiteral("d3"), QStringLiteral("Cold Rivers"), QStringLiteral("Nadia Brel"));
    album->setGenres({"Folk"});
    DiscogsAlbumQueue queue;
    QSignalSpy processed(&queue, &Queue::processed);
    queue.enqueue(album);
    // An album whose genres are already known still yields processed, with its genres untouched
    // and no request sent.
    QTRY_COMPARE(processed.count(), 1);
    QCOMPARE(album->getGenres(), QStringList{"Folk"});
    QCOMPARE(server.requestCount(), 0);
}

void TestDiscogsAlbumQueue::failedRequestIsAnError()
{
    Album *album = ModelBuilder::makeAlbum(
        run, QStringLiteral("d4"), QStringLiteral("Cold Rivers"), QStringLiteral("Nadia Brel"));
    // A 404 without a body gives an error whose message is not empty, and no genres are set.
    server.setDefaultResponse(searchPath, TestHttpResponse::withStatus(404));
    DiscogsAlbumQueue queue;
    QSignalSpy failed(&queue, &Queue::error);
    queue.enqueue(album);
    QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
    QCOMPARE(failed.first().at(0).value<QObject *>(), album);
    QVERIFY(!failed.first().at(1).toString().isEmpty());
    QVERIFY(album->getGenres().isEmpty());
}

QTEST_GUILESS_MAIN(TestDiscogsAlbumQueue)
#include "tst_discogsalbumqueue.moc"
