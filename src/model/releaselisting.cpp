/*
 * Turns the parsed listing into release tracks, one per listed track in medium order, with each
 * composer mapped to the run's shared artist by name.
 */
#include "model/releaselisting.h"

#include "model/artist.h"
#include "model/release.h"
#include "model/releasetrack.h"
#include "model/run.h"

void ReleaseListing::applyTo(Run *run, Release *release) const
{
    for (const Medium &medium : mediums) {
        for (const Track &track : medium.tracks) {
            auto *releaseTrack = new ReleaseTrack;
            releaseTrack->setId(track.id);
            releaseTrack->setTrackNumber(track.position);
            releaseTrack->setRecordingId(track.recordingId);
            releaseTrack->setDiskNumber(medium.position);
            for (const Composer &composer : track.composers) {
                // Called without an id, so any id the artist already has is kept; the check below
                // only fills an empty one.
                Artist *artist = run->artistNamed(composer.name);
                // The name key joins different people of one name; the id
                // lets the classical-composer rule tell them apart.
                if (artist->getId().isEmpty())
                    artist->setId(composer.id);
                releaseTrack->addComposer(artist);
                if (composer.sortName)
                    artist->setSortName(*composer.sortName);
            }
            release->addReleaseTrack(releaseTrack);
        }
    }
}
