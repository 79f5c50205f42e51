#pragma once

// The names of the tag properties, as the record of a file (Tags) calls its
// properties and a save (TagChanges) names what it writes. They live below
// the model so that the code that writes files, which runs in the save
// helper where no model exists, spells them the same way.
class TagNames
{
public:
    static constexpr const char *COVER_ART = "coverArt";
    static constexpr const char *TITLE = "title";
    static constexpr const char *ARTIST_STRING = "artistString";
    static constexpr const char *ARTIST_SORT = "artistSort";
    static constexpr const char *ALBUM_STRING = "albumString";
    static constexpr const char *ALBUM_ARTIST = "albumArtist";
    static constexpr const char *ALBUM_ARTIST_SORT = "albumArtistSort";
    static constexpr const char *COMPOSER = "composer";
    static constexpr const char *COMPOSER_SORT = "composerSort";
    static constexpr const char *GENRE = "genre";
    static constexpr const char *LYRICS = "lyrics";
    static constexpr const char *TRACK_NUMBER = "trackNumber";
    static constexpr const char *TRACK_COUNT = "trackCount";
    static constexpr const char *DISK_NUMBER = "diskNumber";
    static constexpr const char *DISK_COUNT = "diskCount";
    static constexpr const char *YEAR = "year";
    static constexpr const char *COMPILATION = "compilation";
    static constexpr const char *COMMENT = "comment";
    // The MusicBrainz and AcoustID identifiers; the artists' hold one
    // identifier per credited artist, joined by "; ".
    static constexpr const char *RECORDING_ID = "recordingMbid";
    static constexpr const char *RELEASE_TRACK_ID = "releaseTrackMbid";
    static constexpr const char *RELEASE_ID = "releaseMbid";
    static constexpr const char *RELEASE_GROUP_ID = "releaseGroupMbid";
    static constexpr const char *ARTIST_IDS = "artistMbids";
    static constexpr const char *ALBUM_ARTIST_IDS = "albumArtistMbids";
    static constexpr const char *ACOUSTID_ID = "acoustIdTrackId";

    TagNames() = delete;
};
