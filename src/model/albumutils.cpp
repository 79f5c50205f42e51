#include "model/albumutils.h"

#include "model/album.h"
#include "model/fix.h"
#include "model/release.h"
#include "model/releasetrack.h"
#include "model/tag.h"
#include "model/tagdefinition.h"
#include "model/tags.h"
#include "model/track.h"

#include <QSet>
#include <QVector>

#include <algorithm>

namespace {

// The fix of the track for the album whose recording has its place on the
// album's release, and that place is free (or the track's own already).
Fix *placedFix(Track *track, Album *album)
{
    const Release *release = album->getSelectedRelease();
    if (!release)
        return nullptr;
    Fix *selected = track->getSelectedFix();
    for (Fix *fix : track->getFixes()) {
        if (fix->getAlbum() != album)
            continue;
        const ReleaseTrack *releaseTrack = release->getReleaseTrack(fix->getRecordingId());
        if (!releaseTrack)
            continue;
        // Each place the album still lacks is free; the track's own place
        // counts as free to it, so picking its own album moves nothing.
        const bool ownPlace = selected && selected->getAlbum() == album &&
                              selected->trackNumber == releaseTrack->getTrackNumber() &&
                              selected->diskNumber == releaseTrack->getDiskNumber();
        if (ownPlace ||
            album->needsTrack(releaseTrack->getTrackNumber(), releaseTrack->getDiskNumber()))
            return fix;
    }
    return nullptr;
}

Fix *copyFor(Track *track, const Fix *from, Album *album)
{
    auto *fix = new Fix(track, from && from->clearsComment());
    fix->setAlbum(album);
    if (from) {
        fix->setArtists(from->getArtists(), from->getArtistCredit());
        fix->setComposer(from->getComposerArtist());
        fix->setRecordingId(from->getRecordingId());
        fix->setAcoustIdTrack(from->getAcoustIdTrack());
        fix->setIdentifiersProposed(from->areIdentifiersProposed());
        fix->setMatchScore(from->getMatchScore());
        fix->setScore(from->getScore());
        fix->title = from->title;
        fix->lyrics = from->lyrics;
        fix->comment = from->comment;
        fix->trackNumber = from->trackNumber;
        fix->diskNumber = from->diskNumber;
    }
    track->addFix(fix);
    return fix;
}

// The user's edits go with the track, except the album title and the
// numbers: the album picked is the user's word on those.
void carryCustomValues(Fix *from, Fix *to)
{
    if (!from || from == to || !from->hasTagsInitialized())
        return;
    for (Tag *tag : from->getTags()) {
        const QString &name = tag->getDefinition()->getName();
        if (!tag->hasCustomValue() || name == QLatin1String(Tags::ALBUM_STRING) ||
            name == QLatin1String(Tags::TRACK_NUMBER) || name == QLatin1String(Tags::DISK_NUMBER))
            continue;
        Tag *target = to->getTag(name);
        if (target && !target->hasCustomValue())
            target->setCustomValue(tag->getCustomValue());
    }
}

} // namespace

Fix *AlbumUtils::moveTrack(Track *track, Album *album)
{
    if (!track || !album)
        return track ? track->getSelectedFix() : nullptr;
    if (track->getStatus() == TrackStatus::CannotFix) {
        // Placed by the user: what the lookups could not say no longer holds.
        track->setMessage(QString());
        track->setReason(QString());
        track->setStatus(TrackStatus::ReadyToFix);
    }

    Fix *current = track->getSelectedFix();
    Album *old = current ? current->getAlbum() : nullptr;
    Fix *target = placedFix(track, album);
    if (!target) {
        if (current && old == album)
            target = current;
        else {
            for (Fix *fix : track->getFixes()) {
                if (fix->getAlbum() == album) {
                    target = fix;
                    break;
                }
            }
        }
    }
    if (!target)
        target = copyFor(track, current, album);

    if (target != current) {
        carryCustomValues(current, target);
        // Takes the track off the old album's list and onto the new one's.
        track->setSelectedFix(target);
    }
    target->applyRelease();
    const Release *release = album->getSelectedRelease();
    const bool onRelease = release && release->getReleaseTrack(target->getRecordingId());
    // Numbers brought from another album mean nothing on this one; a fix
    // from the file keeps the file's, as it keeps everything else.
    if (old != album && !onRelease && !target->isFromFile()) {
        const QPair<int, int> place = firstFreePlace(album, track, target->diskNumber);
        target->diskNumber = place.first;
        target->trackNumber = place.second;
    }
    if (Tag *albumTag = target->getTag(QLatin1String(Tags::ALBUM_STRING));
        albumTag && albumTag->hasCustomValue())
        albumTag->clearCustomValue();
    // Album-level values and numbers may all read differently now.
    for (Tag *tag : target->getTags())
        tag->resetStatus();
    track->updateTrackStatus();

    if (old && old != album)
        old->sortAssignedTracks();
    album->sortAssignedTracks();
    return target;
}

QPair<int, int> AlbumUtils::firstFreePlace(Album *album, const Track *track, int disk)
{
    const QSet<QPair<int, int>> taken = album->getTakenPlaces(track);
    if (const Release *release = album->getSelectedRelease()) {
        QVector<QPair<int, int>> places;
        for (const ReleaseTrack *releaseTrack : release->getReleaseTracks()) {
            if (releaseTrack->getDiskNumber() > 0 && releaseTrack->getTrackNumber() > 0)
                places.append({releaseTrack->getDiskNumber(), releaseTrack->getTrackNumber()});
        }
        std::sort(places.begin(), places.end());
        for (const QPair<int, int> &place : qAsConst(places)) {
            if (!taken.contains(place))
                return place;
        }
    }
    const int onDisk = disk > 0 ? disk : 1;
    int number = 1;
    while (taken.contains({onDisk, number}))
        ++number;
    return {onDisk, number};
}
