#pragma once

#include "model/recordingmatches.h"

#include <QByteArray>

// Reads AcoustID's lookup answer (meta "recordings releasegroups releases
// tracks compress") into plain values, touching no run.
class AcoustIDAnswer
{
public:
    // The recordings of the results scoring at least AcoustIDQueue::minimumScore,
    // in the answer's order; none for an answer that is not the expected JSON.
    static RecordingMatches parse(const QByteArray &bytes);
};
