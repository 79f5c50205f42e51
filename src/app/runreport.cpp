/*
 * Builds one JSON report of a run and renders that report as text. build sorts the run's tracks,
 * collects the distinct albums of their selected fixes in first-seen order and numbers them, then
 * writes each track with its album's number, its tags and its status, counting tracks per status
 * key, and lists the duplicate pairs. toText reads the report back: each album with the tracks
 * carrying its number, then the tracks without one, then the counts and the duplicates.
 * valueToJson and valueToText convert single tag values for the two outputs.
 */
#include "app/runreport.h"

#include "model/album.h"
#include "model/coverart.h"
#include "model/fix.h"
#include "model/release.h"
#include "model/run.h"
#include "model/tag.h"
#include "model/tagdefinition.h"
#include "model/track.h"
#include "model/trackstatus.h"
#include "scan/steps.h"

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("RunReport", text);
}

// A track's "album" is its album's position in the report's album array, or null when it has no
// selected fix or its album was not numbered; "tags" stays empty without a fix. An unknown status
// code leaves key and label empty, so such tracks are counted under an empty key.
QJsonObject trackObject(Run *run, Track *track, const QHash<Album *, int> &albumIndex)
{
    const TrackStatus *status = TrackStatus::forCode(track->getStatus());
    QJsonObject object{{QStringLiteral("path"), track->getPath()},
                       {QStringLiteral("relativePath"), run->relativePath(track->getPath())},
                       {QStringLiteral("status"), status ? status->key : QString()},
                       {QStringLiteral("statusLabel"), status ? status->label : QString()},
                       {QStringLiteral("message"), track->getMessage()}};
    Fix *fix = track->getSelectedFix();
    QJsonArray tags;
    if (fix) {
        Album *album = fix->getAlbum();
        // build numbers only non-null albums, so a fix without an album also gets null here.
        object.insert(QStringLiteral("album"),
                      albumIndex.contains(album) ? QJsonValue(albumIndex.value(album))
                                                 : QJsonValue());
        object.insert(QStringLiteral("recordingId"), fix->getRecordingId());
        for (Tag *tag : fix->getTags()) {
            const TagDefinition *definition = tag->getDefinition();
            // Every tag of the fix is listed with both values; "changed" is what toText uses to
            // print only the modified ones.
            tags.append(QJsonObject{
                {QStringLiteral("name"), definition->getName()},
                {QStringLiteral("label"), definition->getLabel()},
                {QStringLiteral("old"), RunReport::valueToJson(definition, tag->getOldValue())},
                {QStringLiteral("new"), RunReport::valueToJson(definition, tag->getValue())},
                {QStringLiteral("changed"), tag->isModified()}});
        }
    } else {
        object.insert(QStringLiteral("album"), QJsonValue());
    }
    object.insert(QStringLiteral("tags"), tags);
    return object;
}

// "release" is null when none is chosen; toText turns that null into an empty object and prints
// "No release chosen".
QJsonObject albumObject(Album *album)
{
    QJsonObject object{{QStringLiteral("title"), album->getTitle()},
                       {QStringLiteral("artist"), album->getArtistString()},
                       {QStringLiteral("year"), album->getYear()}};
    if (Release *release = album->getSelectedRelease()) {
        object.insert(QStringLiteral("release"),
                      QJsonObject{{QStringLiteral("id"), release->getId()},
                                  {QStringLiteral("year"), release->getYear()},
                                  {QStringLiteral("country"), release->getCountry()},
                                  {QStringLiteral("format"), release->getFormat()}});
    } else {
        object.insert(QStringLiteral("release"), QJsonValue());
    }
    const TrackStatus *status = TrackStatus::forCode(album->getStatus());
    object.insert(QStringLiteral("status"), status ? status->key : QString());
    return object;
}

// Pads but never cuts: "Fixed" at width 7 becomes "Fixed  ", and a longer text keeps its full
// length.
QString padded(const QString &text, int width)
{
    return text.leftJustified(width, QLatin1Char(' '));
}

} // namespace

QJsonValue RunReport::valueToJson(const TagDefinition *definition, const QVariant &value)
{
    // An identifier counts even when empty (a fix clears it), but shows as
    // absent like any other empty text.
    if (!definition || definition->isNull(value) ||
        (definition->type() == TagDefinition::StringType && value.toString().isEmpty()))
        return QJsonValue();
    // Null and empty-text values have returned above, so each case here sees a present value; text
    // falls through to the conversion below the switch.
    switch (definition->type()) {
    case TagDefinition::ImageType: {
        const CoverArt cover = CoverArt::fromVariant(value);
        if (cover.isNull())
            return QJsonValue();
        return QJsonObject{{QStringLiteral("width"), cover.getWidth()},
                           {QStringLiteral("height"), cover.getHeight()},
                           {QStringLiteral("bytes"), cover.getByteSize()},
                           {QStringLiteral("mimeType"), cover.getMimeType()}};
    }
    case TagDefinition::IntType:
        return value.toInt();
    case TagDefinition::BoolType:
        return value.toBool();
    case TagDefinition::StringType:
        break;
    }
    return value.toString();
}

