/*
 * Answers AcoustID lookup requests arriving at /v2/lookup on a TestHttpServer with responses
 * scripted per fingerprint, and reads back from the server's request log what clients sent.
 * Responses come first from a per-fingerprint queue, then from a fixed response, then from an ok
 * answer with no results. A single lookup gets its fingerprint's response unchanged. A batch,
 * marked by batch=1 with fields fingerprint.0, fingerprint.1 and so on, gets its ok results merged
 * into one fingerprints array, or else the first failing response whole. The free functions turn
 * the scripted structs into service-shaped JSON and leave out empty fields.
 */
#include "support/acoustidstandin.h"

#include "support/fpcalcstandin.h"
#include "support/testhttprequest.h"
#include "support/testhttpserver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUrlQuery>

namespace {

// Shared by the handler registration, its replacement in the destructor and the request log
// queries.
const QString lookupPath = QStringLiteral("/v2/lookup");

QJsonArray artistsJson(const QVector<AcoustIdStandIn::Artist> &artists)
{
    QJsonArray array;
    for (const auto &artist : artists) {
        QJsonObject object{{QStringLiteral("id"), artist.id},
                           {QStringLiteral("name"), artist.name}};
        if (!artist.joinPhrase.isEmpty())
            object.insert(QStringLiteral("joinphrase"), artist.joinPhrase);
        array.append(object);
    }
    return array;
}

QJsonObject releaseJson(const AcoustIdStandIn::Release &release)
{
    QJsonObject object{{QStringLiteral("id"), release.id},
                       {QStringLiteral("medium_count"), release.mediumCount},
                       {QStringLiteral("track_count"), release.trackCount}};
    if (!release.title.isEmpty())
        object.insert(QStringLiteral("title"), release.title);
    if (!release.country.isEmpty())
        object.insert(QStringLiteral("country"), release.country);
    // The service leaves out what the database does not know.
    QJsonObject date;
    // Zero means unknown: year 1999 with month and day 0 gives {"year":1999}, and with all three 0
    // neither date nor releaseevents appears.
    if (release.year)
        date.insert(QStringLiteral("year"), release.year);
    if (release.month)
        date.insert(QStringLiteral("month"), release.month);
    if (release.day)
        date.insert(QStringLiteral("day"), release.day);
    if (!date.isEmpty()) {
        object.insert(QStringLiteral("date"), date);
        QJsonObject event{{QStringLiteral("date"), date}};
        if (!release.country.isEmpty())
            event.insert(QStringLiteral("country"), release.country);
        // The one release event repeats the date, and the country when it is known.
        object.insert(QStringLiteral("releaseevents"), QJsonArray{event});
    }
    QJsonArray mediums;
    for (const auto &medium : release.mediums) {
        // Each medium carries only the one track placed by trackId and trackPosition, while
        // track_count gives the medium's full length.
        QJsonObject track{{QStringLiteral("id"), medium.trackId},
                          {QStringLiteral("position"), medium.trackPosition}};
        if (!medium.trackTitle.isEmpty())
            track.insert(QStringLiteral("title"), medium.trackTitle);
        if (!medium.trackArtists.isEmpty())
            track.insert(QStringLiteral("artists"), artistsJson(medium.trackArtists));
        QJsonObject mediumObject{{QStringLiteral("position"), medium.position},
                                 {QStringLiteral("track_count"), medium.trackCount},
                                 {QStringLiteral("tracks"), QJsonArray{track}}};
        if (!medium.format.isEmpty())
            mediumObject.insert(QStringLiteral("format"), medium.format);
        mediums.append(mediumObject);
    }
    object.insert(QStringLiteral("mediums"), mediums);
    return object;
}

QJsonObject groupJson(const AcoustIdStandIn::ReleaseGroup &group)
{
    QJsonObject object{{QStringLiteral("id"), group.id}, {QStringLiteral("title"), group.title}};
    if (!group.type.isEmpty())
        object.insert(QStringLiteral("type"), group.type);
    if (!group.secondaryTypes.isEmpty())
        object.insert(QStringLiteral("secondarytypes"),
                      QJsonArray::fromStringList(group.secondaryTypes));
    if (!group.artists.isEmpty())
        object.insert(QStringLiteral("artists"), artistsJson(group.artists));
    if (!group.releases.isEmpty()) {
        QJsonArray releases;
        for (const auto &release : group.releases)
            releases.append(releaseJson(release));
        object.insert(QStringLiteral("releases"), releases);
    }
    return object;
}

QJsonObject recordingJson(const AcoustIdStandIn::Recording &recording)
{
    QJsonObject object{{QStringLiteral("id"), recording.id}};
    if (!recording.title.isEmpty())
        object.insert(QStringLiteral("title"), recording.title);
    if (recording.duration > 0)
        object.insert(QStringLiteral("duration"), recording.duration);
    if (!recording.artists.isEmpty())
        object.insert(QStringLiteral("artists"), artistsJson(recording.artists));
    if (!recording.releaseGroups.isEmpty()) {
        QJsonArray groups;
        for (const auto &group : recording.releaseGroups)
            groups.append(groupJson(group));
        object.insert(QStringLiteral("releasegroups"), groups);
    }
    return object;
}

const QByteArray json("application/json; charset=UTF-8");

// Reads the body as URL-encoded form fields, fully decoded; a missing key gives an empty value.
QByteArray formValue(const QByteArray &body, const QString &key)
{
    const QUrlQuery form(QString::fromLatin1(body));
    return form.queryItemValue(key, QUrl::FullyDecoded).toLatin1();
}

// Only the exact value 1 marks a batch.
bool isBatch(const QByteArray &body)
{
    return formValue(body, QStringLiteral("batch")) == "1";
}

// For example ("fingerprint", 2) gives "fingerprint.2".
QString indexed(const char *field, int index)
{
    return QString::fromLatin1(field) + QLatin1Char('.') + QString::number(index);
}

// The shape of every error the service sends.
QByteArray errorAnswer(int code, const char *message)
{
    // For example (19, "request too large") gives
    // {"status":"error","error":{"code":19,"message":"request too large"}} in compact form.
    const QJsonObject error{{QStringLiteral("code"), code},
                            {QStringLiteral("message"), QString::fromLatin1(message)}};
    return QJsonDocument(QJsonObject{{QStringLiteral("status"), QStringLiteral("error")},
                                     {QStringLiteral("error"), error}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

AcoustIdStandIn::AcoustIdStandIn(TestHttpServer &server)
    : server(server)
{
    // The handler captures this; the destructor replaces it so the server does not call into a
    // destroyed object.
    server.setHandler(lookupPath,
                      [this](const TestHttpRequest &request) { return respond(request); });
}

TestHttpResponse AcoustIdStandIn::respond(const TestHttpRequest &request)
{
    // Any other method gets a 400 with error code 3.
    if (request.method != "POST")
        return TestHttpResponse::withStatus(400, errorAnswer(3, "invalid API key"), json);
    if (!isBatch(request.body))
        return nextResponse(formValue(request.body, QStringLiteral("fingerprint")));
    const int count = fingerprintCount(request);
    // A largestBatch of 0 means no limit. Refused requests are remembered by arrival time and
    // body, so lookups() skips them while requestSizes() still counts them.
    if (largestBatch > 0 && count > largestBatch) {
        refused.insert({request.arrivalMs, request.body});
        return TestHttpResponse::withStatus(413, errorAnswer(19, "request too large"), json);
    }
    QJsonArray fingerprints;
    int delay = 0;
    for (int i = 0; i < count; ++i) {
        const QByteArray fingerprint = formValue(request.body, indexed("fingerprint", i));
        // Left-out fingerprints are simply missing, leaving a gap in the returned indexes.
        if (leftOut.contains(fingerprint))
            continue;
        const TestHttpResponse response = nextResponse(fingerprint);
        // A 200 whose connection is not dropped counts as answered; an answered empty body is
        // skipped like a left-out fingerprint.
        const bool answered = response.statusCode == 200 && response.dropAfter < 0;
        if (answered && response.body.isEmpty())
            continue;
        const QJsonObject answer = QJsonDocument::fromJson(response.body).object();
        // Another status, a dropped reply or a status field other than ok ends the batch, and that
        // response becomes the answer for the whole request.
        if (!answered || answer.value(QStringLiteral("status")) != QLatin1String("ok"))
            return response;
        // index is i, the fingerprint's position in the request, even after gaps.
        fingerprints.append(
            QJsonObject{{QStringLiteral("index"), i},
                        {QStringLiteral("results"), answer.value(QStringLiteral("results"))}});
        // The merged answer waits as long as its slowest part: delays 0 and 300 give 300.
        delay = qMax(delay, response.firstByteDelay);
    }
    const QJsonObject answer{{QStringLiteral("status"), QStringLiteral("ok")},
                             {QStringLiteral("fingerprints"), fingerprints}};
    return TestHttpResponse::ok(QJsonDocument(answer).toJson(QJsonDocument::Compact), json)
        .delayFirstByte(delay);
}

TestHttpResponse AcoustIdStandIn::nextResponse(const QByteArray &fingerprint)
{
    // operator[] inserts an empty queue for an unscripted fingerprint; queued responses are used
    // once each, oldest first.
    QQueue<TestHttpResponse> &next = queued[fingerprint];
    if (!next.isEmpty())
        return next.dequeue();
    // Otherwise the fixed response, or an ok answer with an empty results array.
    return responses.value(fingerprint, TestHttpResponse::ok(answer({}), json));
}

AcoustIdStandIn::~AcoustIdStandIn()
{
    // After destruction, lookups on the path get a plain 404.
    server.setHandler(lookupPath, [](const TestHttpRequest &) {
        return TestHttpResponse::withStatus(404, "No response scripted");
    });
}

// Builds {"status":"ok","results":[...]} with id and score per result, adding recordings only when
// there are any.
QByteArray AcoustIdStandIn::answer(const QVector<Result> &results)
{
    QJsonArray array;
    for (const auto &result : results) {
        QJsonObject object{{QStringLiteral("id"), result.id},
                           {QStringLiteral("score"), result.score}};
        if (!result.recordings.isEmpty()) {
            QJsonArray recordings;
            for (const auto &recording : result.recordings)
                recordings.append(recordingJson(recording));
            object.insert(QStringLiteral("recordings"), recordings);
        }
        array.append(object);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")},
                                     {QStringLiteral("results"), array}})
        .toJson(QJsonDocument::Compact);
}

// Runs the real fpcalc on the file, blocking for up to 30 seconds, and returns the text after
// "FINGERPRINT=" (12 characters), trimmed; a timeout or no such line gives an empty result.
QByteArray AcoustIdStandIn::fingerprintOf(const QString &path)
{
    QProcess fpcalc;
    fpcalc.start(FpcalcStandIn::realFpcalc(), {path});
    if (!fpcalc.waitForFinished(30000))
        return {};
    for (const QByteArray &line : fpcalc.readAllStandardOutput().split('\n')) {
        if (line.startsWith("FINGERPRINT="))
            return line.mid(12).trimmed();
    }
    return {};
}

void AcoustIdStandIn::setAnswer(const QByteArray &fingerprint, const QVector<Result> &results)
{
    setResponse(fingerprint, TestHttpResponse::ok(answer(results), json));
}

void AcoustIdStandIn::setResponse(const QByteArray &fingerprint, const TestHttpResponse &response)
{
    // Replaces any earlier fixed response for the fingerprint; queued ones are still used first.
    responses.insert(fingerprint, response);
}

void AcoustIdStandIn::enqueueResponse(const QByteArray &fingerprint,
                                      const TestHttpResponse &response)
{
    queued[fingerprint].enqueue(response);
}

void AcoustIdStandIn::leaveOut(const QByteArray &fingerprint)
{
    leftOut.insert(fingerprint);
}

// A size of 0 or less turns the limit off.
void AcoustIdStandIn::refuseBatchesOver(int size)
{
    largestBatch = size;
}

// Resets the scripts and the limit; the refused set and the server's request log are kept.
void AcoustIdStandIn::clear()
{
    responses.clear();
    queued.clear();
    leftOut.clear();
    largestBatch = 0;
}

// Expands each accepted POST into one Lookup per fingerprint, reading indexed fields for a batch
// and plain ones for a single lookup. client and format are shared by a whole batch, and meta is
// taken encoded from the URL query. Other methods count 0 fingerprints and add nothing.
QList<AcoustIdStandIn::Lookup> AcoustIdStandIn::lookups() const
{
    QList<Lookup> list;
    for (const TestHttpRequest &request : server.requests(lookupPath)) {
        if (refused.contains({request.arrivalMs, request.body}))
            continue;
        const int count = fingerprintCount(request);
        const bool batch = isBatch(request.body);
        for (int i = 0; i < count; ++i) {
            auto field = [&](const char *name) {
                return formValue(request.body,
                                 batch ? indexed(name, i) : QString::fromLatin1(name));
            };
            Lookup lookup;
            lookup.client = QString::fromLatin1(formValue(request.body, QStringLiteral("client")));
            lookup.duration = field("duration").toInt();
            lookup.fingerprint = field("fingerprint");
            lookup.format = QString::fromLatin1(formValue(request.body, QStringLiteral("format")));
            lookup.meta = request.query.queryItemValue(QStringLiteral("meta"), QUrl::FullyEncoded);
            list << lookup;
        }
    }
    return list;
}

// Counts across all accepted requests, batch members included and refused batches excluded.
int AcoustIdStandIn::lookupCount(const QByteArray &fingerprint) const
{
    int count = 0;
    for (const Lookup &lookup : lookups()) {
        if (lookup.fingerprint == fingerprint)
            ++count;
    }
    return count;
}

// One size per POST, refused batches included; a single lookup counts 1.
QVector<int> AcoustIdStandIn::requestSizes() const
{
    QVector<int> sizes;
    for (const TestHttpRequest &request : server.requests(lookupPath)) {
        if (request.method == "POST")
            sizes << fingerprintCount(request);
    }
    return sizes;
}

// Counts fingerprint.0, fingerprint.1 and onward up to the first missing index, so fields .0 and
// .2 give 1.
int AcoustIdStandIn::fingerprintCount(const TestHttpRequest &request)
{
    if (request.method != "POST")
        return 0;
    if (!isBatch(request.body))
        return 1;
    const QUrlQuery form(QString::fromLatin1(request.body));
    int count = 0;
    while (form.hasQueryItem(indexed("fingerprint", count)))
        ++count;
    return count;
}
