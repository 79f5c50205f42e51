#pragma once

#include "support/musicbrainzanswers.h"

#include <QString>
#include <QStringList>

class AcoustIdStandIn;

// An album of four songs by one artist, with the identifiers MusicBrainz
// really uses (UUIDs): a save from its release writes them into the files,
// so a library repaired from it is identified by its tags.
namespace ColdRivers {

constexpr const char *releaseId = "b84ee12a-09ef-421b-82de-0441a926375b";
constexpr const char *artistId = "a74b1b7f-71a5-4011-9441-d0b5e4122711";
// Given only where a test needs the group named by its identifier.
extern const QString releaseGroupId;

QString recordingId(int number);
MusicBrainzAnswers::Person artist();
// The album as MusicBrainz gives it: the four songs in the reverse order of
// their numbers, each a work the artist composed.
MusicBrainzAnswers::ReleaseEntry release();

// AcoustID (after forgetting its other answers) finds the four songs on the
// release, song N as recordingId(N), in the reverse order of the release;
// with an earlier edition, also on that edition of twelve tracks, which the
// songs do not fill.
void findOnOneAlbum(AcoustIdStandIn &acoustId,
                    const QStringList &songs,
                    const MusicBrainzAnswers::Person &artist,
                    const MusicBrainzAnswers::ReleaseEntry &release,
                    const QString &earlierEditionId,
                    const QString &groupId);

} // namespace ColdRivers
