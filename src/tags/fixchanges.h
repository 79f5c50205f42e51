#pragma once

#include "tagfile/tagchanges.h"

class Fix;

// What saving a fix writes into its file, as the plain values the save
// helper works from: the fix and its track stay in this process.
class FixChanges
{
public:
    // The fix's properties with their old and proposed values; its cover is
    // made here once, as the user chose it or from the album.
    static TagChanges of(Fix *fix);

    FixChanges() = delete;
};
