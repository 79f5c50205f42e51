#pragma once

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
    // it had (title, artists, numbers, the user's edits) under a fix of its
    // own for that album, so the fix it leaves stays a candidate to come back
    // to. Both albums are then checked when complete and unchecked when not,
    // and a track that could not be fixed becomes ready to fix.
    static Fix *moveTrack(Track *track, Album *album);

    // Checks the album when its tracks make it complete, unchecks it when
    // not. Unchecked tracks count as they would when checked: the album is
    // judged by its tracks, not by the check box it had.
    static void followCompleteness(Album *album);

    AlbumUtils() = delete;
};