// The reverse of valueToJson for a person: null reads as "(none)", numbers as whole numbers, and
// any object is read as a cover description.
QString RunReport::valueToText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return tr("(none)");
    case QJsonValue::Bool:
        return value.toBool() ? tr("yes") : tr("no");
    case QJsonValue::Double:
        return QString::number(value.toInt());
    case QJsonValue::Object: {
        const QJsonObject cover = value.toObject();
        return tr("cover %1\u00d7%2, %3 KB")
            .arg(cover.value(QStringLiteral("width")).toInt())
            .arg(cover.value(QStringLiteral("height")).toInt())
            .arg((cover.value(QStringLiteral("bytes")).toInt() + 1023) / 1024);
    }
    default:
        break;
    }
    // Quoted so that leading or trailing spaces, a common fault, show.
    return QLatin1Char('"') + value.toString() + QLatin1Char('"');
}

QJsonObject RunReport::build(Run *run, const Steps &steps)
{
    QVector<Track *> tracks = run->getTracks();
    Run::sortTracks(tracks);

    QVector<Album *> albums;
    // Albums are numbered in the order their first track appears in the sorted list, so the album
    // order follows the track order.
    for (Track *track : qAsConst(tracks)) {
        Fix *fix = track->getSelectedFix();
        Album *album = fix ? fix->getAlbum() : nullptr;
        if (album && !albums.contains(album))
            albums.append(album);
    }
    QHash<Album *, int> albumIndex;
    QJsonArray albumArray;
    for (Album *album : qAsConst(albums)) {
        // The position is taken before appending, so the first album is 0, the next 1, and so on,
        // matching its index in albumArray.
        albumIndex.insert(album, albumArray.size());
        albumArray.append(albumObject(album));
    }

    QJsonArray trackArray;
    QJsonObject counts;
    for (Track *track : qAsConst(tracks)) {
        const QJsonObject object = trackObject(run, track, albumIndex);
        const QString key = object.value(QStringLiteral("status")).toString();
        // A missing key reads as 0, so a status met three times ends at 3.
        counts.insert(key, counts.value(key).toInt() + 1);
        trackArray.append(object);
    }

    QJsonArray duplicates;
    const QHash<Track *, Track *> pairs = run->getDuplicates();
    // Pairs with a null side are skipped; QHash iteration order is unspecified, so the duplicates'
    // order may differ between reports.
    for (auto it = pairs.cbegin(); it != pairs.cend(); ++it) {
        if (!it.key() || !it.value())
            continue;
        duplicates.append(QJsonObject{{QStringLiteral("path"), it.key()->getPath()},
                                      {QStringLiteral("duplicateOf"), it.value()->getPath()}});
    }

    // A file list, when given, names the location; otherwise the library or the music folder does.
    QString location = run->getFileListPath();
    if (location.isEmpty())
        location = run->isITunesLibrary() ? QStringLiteral("Apple Music") : run->getMusicLocation();
    return QJsonObject{{QStringLiteral("location"), location},
                       {QStringLiteral("step"), steps.getCurrent()},
                       {QStringLiteral("steps"), steps.getTotal()},
                       {QStringLiteral("albums"), albumArray},
                       {QStringLiteral("tracks"), trackArray},
                       {QStringLiteral("counts"), counts},
                       {QStringLiteral("duplicates"), duplicates}};
}

