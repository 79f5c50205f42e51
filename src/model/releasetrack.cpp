/*
 * Formats a release track for debug output, including a null pointer.
 */
#include "model/releasetrack.h"

QString ReleaseTrack::toString() const
{
    // The three arguments fill %1, %2 and %4 in order: track 3 on disk 1 reads as 3-1.
    return QStringLiteral("[@ReleaseTrack %1-%2 %4]")
        .arg(QString::number(trackNumber), QString::number(diskNumber), recordingId);
}

QDebug operator<<(QDebug debug, const ReleaseTrack *releaseTrack)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << (releaseTrack ? releaseTrack->toString()
                                     : QStringLiteral("[@ReleaseTrack null]"));
    return debug;
}
