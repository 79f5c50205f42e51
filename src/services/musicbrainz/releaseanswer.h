#pragma once

#include "model/releaselisting.h"

#include <QByteArray>

// Reads MusicBrainz's release lookup answer (the mmd-2.0 XML, with
// inc=recordings+artist-rels+work-rels+work-level-rels+recording-level-rels)
// into plain values, touching no run.
class ReleaseAnswer
{
public:
    // The mediums and tracks of every <release> met, in order, with the
    // composers of the works the recordings perform. An answer that is not
    // XML gives nothing; one cut short gives what came before the cut.
    static ReleaseListing parse(const QByteArray &bytes);
};
