#pragma once

#include "model/recordingmatches.h"

#include <QByteArray>
#include <QVector>

// Reads AcoustID's lookup answer (meta "recordings releasegroups releases
// tracks compress") into plain values, touching no run.
class AcoustIDAnswer
{
public:
    // The recordings of the results scoring at least AcoustIDQueue::minimumScore,
    // in the answer's order; none for an answer that is not the expected JSON.
    static RecordingMatches parse(const QByteArray &bytes);

    // A batch answer ("fingerprints", each with the "index" it was asked
    // under) cut into one answer per fingerprint asked about, in that order,
    // each shaped as the answer to a lookup of it alone, so parse() reads it
    // as such. The service leaves out a fingerprint it could not look up: its
    // answer is empty. Nothing at all for a body that is no batch answer.
    static QVector<QByteArray> split(const QByteArray &bytes, int count);
    // The service's code in an answer of status "error" (-1 without one); 0
    // for any other body.
    static int errorCode(const QByteArray &bytes);
};
