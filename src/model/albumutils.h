#pragma once

#include <QPair>

class Album;
class Fix;
class Track;

// What happens when the user moves a track to another album in the review.
class AlbumUtils
{
public:
    // Moves the track onto the album and returns the fix now selected. A fix
    // of the track that names the album and whose recording fills a place the
    // album still has free is taken as it is; otherwise the track keeps what
    // it had (title, artists, the user's edits) under a fix of its own for
    // that album, so the fix it leaves stays a candidate to come back to.
    // Its numbers are those of its recording on the album's release, else
    // the first place no other track of the album holds. Only the moved
    // track changes: every other track keeps its check box, and a track that
    // could not be fixed becomes ready to fix.
    static Fix *moveTrack(Track *track, Album *album);

    // The first place on the album that no track but this one holds: the
    // first free one of the selected release, in disk and track order, else
    // the first free number on the disk given (the first disk for 0).
    static QPair<int, int> firstFreePlace(Album *album, const Track *track, int disk);

    AlbumUtils() = delete;
};