QString RunReport::toText(const QJsonObject &report)
{
    const QJsonArray albums = report.value(QStringLiteral("albums")).toArray();
    const QJsonArray tracks = report.value(QStringLiteral("tracks")).toArray();
    QString text;

    // The widest status label sets the columns: track lines put the path after two spaces and the
    // label padded to width + 2, so with a widest label of 9 every path starts at column 13, and
    // message and tag lines are indented by width + 4 to line up beneath it.
    int statusWidth = 0;
    for (const QJsonValue &track : tracks)
        statusWidth = qMax(statusWidth,
                           track.toObject().value(QStringLiteral("statusLabel")).toString().size());

    auto writeTrack = [&](const QJsonObject &track) {
        text += QStringLiteral("  ") +
                padded(track.value(QStringLiteral("statusLabel")).toString(), statusWidth + 2) +
                track.value(QStringLiteral("relativePath")).toString() + QLatin1Char('\n');
        const QString message = track.value(QStringLiteral("message")).toString();
        if (!message.isEmpty())
            text += QString(statusWidth + 4, QLatin1Char(' ')) + message + QLatin1Char('\n');
        for (const QJsonValue &value : track.value(QStringLiteral("tags")).toArray()) {
            const QJsonObject tag = value.toObject();
            // Unchanged tags stay in the JSON but are left out of the text.
            if (!tag.value(QStringLiteral("changed")).toBool())
                continue;
            text += QString(statusWidth + 4, QLatin1Char(' ')) +
                    tag.value(QStringLiteral("label")).toString() + QStringLiteral(": ") +
                    valueToText(tag.value(QStringLiteral("old"))) + QStringLiteral(" \u2192 ") +
                    valueToText(tag.value(QStringLiteral("new"))) + QLatin1Char('\n');
        }
    };

    // Each album scans every track for its own number, so tracks print grouped under their album
    // in the sorted order.
    for (int i = 0; i < albums.size(); ++i) {
        const QJsonObject album = albums.at(i).toObject();
        text += tr("Album: %1 \u2014 %2")
                    .arg(album.value(QStringLiteral("title")).toString(),
                         album.value(QStringLiteral("artist")).toString()) +
                QLatin1Char('\n');
        const QJsonObject release = album.value(QStringLiteral("release")).toObject();
        if (release.isEmpty()) {
            text += tr("  No release chosen") + QLatin1Char('\n');
        } else {
            QStringList details;
            for (const QString &key :
                 {QStringLiteral("year"), QStringLiteral("country"), QStringLiteral("format")}) {
                const QJsonValue value = release.value(key);
                const QString detail =
                    value.isDouble() ? QString::number(value.toInt()) : value.toString();
                if (!detail.isEmpty() && detail != QLatin1String("0"))
                    details << detail;
            }
            text += tr("  Release: %1").arg(release.value(QStringLiteral("id")).toString()) +
                    (details.isEmpty() ? QString()
                                       : QStringLiteral(" (") + details.join(QStringLiteral(", ")) +
                                             QLatin1Char(')')) +
                    QLatin1Char('\n');
        }
        for (const QJsonValue &value : tracks) {
            const QJsonObject track = value.toObject();
            const QJsonValue index = track.value(QStringLiteral("album"));
            // A null album reads as not a double, so only numbered tracks match; the rest are
            // printed in the section below.
            if (index.isDouble() && index.toInt() == i)
                writeTrack(track);
        }
        text += QLatin1Char('\n');
    }

    bool headed = false;
    for (const QJsonValue &value : tracks) {
        const QJsonObject track = value.toObject();
        if (track.value(QStringLiteral("album")).isDouble())
            continue;
        // The heading is written only once at least one track without an album is found, and the
        // blank line after the section only then too.
        if (!headed) {
            text += tr("Tracks without an album:") + QLatin1Char('\n');
            headed = true;
        }
        writeTrack(track);
    }
    if (headed)
        text += QLatin1Char('\n');

    QStringList counts;
    const QJsonObject countObject = report.value(QStringLiteral("counts")).toObject();
    // Counts follow TrackStatus::map()'s order, and only statuses found there with a count above
    // zero are shown; the track total above still includes every track, so an empty-key count
    // shows up only in the total.
    for (const TrackStatus *status : TrackStatus::map()) {
        const int count = countObject.value(status->key).toInt();
        if (count > 0)
            counts << QStringLiteral("%1 %2").arg(status->label).arg(count);
    }
    text += tr("Tracks: %1").arg(tracks.size());
    if (!counts.isEmpty())
        text += QStringLiteral(" (") + counts.join(QStringLiteral(", ")) + QLatin1Char(')');
    text += QLatin1Char('\n');

    const QJsonArray duplicates = report.value(QStringLiteral("duplicates")).toArray();
    // The duplicate count is always printed, even at 0.
    text += tr("Duplicates: %1").arg(duplicates.size()) + QLatin1Char('\n');
    for (const QJsonValue &value : duplicates) {
        const QJsonObject duplicate = value.toObject();
        text += tr("  %1 duplicates %2")
                    .arg(duplicate.value(QStringLiteral("path")).toString(),
                         duplicate.value(QStringLiteral("duplicateOf")).toString()) +
                QLatin1Char('\n');
    }
    return text;
}
