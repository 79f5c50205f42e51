/*
 * Asks AcoustID about each track with its own request and turns the answer into candidate fixes.
 * process() starts the lookup and stores the track on the reply as a guarded pointer. The data,
 * error and finished slots get the track back through sender() and trackOf(). The answered flag
 * makes requestFinished() report only replies that ended with neither data nor an error.
 * parseAnswer() walks results, then recordings, release groups, releases and mediums, and makes
 * one Fix per recording and release group. Albums, releases and artists come from the run, so
 * answers for different tracks share them.
 */
#include "services/acoustidqueue.h"

#include "base/options.h"
#include "http/httpreply.h"
#include "model/album.h"
#include "model/artist.h"
#include "model/fix.h"
#include "model/release.h"
#include "model/releasetrack.h"
#include "model/run.h"
#include "model/track.h"
#include "model/trackstatus.h"
#include "services/acoustid.h"
#include "services/chromaprint.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <atomic>

namespace {

// Each queue takes the value before its own increment, so the first queue made gets 0 and the next
// gets 1.
std::atomic<int> acoustIdQueueCounter{0};

// Under this property a reply holds its track as a TrackPointer; trackOf() reads it back.
const char *const trackProperty = "track";
// Set on a reply once it has been dealt with, so its end is not taken for a
// silent failure.
const char *const answeredProperty = "answered";

// Non-string entries read as empty text and are dropped like empty strings: ["Live", "", 3] gives
// ["Live"].
QStringList toStringList(const QJsonArray &array)
{
    QStringList list;
    for (const QJsonValue &value : array) {
        const QString text = value.toString();
        if (!text.isEmpty())
            list << text;
    }
    return list;
}

// The release's data from the answer; its release tracks are added by the caller.
Release *sharedRelease(Run *run, const QJsonObject &object, Album *album)
{
    // made only serves to ask the run; every field below is set on the release the run hands back.
    auto *made = new Release;
    made->setId(object.value(QLatin1String("id")).toString());
    Release *release = run->sharedRelease(made);
    release->setAlbum(album);
    album->addRelease(release);
    // A missing key reads as 0 or as empty text. An answer without a date leaves year, month and
    // day at 0.
    release->setTrackCount(object.value(QLatin1String("track_count")).toInt());
    release->setMediumCount(object.value(QLatin1String("medium_count")).toInt());
    release->setCountry(object.value(QLatin1String("country")).toString());
    const QJsonObject date = object.value(QLatin1String("date")).toObject();
    release->setYear(date.value(QLatin1String("year")).toInt());
    release->setMonth(date.value(QLatin1String("month")).toInt());
    release->setDay(date.value(QLatin1String("day")).toInt());
    return release;
}

} // namespace

AcoustIDQueue::AcoustIDQueue(Run *run, QObject *parent)
    : TrackQueue(parent)
    , run(run)
{
    int previous = acoustIdQueueCounter.fetch_add(1);
    setQueueName(previous);
}

void AcoustIDQueue::process(Track *track)
{
    // Such a track is answered at once, with no request, and goes on through processed() rather
    // than error().
    if (track->getFingerprint().isEmpty() || track->getDuration() <= 0) {
        track->setStatus(TrackStatus::CannotFix);
        track->setMessage(tr("Cannot create Chromaprint"));
        emit processed(track);
        return;
    }
    HttpReply *reply =
        AcoustID::instance()->lookup({track->getFingerprint(), track->getDuration()});
    // The slots connected below depend on sender() being this reply.
    reply->setProperty(trackProperty, QVariant::fromValue(TrackPointer(track)));
    connect(
        reply, &HttpReply::data, this, qOverload<const QByteArray &>(&AcoustIDQueue::parseJson));
    connect(reply, &HttpReply::error, this, &AcoustIDQueue::requestError);
    connect(reply, &HttpReply::finished, this, &AcoustIDQueue::requestFinished);
}

Track *AcoustIDQueue::trackOf(QObject *reply) const
{
    // Null when there is no reply, when the property is unset, or when the track has been deleted.
    return reply ? reply->property(trackProperty).value<TrackPointer>().data() : nullptr;
}

