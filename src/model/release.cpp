/*
 * Holds one release's details and its release tracks keyed by recording id, deleting every track
 * it was given. matchesTracks checks that each track's selected fix lies on the release, operator<
 * ranks editions, and getHash and toString render its values.
 */
#include "model/release.h"

#include "model/fix.h"
#include "model/releasetrack.h"
#include "model/track.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

namespace {

int formatRank(const QString &format)
{
    static const QStringList preferred = {QStringLiteral("CD"),
                                          QStringLiteral("Digital"),
                                          QStringLiteral("Vinyl"),
                                          QStringLiteral("12\" Vinyl")};
    // The position in the list is the rank; an unlisted format such as "Cassette" gives -1, which
    // makes operator< skip the format step.
    return preferred.indexOf(format);
}

} // namespace

Release::Release(QObject *parent)
    : QObject(parent)
{
}

Release::~Release()
{
    qDeleteAll(ownedTracks);
}

void Release::addReleaseTrack(ReleaseTrack *releaseTrack)
{
    if (!releaseTrack)
        return;
    // The set keeps a replaced track for the destructor; the hash insert replaces any entry of the
    // same recording.
    ownedTracks.insert(releaseTrack);
    releaseTracks.insert(releaseTrack->getRecordingId(), releaseTrack);
}

bool Release::hasReleaseTrack(const QString &recordingId) const
{
    return releaseTracks.contains(recordingId);
}

ReleaseTrack *Release::getReleaseTrack(const QString &recordingId) const
{
    return releaseTracks.value(recordingId);
}

QList<ReleaseTrack *> Release::getReleaseTracks() const
{
    return releaseTracks.values();
}

bool Release::matchesTracks(const QVector<Track *> &tracks) const
{
    // An empty list never matches.
    if (tracks.isEmpty())
        return false;
    for (const Track *track : tracks) {
        // A null track, or one without a selected fix, makes the release fail.
        const Fix *fix = track ? track->getSelectedFix() : nullptr;
        if (!fix || !releaseTracks.contains(fix->getRecordingId()))
            return false;
    }
    return true;
}

QString Release::getHash() const
{
    // Year 1999, month 3, day 0, 12 tracks on 1 medium give "1999-3-0 12/1"; no zero padding, and
    // country and format play no part.
    return QStringLiteral("%1-%2-%3 %4/%5")
        .arg(QString::number(year),
             QString::number(month),
             QString::number(day),
             QString::number(trackCount),
             QString::number(mediumCount));
}

bool Release::operator<(const Release &other) const
{
    // With differing years and one known, a known year beats 0 and an earlier one beats a later:
    // 1995 < 1998, and 1998 < 0.
    if (year != other.year && (year > 0 || other.year > 0))
        return year != 0 && (year < other.year || other.year == 0);

    const int rank = formatRank(format);
    const int otherRank = formatRank(other.format);
    // Only when both formats are listed and differ; "CD" comes before "Digital".
    if (rank >= 0 && otherRank >= 0 && rank != otherRank)
        return rank < otherRank;

    // A US release comes first; when this one's country is empty it does not; any other pair of
    // differing countries goes on to the counts.
    if (country != other.country) {
        const QString us = QStringLiteral("US");
        if (country == us)
            return true;
        if (other.country == us || country.isEmpty())
            return false;
    }

    // Fewer mediums first, then fewer tracks; releases equal in all steps are not less either way.
    if (mediumCount != other.mediumCount)
        return mediumCount < other.mediumCount;
    return trackCount < other.trackCount;
}

QString Release::toString() const
{
    return QStringLiteral("[@Release on %1-%2-%3 in %4 as a %5 containing %6 tracks in %7 disks, "
                          "%8, %9]")
        .arg(QString::number(year),
             QString::number(month),
             QString::number(day),
             country,
             format,
             QString::number(trackCount),
             QString::number(mediumCount),
             QString::number(sharedCount),
             id);
}

QDebug operator<<(QDebug debug, const Release *release)
{
    QDebugStateSaver saver(debug);
    // A null release prints a placeholder instead of being dereferenced.
    debug.noquote() << (release ? release->toString() : QStringLiteral("[@Release null]"));
    return debug;
}
