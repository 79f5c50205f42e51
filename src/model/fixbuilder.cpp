/*
 * Builds a track's candidate fixes from a fingerprint answer: addFixes walks the recordings, and
 * addRecording makes one Fix per release group and registers it on the track. Albums, releases and
 * artists are asked of the run before anything is made, so mentions from many tracks meet on the
 * same objects. An album keeps what its first mention gave, while a release takes the details of
 * each later mention. Each release gets a ReleaseTrack for every medium that places the recording,
 * and the fix's artists come from the track's credit, else the recording's, else the group's.
 */
#include "model/fixbuilder.h"

#include "model/album.h"
#include "model/artist.h"
#include "model/fix.h"
#include "model/release.h"
#include "model/releasetrack.h"
#include "model/run.h"
#include "model/track.h"

FixBuilder::FixBuilder(Run *run, bool clearComments)
    : run(run)
    , clearComments(clearComments)
{
}

int FixBuilder::addFixes(Track *track, const RecordingMatches &matches) const
{
    // Counts fixes across all recordings; addRecording raises it once per release group, so
    // recordings with 3 and 1 groups give 4.
    int fixCount = 0;
    for (const RecordingMatches::Recording &recording : matches.recordings)
        addRecording(track, recording, fixCount);
    return fixCount;
}

void FixBuilder::addRecording(Track *track,
                              const RecordingMatches::Recording &recording,
                              int &fixCount) const
{
    QString recordingText;
    // Worked out once per recording, as the fallback for every group and release below.
    const QVector<Artist *> recordingArtists = artists(recording.artists, recordingText);

    for (const RecordingMatches::ReleaseGroup &group : recording.releaseGroups) {
        // One fix per release group; a recording with no release groups adds nothing.
        auto *fix = new Fix(track, clearComments);
        fix->setMatchScore(recording.score);
        fix->setRecordingId(recording.id);
        fix->setAcoustIdTrack(recording.acoustIdTrack);
        fix->setIdentifiersProposed(run->areIdentifiersWritten());
        fix->title = recording.title;
        // The fix is on the track before its album and artists are set; the setters below change
        // that same object.
        track->addFix(fix);
        ++fixCount;

        QString groupText;
        QVector<Artist *> groupArtists = artists(group.artists, groupText);
        // A group that names no artists takes the recording's, with its text, so its album is
        // never made without artists when the recording has some.
        if (groupArtists.isEmpty()) {
            groupArtists = recordingArtists;
            groupText = recordingText;
        }

        Album *groupAlbum = album(group, groupArtists, groupText);
        // The track is offered to the album as a candidate, whether the album was just made or
        // already existed.
        groupAlbum->addCandidateTrack(track);
        fix->setAlbum(groupAlbum);

        // setArtists runs once per release on the same fix, so the group's last release decides
        // its artists; a group with no releases sets none.
        for (const RecordingMatches::Release &releaseValue : group.releases) {
            Release *shared = release(releaseValue, groupAlbum);
            QVector<Artist *> trackArtists;
            QString trackText;
            for (const RecordingMatches::Medium &medium : releaseValue.mediums) {
                // Set for every medium, so the release keeps the format of its last medium, even
                // one that does not place the recording.
                shared->setFormat(medium.format);
                // A medium that does not say where the recording is gives no
                // place on the release.
                if (!medium.track)
                    continue;
                // The shared release takes ownership; a second medium placing the same recording
                // replaces the first in its lookup.
                auto *releaseTrack = new ReleaseTrack;
                releaseTrack->setRecordingId(recording.id);
                releaseTrack->setDiskNumber(medium.position);
                releaseTrack->setId(medium.track->id);
                releaseTrack->setTrackNumber(medium.track->position);
                shared->addReleaseTrack(releaseTrack);
                // The last medium that places the recording names its artists.
                trackText.clear();
                // Replaced for each placing medium; a track credit with no named artists leaves
                // this empty, which the fallbacks below catch.
                trackArtists = artists(medium.track->artists, trackText);
            }
            if (trackArtists.isEmpty()) {
                trackArtists = recordingArtists;
                trackText = recordingText;
            }
            // Only reached when the recording names no artists either; groupArtists may already be
            // the recording's, from the fallback above.
            if (trackArtists.isEmpty()) {
                trackArtists = groupArtists;
                trackText = groupText;
            }
            fix->setArtists(trackArtists, trackText);
        }
    }
}

Album *FixBuilder::album(const RecordingMatches::ReleaseGroup &group,
                         const QVector<Artist *> &artists,
                         const QString &text) const
{
    // A file that names its release but not the release's group is kept on
    // an album of that release, not on one of every such file.
    const QString key =
        group.id.isEmpty() && !group.releases.isEmpty() ? group.releases.first().id : group.id;
    // An existing album is returned untouched, so title, artists and types of later mentions are
    // ignored.
    Album *album = run->findAlbum(key);
    if (album)
        return album;
    album = run->album(key);
    // In the release-keyed case the group id stored here stays empty.
    album->setReleaseGroupId(group.id);
    album->setTitle(group.title);
    album->setArtists(artists, text);
    album->setType(group.type);
    album->setSecondaryTypes(group.secondaryTypes);
    return album;
}

Release *FixBuilder::release(const RecordingMatches::Release &value, Album *album) const
{
    auto *made = new Release;
    made->setId(value.id);
    // The run answers with its instance for the identifier, which can be an object other than the
    // one just made.
    Release *release = run->sharedRelease(made);
    // The release moves to the album of the latest mention.
    release->setAlbum(album);
    album->addRelease(release);
    // The latest mention of a release wins.
    release->setTrackCount(value.trackCount);
    release->setMediumCount(value.mediumCount);
    release->setCountry(value.country);
    release->setYear(value.year);
    release->setMonth(value.month);
    release->setDay(value.day);
    return release;
}

QVector<Artist *> FixBuilder::artists(const QVector<RecordingMatches::ArtistCredit> &credits,
                                      QString &text) const
{
    QVector<Artist *> artists;
    // Example: "A" with join " & ", then "B" with join "" give "A & B". The text is appended to,
    // never cleared, so callers start from an empty string.
    for (const RecordingMatches::ArtistCredit &credit : credits) {
        // A nameless credit drops its join phrase too.
        if (credit.name.isEmpty())
            continue;
        Artist *artist = run->artistNamed(credit.name, credit.id);
        artists.append(artist);
        text += credit.name;
        text += credit.joinPhrase;
    }
    return artists;
}