QByteArray AcoustIDQueue::retryCountProperty() const
{
    // The queue's name is part of the key, so each queue keeps its own retry count on the same
    // track: a queue named "q" uses "q-retryCount".
    return objectName().toUtf8() + "-retryCount";
}

void AcoustIDQueue::parseJson(const QByteArray &bytes)
{
    QObject *reply = sender();
    // The flag is set before the track is checked, so a reply whose track is gone is not reported
    // a second time by requestFinished().
    if (reply)
        reply->setProperty(answeredProperty, true);
    Track *track = trackOf(reply);
    if (!track) {
        // Gone with its run: nothing to report, but the stage must go on.
        emit error(nullptr, QString());
        return;
    }
    parseAnswer(track, bytes);
}

void AcoustIDQueue::requestError(const QString &message)
{
    QObject *reply = sender();
    // Once marked, the reply's finished() adds no second error.
    if (reply)
        reply->setProperty(answeredProperty, true);
    emit error(trackOf(reply), message);
}

void AcoustIDQueue::requestFinished()
{
    QObject *reply = sender();
    // A reply whose data or error already came has been dealt with.
    if (!reply || reply->property(answeredProperty).toBool())
        return;
    reply->setProperty(answeredProperty, true);
    const auto *httpReply = qobject_cast<HttpReply *>(reply);
    // The message is the URL, the status code and the reason phrase, with spaces between them. A
    // sender that is not an HttpReply gives an empty message.
    const QString message = httpReply ? QStringLiteral("%1 %2 %3")
                                            .arg(httpReply->url().toString())
                                            .arg(httpReply->statusCode())
                                            .arg(httpReply->reasonPhrase())
                                      : QString();
    emit error(trackOf(reply), message);
}

