#pragma once

#include "model/artistlisting.h"

#include <QByteArray>

// Reads MusicBrainz's artist lookup answer (the mmd-2.0 XML) into plain
// values, touching no run.
class ArtistAnswer
{
public:
    // The sort name among the <artist>'s own children (an area, an alias or a
    // relation inside it has a sort name of its own); the last one wins.
    static ArtistListing parse(const QByteArray &bytes);
};
