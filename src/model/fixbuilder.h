#pragma once

#include "model/recordingmatches.h"

#include <QString>
#include <QVector>

class Album;
class Artist;
class Release;
class Run;
class Track;

// Turns the recordings a fingerprint lookup matched into a track's candidate
// fixes: one per recording and release group, each naming the run's shared
// album of its release group and, through it, the run's shared releases that
// hold the recording. The artists named are kept in the run's artist table.
class FixBuilder
{
public:
    FixBuilder(Run *run, bool clearComments);

    // Adds the fixes to the track; returns how many were made.
    int addFixes(Track *track, const RecordingMatches &matches) const;

    // The run's artists of the credit, in order, with its text: "A", then each
    // further name after the join phrase of the one before. Nameless credits
    // are left out.
    QVector<Artist *> artists(const QVector<RecordingMatches::ArtistCredit> &credits,
                              QString &text) const;

private:
    void
    addRecording(Track *track, const RecordingMatches::Recording &recording, int &fixCount) const;
    // The run's album of the group, made from this mention when it is the first.
    Album *album(const RecordingMatches::ReleaseGroup &group,
                 const QVector<Artist *> &artists,
                 const QString &text) const;
    // The run's release, with its counts, country and date from this mention;
    // its release tracks are added by the caller.
    Release *release(const RecordingMatches::Release &value, Album *album) const;

    Run *run;
    bool clearComments;
};