void AcoustIDQueue::parseAnswer(Track *track, const QByteArray &bytes)
{
    // The count lives on the track. With a maximum of 3, the first three empty answers requeue the
    // track and the fourth gives up. processed() is emitted in both cases.
    if (bytes.isEmpty()) {
        const QByteArray property = retryCountProperty();
        const int retries = track->property(property.constData()).toInt();
        if (retries < maxEmptyRetries) {
            track->setProperty(property.constData(), retries + 1);
            requeue(track);
        } else {
            qWarning() << "AcoustId empty response: giving up";
            track->setStatus(TrackStatus::CannotFix);
            track->setMessage(tr("AcoustId empty response"));
        }
        emit processed(track);
        return;
    }

    const bool clear = Options::clearComments();
    int fixCount = 0;
    // JSON that does not parse, or that has no "results" array, gives an empty list. The track
    // then ends as having no good matches.
    const QJsonArray results =
        QJsonDocument::fromJson(bytes).object().value(QLatin1String("results")).toArray();
    for (const QJsonValue &resultValue : results) {
        const QJsonObject result = resultValue.toObject();
        // A result without a score reads as 0 and is skipped.
        const double score = result.value(QLatin1String("score")).toDouble();
        if (score < minimumScore)
            continue;
        for (const QJsonValue &recordingValue :
             result.value(QLatin1String("recordings")).toArray()) {
            const QJsonObject recording = recordingValue.toObject();
            const QString recordingId = recording.value(QLatin1String("id")).toString();
            const QString title = recording.value(QLatin1String("title")).toString();
            QString recordingText;
            // Worked out once per recording; it is the fallback for the recording's release groups
            // and release tracks.
            const QVector<Artist *> recordingArtists = parseJsonArtists(
                run, recording.value(QLatin1String("artists")).toArray(), recordingText);

            for (const QJsonValue &groupValue :
                 recording.value(QLatin1String("releasegroups")).toArray()) {
                const QJsonObject group = groupValue.toObject();
                const QString groupId = group.value(QLatin1String("id")).toString();

                // Each release group of each recording that scores enough gives one fix. A result
                // with 2 recordings, each in 3 groups, adds 6 fixes.
                auto *fix = new Fix(track, clear);
                fix->setMatchScore(score);
                fix->setRecordingId(recordingId);
                fix->title = title;
                track->addFix(fix);
                ++fixCount;

                QString groupText;
                QVector<Artist *> groupArtists = parseJsonArtists(
                    run, group.value(QLatin1String("artists")).toArray(), groupText);
                if (groupArtists.isEmpty()) {
                    groupArtists = recordingArtists;
                    groupText = recordingText;
                }

                // The album is filled only the first time its group id is seen. Later answers keep
                // its title, type and artists but still add their track as a candidate.
                Album *album = run->findAlbum(groupId);
                if (!album) {
                    album = run->album(groupId);
                    album->setTitle(group.value(QLatin1String("title")).toString());
                    album->setArtists(groupArtists, groupText);
                    album->setType(group.value(QLatin1String("type")).toString());
                    album->setSecondaryTypes(
                        toStringList(group.value(QLatin1String("secondarytypes")).toArray()));
                }
                album->addCandidateTrack(track);
                fix->setAlbum(album);

                for (const QJsonValue &releaseValue :
                     group.value(QLatin1String("releases")).toArray()) {
                    const QJsonObject releaseObject = releaseValue.toObject();
                    Release *release = sharedRelease(run, releaseObject, album);
                    QVector<Artist *> trackArtists;
                    QString trackText;
                    for (const QJsonValue &mediumValue :
                         releaseObject.value(QLatin1String("mediums")).toArray()) {
                        const QJsonObject medium = mediumValue.toObject();
                        const QJsonArray tracks = medium.value(QLatin1String("tracks")).toArray();
                        // Each medium overwrites the format, including a medium with no tracks, so
                        // the release keeps the format of its last medium.
                        release->setFormat(medium.value(QLatin1String("format")).toString());
                        // A medium that does not say where the recording is
                        // gives no place on the release.
                        if (tracks.isEmpty())
                            continue;
                        // Only the first listed track of a medium is used; each medium that lists
                        // tracks adds one release track.
                        const QJsonObject first = tracks.first().toObject();
                        auto *releaseTrack = new ReleaseTrack;
                        releaseTrack->setRecordingId(recordingId);
                        releaseTrack->setDiskNumber(
                            medium.value(QLatin1String("position")).toInt());
                        releaseTrack->setId(first.value(QLatin1String("id")).toString());
                        releaseTrack->setTrackNumber(
                            first.value(QLatin1String("position")).toInt());
                        release->addReleaseTrack(releaseTrack);
                        trackText.clear();
                        trackArtists = parseJsonArtists(
                            run, first.value(QLatin1String("artists")).toArray(), trackText);
                    }
                    // The artists come from the last medium that lists tracks, then the
                    // recording's artists, then the group's artists.
                    if (trackArtists.isEmpty()) {
                        trackArtists = recordingArtists;
                        trackText = recordingText;
                    }
                    if (trackArtists.isEmpty()) {
                        trackArtists = groupArtists;
                        trackText = groupText;
                    }
                    // This runs once per release, so the fix ends with the artists of its group's
                    // last release. A group with no releases leaves the fix's artists unset.
                    fix->setArtists(trackArtists, trackText);
                }
            }
        }
    }

    if (fixCount == 0) {
        track->setStatus(TrackStatus::CannotFix);
        track->setMessage(tr("AcoustId has no good matches"));
    } else {
        track->setStatus(TrackStatus::ReadyToFix);
    }
    emit processed(track);
}

// Appends to text and does not clear it. Nameless entries are skipped. An artist is found or made
// by name in the run, and its id is overwritten by each entry that names it. [{name "A",
// joinphrase " & "}, {name "B"}] gives two artists and the text "A & B".
QVector<Artist *> AcoustIDQueue::parseJsonArtists(Run *run, const QJsonArray &array, QString &text)
{
    QVector<Artist *> artists;
    for (const QJsonValue &value : array) {
        const QJsonObject object = value.toObject();
        const QString name = object.value(QLatin1String("name")).toString();
        if (name.isEmpty())
            continue;
        Artist *artist = run->artistNamed(name);
        artist->setId(object.value(QLatin1String("id")).toString());
        artists.append(artist);
        text += name;
        const QString joinPhrase = object.value(QLatin1String("joinphrase")).toString();
        if (!joinPhrase.isEmpty())
            text += joinPhrase;
    }
    return artists;
}
