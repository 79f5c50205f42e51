/*
 * Builds the Cold Rivers test album in two views that must agree: release() as MusicBrainz lists
 * it, and findOnOneAlbum() as AcoustID answers each song's fingerprint. Both take every recording
 * and track identifier from recordingId(), so a track found by fingerprint names the same track as
 * the release. Song N always sits at position 5 - N.
 */
#include "support/coldrivers.h"

#include "support/acoustidstandin.h"

namespace ColdRivers {

const QString releaseGroupId = QStringLiteral("6d0e3b1c-5a2f-4c8e-b9d7-31a4f2e8c905");

QString recordingId(int number)
{
    // The number fills the last two digits, zero-padded: 3 gives an identifier ending in c703, and
    // 12 one ending in c712.
    return QStringLiteral("5b11f4ce-a62d-471e-81fc-a69a8278c7%1").arg(number, 2, 10, QChar('0'));
}

MusicBrainzAnswers::Person artist()
{
    return {QLatin1String(artistId), QStringLiteral("Nadia Brel"), QStringLiteral("Brel, Nadia")};
}

MusicBrainzAnswers::ReleaseEntry release()
{
    MusicBrainzAnswers::ReleaseEntry release{QLatin1String(releaseId),
                                             QStringLiteral("Cold Rivers"),
                                             artist().name,
                                             QStringLiteral("2001-03-02"),
                                             QStringLiteral("GB"),
                                             {MusicBrainzAnswers::Medium{}}};
    // Track number n holds song 5 - n, so the list runs from song 4 down to song 1, and each track
    // identifier is its recording's with -track appended.
    for (int number = 1; number <= 4; ++number)
        release.media[0].tracks.append({recordingId(5 - number) + "-track",
                                        number,
                                        QStringLiteral("Song %1").arg(5 - number),
                                        recordingId(5 - number),
                                        {artist()},
                                        {}});
    return release;
}

void findOnOneAlbum(AcoustIdStandIn &acoustId,
                    const QStringList &songs,
                    const MusicBrainzAnswers::Person &artist,
                    const MusicBrainzAnswers::ReleaseEntry &release,
                    const QString &earlierEditionId,
                    const QString &groupId)
{
    // Earlier answers are dropped so that only these songs match.
    acoustId.clear();
    for (int i = 0; i < songs.size(); ++i) {
        // Index i is song i + 1 at position 4 - i, matching release(): i = 0 puts song 1 at
        // position 4.
        const int number = 4 - i;
        AcoustIdStandIn::Release found{release.id};
        found.trackCount = 4;
        found.mediums = {AcoustIdStandIn::Medium{
            1, QStringLiteral("CD"), 4, recordingId(i + 1) + "-track", number}};
        AcoustIdStandIn::ReleaseGroup group{groupId, QStringLiteral("Cold Rivers")};
        group.releases = {found};
        if (!earlierEditionId.isEmpty()) {
            AcoustIdStandIn::Release earlier{earlierEditionId};
            earlier.year = 1999;
            earlier.trackCount = 12;
            earlier.mediums = {AcoustIdStandIn::Medium{
                1, QStringLiteral("CD"), 12, recordingId(i + 1) + "-early", number}};
            // Prepending lists the 1999 edition before the release in its group; with twelve
            // tracks on its medium, the four songs leave it unfilled.
            group.releases.prepend(earlier);
        }
        AcoustIdStandIn::Recording recording{
            recordingId(i + 1), QStringLiteral("Song %1").arg(i + 1), {{artist.id, artist.name}}};
        recording.releaseGroups = {group};
        // Each song gets one result, res-N with score 0.96, keyed by its own fingerprint.
        acoustId.setAnswer(AcoustIdStandIn::fingerprintOf(songs.at(i)),
                           {{QStringLiteral("res-%1").arg(i + 1), 0.96, {recording}}});
    }
}

} // namespace ColdRivers
