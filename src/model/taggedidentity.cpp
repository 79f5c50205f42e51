/*
 * Builds recording matches from a file's own tags when they already carry MusicBrainz recording
 * and release identifiers, so the file can be treated like a match found by a lookup. matches
 * nests one recording, release group, release, medium and track, each filled from the tagged
 * values, while untagged files give empty matches. Identifiers are lower-cased, and the optional
 * ones are set only when they pass isIdentifier.
 */
#include "model/taggedidentity.h"

#include "model/identifiertagdefinition.h"
#include "model/tags.h"

namespace {

// The credit of the names the tags give; the identifier goes with it only
// when it is the one artist the tags name.
QVector<RecordingMatches::ArtistCredit> credits(const QString &name, const QString &ids)
{
    // No artist name means no credit at all.
    if (name.isEmpty())
        return {};
    const QString id = IdentifierTagDefinition::identifiersIn(ids);
    const bool single = IdentifierTagDefinition::isIdentifier(id);
    return {{single ? id : QString(), name, QString()}};
}

} // namespace

bool TaggedIdentity::isIdentified(const Tags *tags)
{
    return tags && IdentifierTagDefinition::isIdentifier(tags->getRecordingMbid()) &&
           IdentifierTagDefinition::isIdentifier(tags->getReleaseMbid());
}

RecordingMatches TaggedIdentity::matches(const Tags *tags)
{
    RecordingMatches matches;
    // Without both a recording and a release identifier, the result holds no recordings.
    if (!isIdentified(tags))
        return matches;

    RecordingMatches::MediumTrack track;
    if (IdentifierTagDefinition::isIdentifier(tags->getReleaseTrackMbid()))
        track.id = tags->getReleaseTrackMbid().toLower();
    track.position = tags->trackNumber;
    track.artists = credits(tags->getArtistString(), tags->getArtistMbids());
    RecordingMatches::Medium medium;
    // A missing disk number of 0 becomes medium 1, and the disk count below is likewise raised to
    // at least 1.
    medium.position = qMax(1, tags->diskNumber);
    medium.track = track;

    RecordingMatches::Release release;
    // MusicBrainz answers in lower case, and the releases' tracks are found by
    // the recording's id as it answers.
    release.id = tags->getReleaseMbid().toLower();
    release.trackCount = tags->getTrackCount();
    release.mediumCount = qMax(1, tags->getDiskCount());
    release.year = tags->getYear();
    release.mediums = {medium};

    RecordingMatches::ReleaseGroup group;
    if (IdentifierTagDefinition::isIdentifier(tags->getReleaseGroupMbid()))
        group.id = tags->getReleaseGroupMbid().toLower();
    group.title = tags->getAlbumString();
    group.artists = credits(tags->getAlbumArtist(), tags->getAlbumArtistMbids());
    group.releases = {release};

    RecordingMatches::Recording recording;
    // The identity read from the tags gets the full score.
    recording.score = 1.0;
    recording.id = tags->getRecordingMbid().toLower();
    recording.title = tags->title;
    // The recording is credited the same way as its track.
    recording.artists = track.artists;
    recording.releaseGroups = {group};
    if (IdentifierTagDefinition::isIdentifier(tags->getAcoustIdTrackId()))
        recording.acoustIdTrack = tags->getAcoustIdTrackId().toLower();
    matches.recordings = {recording};
    return matches;
}
