/*
 * Turns the JSON body of an AcoustID lookup into RecordingMatches and other plain values, sharing
 * no state between calls. parse walks "results", drops those scoring below
 * AcoustIDQueue::minimumScore, and descends from recordings to release groups, releases and
 * mediums, with one helper per level. split cuts a batch answer into per-fingerprint bodies
 * rebuilt in the single-lookup shape, so parse reads each of them unchanged. errorCode pulls the
 * service's own code out of an error answer. The helpers rely on QJsonValue's defaults, so a
 * missing or wrongly typed key reads as empty text, 0 or an empty array rather than failing.
 */
#include "services/acoustid/acoustidanswer.h"

#include "services/acoustid/acoustidqueue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

// An absent key or a non-array value gives an empty array, so the loops fed by it simply do
// nothing.
QJsonArray arrayOf(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toArray();
}

QString textOf(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toString();
}

int numberOf(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toInt();
}

// Empty strings are dropped, and so are non-string entries, since toString turns them into empty
// text: ["Live", 3, ""] gives just "Live".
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

QVector<RecordingMatches::ArtistCredit> parseArtists(const QJsonArray &array)
{
    QVector<RecordingMatches::ArtistCredit> credits;
    for (const QJsonValue &value : array) {
        const QJsonObject object = value.toObject();
        credits.append(
            {textOf(object, "id"), textOf(object, "name"), textOf(object, "joinphrase")});
    }
    return credits;
}

RecordingMatches::Medium parseMedium(const QJsonObject &object)
{
    RecordingMatches::Medium medium;
    medium.position = numberOf(object, "position");
    medium.format = textOf(object, "format");
    const QJsonArray tracks = arrayOf(object, "tracks");
    // Only the first entry of "tracks" is read. A medium without tracks keeps track at its
    // default.
    if (!tracks.isEmpty()) {
        const QJsonObject first = tracks.first().toObject();
        medium.track = RecordingMatches::MediumTrack{textOf(first, "id"),
                                                     numberOf(first, "position"),
                                                     parseArtists(arrayOf(first, "artists"))};
    }
    return medium;
}

RecordingMatches::Release parseRelease(const QJsonObject &object)
{
    RecordingMatches::Release release;
    release.id = textOf(object, "id");
    release.trackCount = numberOf(object, "track_count");
    release.mediumCount = numberOf(object, "medium_count");
    release.country = textOf(object, "country");
    // A missing "date" gives an empty object, so year, month and day all read 0.
    const QJsonObject date = object.value(QLatin1String("date")).toObject();
    release.year = numberOf(date, "year");
    release.month = numberOf(date, "month");
    release.day = numberOf(date, "day");
    for (const QJsonValue &value : arrayOf(object, "mediums"))
        release.mediums.append(parseMedium(value.toObject()));
    return release;
}

RecordingMatches::ReleaseGroup parseReleaseGroup(const QJsonObject &object)
{
    RecordingMatches::ReleaseGroup group;
    group.id = textOf(object, "id");
    group.title = textOf(object, "title");
    group.type = textOf(object, "type");
    group.secondaryTypes = toStringList(arrayOf(object, "secondarytypes"));
    group.artists = parseArtists(arrayOf(object, "artists"));
    for (const QJsonValue &value : arrayOf(object, "releases"))
        group.releases.append(parseRelease(value.toObject()));
    return group;
}

// Recordings of every result end up in one flat list, so each one carries the score and AcoustID
// track id of the result it came under.
RecordingMatches::Recording
parseRecording(const QJsonObject &object, double score, const QString &acoustIdTrack)
{
    RecordingMatches::Recording recording;
    recording.score = score;
    recording.acoustIdTrack = acoustIdTrack;
    recording.id = textOf(object, "id");
    recording.title = textOf(object, "title");
    recording.artists = parseArtists(arrayOf(object, "artists"));
    for (const QJsonValue &value : arrayOf(object, "releasegroups"))
        recording.releaseGroups.append(parseReleaseGroup(value.toObject()));
    return recording;
}

} // namespace

RecordingMatches AcoustIDAnswer::parse(const QByteArray &bytes)
{
    RecordingMatches matches;
    // Bytes that are not JSON give a null document whose object() is empty, so the matches come
    // back empty.
    const QJsonArray results = arrayOf(QJsonDocument::fromJson(bytes).object(), "results");
    for (const QJsonValue &resultValue : results) {
        const QJsonObject result = resultValue.toObject();
        const double score = result.value(QLatin1String("score")).toDouble();
        // The comparison is strict: a result exactly at the minimum is kept. A result without
        // "score" reads as 0.
        if (score < AcoustIDQueue::minimumScore)
            continue;
        for (const QJsonValue &value : arrayOf(result, "recordings"))
            matches.recordings.append(
                parseRecording(value.toObject(), score, textOf(result, "id")));
    }
    return matches;
}

QVector<QByteArray> AcoustIDAnswer::split(const QByteArray &bytes, int count)
{
    const QJsonObject answer = QJsonDocument::fromJson(bytes).object();
    const QJsonValue fingerprints = answer.value(QLatin1String("fingerprints"));
    // This case returns an empty vector, not one of count entries, so a body that is no batch
    // answer can be told apart from one whose fingerprints were all left out.
    if (textOf(answer, "status") != QLatin1String("ok") || !fingerprints.isArray())
        return {};
    // Every slot starts as a null array. An index the answer never mentions stays null; with count
    // 3 and indices 0 and 2, parts[1] is null.
    QVector<QByteArray> parts(count);
    for (const QJsonValue &value : fingerprints.toArray()) {
        const QJsonObject entry = value.toObject();
        // The default of -1 makes an entry without "index" get skipped rather than land in slot 0.
        const int index = entry.value(QLatin1String("index")).toInt(-1);
        if (index < 0 || index >= count)
            continue;
        // A later entry with the same index overwrites an earlier one.
        const QJsonObject part{{QStringLiteral("status"), QStringLiteral("ok")},
                               {QStringLiteral("results"), arrayOf(entry, "results")}};
        parts[index] = QJsonDocument(part).toJson(QJsonDocument::Compact);
    }
    return parts;
}

int AcoustIDAnswer::errorCode(const QByteArray &bytes)
{
    const QJsonObject answer = QJsonDocument::fromJson(bytes).object();
    // Any other status gives 0, and so does a body that is not JSON. An error without a code gives
    // -1, so only 0 means no error.
    if (textOf(answer, "status") != QLatin1String("error"))
        return 0;
    return answer.value(QLatin1String("error")).toObject().value(QLatin1String("code")).toInt(-1);
}
