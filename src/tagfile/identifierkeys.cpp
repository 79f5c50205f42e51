/*
 * Keeps one table of how each MusicBrainz and AcoustID identifier is spelled in each tag family,
 * and two lookups over it. all() builds the table once, as a function-local static, so the
 * pointers that forProperty() and forKey() hand out stay valid for the rest of the program's run.
 * Both lookups scan the rows in order and return the first exact match, or null when no row
 * matches.
 */
#include "tagfile/identifierkeys.h"

#include "tagfile/tagnames.h"

#include <taglib/tstring.h>

const char *const IdentifierKeys::recordingOwner = "http://musicbrainz.org";
// The first row uses this same constant as its key, so forKey(recordingKey) always finds the
// recording's row.
const char *const IdentifierKeys::recordingKey = "MUSICBRAINZ_TRACKID";

const QVector<IdentifierKeys::Key> &IdentifierKeys::all()
{
    // TagLib reads the ID3v2 descriptions whatever their case, but writes
    // its own upper-case ones; these are the ones other programs write.
    static const QVector<Key> keys{
        {TagNames::RECORDING_ID,
         recordingKey,
         nullptr,
         "----:com.apple.iTunes:MusicBrainz Track Id",
         "MusicBrainz/Track Id",
         false},
        {TagNames::RELEASE_TRACK_ID,
         "MUSICBRAINZ_RELEASETRACKID",
         "MusicBrainz Release Track Id",
         "----:com.apple.iTunes:MusicBrainz Release Track Id",
         "MusicBrainz/Release Track Id",
         false},
        {TagNames::RELEASE_ID,
         "MUSICBRAINZ_ALBUMID",
         "MusicBrainz Album Id",
         "----:com.apple.iTunes:MusicBrainz Album Id",
         "MusicBrainz/Album Id",
         false},
        {TagNames::RELEASE_GROUP_ID,
         "MUSICBRAINZ_RELEASEGROUPID",
         "MusicBrainz Release Group Id",
         "----:com.apple.iTunes:MusicBrainz Release Group Id",
         "MusicBrainz/Release Group Id",
         false},
        {TagNames::ARTIST_IDS,
         "MUSICBRAINZ_ARTISTID",
         "MusicBrainz Artist Id",
         "----:com.apple.iTunes:MusicBrainz Artist Id",
         "MusicBrainz/Artist Id",
         true},
        {TagNames::ALBUM_ARTIST_IDS,
         "MUSICBRAINZ_ALBUMARTISTID",
         "MusicBrainz Album Artist Id",
         "----:com.apple.iTunes:MusicBrainz Album Artist Id",
         "MusicBrainz/Album Artist Id",
         true},
        // TagLib 1.13 has no MP4 name for it; ASF's is TagLib's own.
        {TagNames::ACOUSTID_ID,
         "ACOUSTID_ID",
         "Acoustid Id",
         "----:com.apple.iTunes:Acoustid Id",
         "Acoustid/Id",
         false},
    };
    // Callers keep pointers into this static vector, so rows must never be added or removed after
    // it is built.
    return keys;
}

// Compares the record's property name exactly, case included, against each row's property.
const IdentifierKeys::Key *IdentifierKeys::forProperty(const QString &property)
{
    for (const Key &entry : all()) {
        if (property == QLatin1String(entry.property))
            return &entry;
    }
    return nullptr;
}

// Compares TagLib's key exactly, so a key spelled in another case, such as "MusicBrainz_TrackId",
// finds no row.
const IdentifierKeys::Key *IdentifierKeys::forKey(const TagLib::String &key)
{
    for (const Key &entry : all()) {
        if (key == entry.key)
            return &entry;
    }
    return nullptr;
}
