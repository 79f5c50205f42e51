#pragma once

#include "support/testhttpresponse.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QQueue>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

class TestHttpServer;
struct TestHttpRequest;

// AcoustID played by a TestHttpServer: answers "/v2/lookup" the way the real
// service does. A GET without parameters (the availability check) gets 400
// and the service's error text; a lookup (a form POST) gets the answer set
// for its fingerprint, and an unknown fingerprint an answer without results.
//
// A batch lookup ("batch=1", the fields "fingerprint.N" and "duration.N")
// gets the answers of its fingerprints under "fingerprints", each with its
// "index". A fingerprint whose answer is empty, or that is left out, has no
// entry there; one whose response is anything but an answer (an error
// status, a dropped connection, a body that is not the service's JSON)
// answers the whole request with that response, as the service answers a
// request it cannot serve.
//
// Answers are described with the nested structs, which mirror the JSON the
// service sends for meta "recordings releasegroups releases tracks compress":
//
//     AcoustIdStandIn acoustId(server);
//     AcoustIdStandIn::Recording song{"rec-1", "Song", {{"art-1", "Nadia Brel"}}};
//     song.releaseGroups = {{"rg-1", "Cold Rivers", "Album", {}, {}, {release}}};
//     acoustId.setAnswer(AcoustIdStandIn::fingerprintOf(path), {{"res-1", 0.93, {song}}});
//
// Point the program at it with SORVANEL_ACOUSTID_URL = server.baseUrl().
class AcoustIdStandIn
{
public:
    struct Artist
    {
        Artist() = default;
        Artist(const QString &id, const QString &name, const QString &joinPhrase = QString())
            : id(id)
            , name(name)
            , joinPhrase(joinPhrase)
        {
        }
        QString id;
        QString name;
        // Between this name and the next: " feat. ", " & ".
        QString joinPhrase;
    };
    // A medium of a release, with the recording's track on it.
    struct Medium
    {
        Medium() = default;
        Medium(int position,
               const QString &format,
               int trackCount,
               const QString &trackId,
               int trackPosition,
               const QVector<Artist> &trackArtists = {})
            : position(position)
            , format(format)
            , trackCount(trackCount)
            , trackId(trackId)
            , trackPosition(trackPosition)
            , trackArtists(trackArtists)
        {
        }
        int position = 1;
        QString format = QStringLiteral("CD");
        int trackCount = 0;
        QString trackId;
        int trackPosition = 0;
        QVector<Artist> trackArtists;
        QString trackTitle;
    };
    struct Release
    {
        Release() = default;
        explicit Release(const QString &id)
            : id(id)
        {
        }
        QString id;
        QString title;
        QString country;
        int year = 0;
        int month = 0;
        int day = 0;
        int trackCount = 0;
        int mediumCount = 1;
        QVector<Medium> mediums;
    };
    struct ReleaseGroup
    {
        ReleaseGroup() = default;
        ReleaseGroup(const QString &id,
                     const QString &title,
                     const QString &type = QStringLiteral("Album"))
            : id(id)
            , title(title)
            , type(type)
        {
        }
        QString id;
        QString title;
        QString type = QStringLiteral("Album");
        QStringList secondaryTypes;
        QVector<Artist> artists;
        QVector<Release> releases;
    };
    struct Recording
    {
        Recording() = default;
        Recording(const QString &id, const QString &title, const QVector<Artist> &artists = {})
            : id(id)
            , title(title)
            , artists(artists)
        {
        }
        QString id;
        QString title;
        QVector<Artist> artists;
        QVector<ReleaseGroup> releaseGroups;
        int duration = 0;
    };
    struct Result
    {
        Result() = default;
        Result(const QString &id, double score, const QVector<Recording> &recordings)
            : id(id)
            , score(score)
            , recordings(recordings)
        {
        }
        QString id;
        double score = 1.0;
        QVector<Recording> recordings;
    };
    // One fingerprint looked up, as the service received it: a batch
    // request holds several.
    struct Lookup
    {
        QString client;
        int duration = 0;
        QByteArray fingerprint;
        QString format;
        // The "meta" query item, as sent.
        QString meta;
    };

    // Takes over the server's "/v2/lookup" until it goes.
    explicit AcoustIdStandIn(TestHttpServer &server);
    ~AcoustIdStandIn();
    AcoustIdStandIn(const AcoustIdStandIn &) = delete;
    AcoustIdStandIn &operator=(const AcoustIdStandIn &) = delete;

    // The body the service sends for these results.
    static QByteArray answer(const QVector<Result> &results);
    // The fingerprint the real fpcalc prints for the file; empty when it
    // prints none.
    static QByteArray fingerprintOf(const QString &path);

    void setAnswer(const QByteArray &fingerprint, const QVector<Result> &results);
    // Any response for the fingerprint, each time it is asked about.
    void setResponse(const QByteArray &fingerprint, const TestHttpResponse &response);
    // A response for the next lookup of the fingerprint only, before the others.
    void enqueueResponse(const QByteArray &fingerprint, const TestHttpResponse &response);
    // Batches answer without the fingerprint's index, every time.
    void leaveOut(const QByteArray &fingerprint);
    // Batches of more fingerprints are refused as the service refuses them:
    // 413, error code 19. 0: any size goes.
    void refuseBatchesOver(int size);
    // Forgets the answers, the fingerprints left out and the size limit.
    void clear();

    // The fingerprints looked up, request by request; a refused batch looked
    // up none.
    QList<Lookup> lookups() const;
    int lookupCount(const QByteArray &fingerprint) const;
    // The number of fingerprints of each lookup request, refused ones too.
    QVector<int> requestSizes() const;
    // How many fingerprints a request asks about: 1 for a single lookup.
    static int fingerprintCount(const TestHttpRequest &request);

private:
    TestHttpResponse respond(const TestHttpRequest &request);
    TestHttpResponse nextResponse(const QByteArray &fingerprint);

    TestHttpServer &server;
    QHash<QByteArray, TestHttpResponse> responses;
    QHash<QByteArray, QQueue<TestHttpResponse>> queued;
    QSet<QByteArray> leftOut;
    int largestBatch = 0;
    // The requests refused as too large, by arrival and body: kept when the
    // answers are cleared, as the server keeps the requests.
    QSet<QPair<qint64, QByteArray>> refused;
};
