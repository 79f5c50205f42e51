/*
 * Builds the objects that model tests start from: a Track carrying a fresh Tags filled from a
 * TrackTags, a Fix attached to a track and an album, an album taken from a Run, and a Release
 * whose release tracks are spread over its media with ids from recordingId. The builders hand back
 * raw pointers and keep nothing themselves.
 */
#include "support/modelbuilder.h"

#include "model/album.h"
#include "model/artist.h"
#include "model/fix.h"
#include "model/release.h"
#include "model/releasetrack.h"
#include "model/run.h"
#include "model/tagdefinition.h"
#include "model/tags.h"
#include "model/track.h"

namespace ModelBuilder {

Track *makeTrack(const QString &path, TrackStatus::Code status, const TrackTags &values)
{
    auto *track = new Track;
    auto *tags = new Tags;
    tags->path = path;
    tags->title = values.title;
    tags->albumString = values.album;
    tags->artistString = values.artist;
    tags->trackNumber = values.trackNumber;
    tags->year = values.year;
    tags->comment = values.comment;
    track->setTags(tags);
    track->setStatus(status);
    return track;
}

Fix *addFix(Track *track, Album *album, int trackNumber, int diskNumber, bool select)
{
    auto *fix = new Fix(track);
    fix->setAlbum(album);
    fix->trackNumber = trackNumber;
    fix->diskNumber = diskNumber;
    // The fix joins the track's fixes before any selection, so a selected fix is always one the
    // track holds.
    track->addFix(fix);
    if (select)
        track->setSelectedFix(fix);
    return fix;
}

Album *makeAlbum(Run *run, const QString &id, const QString &title, const QString &artist)
{
    Album *album = run->album(id);
    album->setTitle(title);
    // An empty artist leaves the album's artist untouched rather than naming one.
    if (!artist.isEmpty())
        album->setArtist(run->artistNamed(artist));
    return album;
}

QString recordingId(const QString &releaseId, int diskNumber, int trackNumber)
{
    // For release "rel", disk 2 and track 3 this gives "rel-r2-3".
    return QStringLiteral("%1-r%2-%3").arg(releaseId).arg(diskNumber).arg(trackNumber);
}

Release *makeRelease(const QString &id,
                     int trackCount,
                     int mediumCount,
                     int year,
                     const QString &format,
                     const QString &country)
{
    auto *release = new Release;
    release->setId(id);
    release->setTrackCount(trackCount);
    release->setMediumCount(mediumCount);
    release->setYear(year);
    release->setFormat(format);
    release->setCountry(country);
    // Tracks per disk round up: 5 tracks on 2 media gives 3 per disk, and the inner bound stops
    // disk 2 after 2 tracks; no media gives no release tracks at all.
    const int perDisk = mediumCount > 0 ? (trackCount + mediumCount - 1) / mediumCount : 0;
    for (int disk = 1; disk <= mediumCount; ++disk) {
        for (int number = 1; number <= perDisk && (disk - 1) * perDisk + number <= trackCount;
             ++number) {
            auto *releaseTrack = new ReleaseTrack;
            releaseTrack->setDiskNumber(disk);
            releaseTrack->setTrackNumber(number);
            releaseTrack->setRecordingId(recordingId(id, disk, number));
            release->addReleaseTrack(releaseTrack);
        }
    }
    return release;
}

const TagDefinition *definition(const QString &name)
{
    for (const TagDefinition *d : Fix::allPropertyDefinitions()) {
        if (d->getName() == name)
            return d;
    }
    return nullptr;
}

QImage filledImage(int width, QRgb color)
{
    // The height is fixed at 40; only the width and the colour vary.
    QImage image(width, 40, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

} // namespace ModelBuilder
