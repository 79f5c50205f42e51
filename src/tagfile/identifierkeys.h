#pragma once

#include <QString>
#include <QVector>

namespace TagLib {
class String;
}

// How each family spells the MusicBrainz and AcoustID identifiers: TagLib's
// property-map key (also the Vorbis comment field and the APE item), the
// ID3v2 frame's description (the recording's is a UFID frame instead), the
// MP4 freeform atom and the ASF attribute.
class IdentifierKeys
{
public:
    struct Key
    {
        // The record's property (TagNames).
        const char *property;
        const char *key;
        // Null for the recording, which ID3v2 keeps in a UFID frame.
        const char *id3Description;
        const char *mp4Atom;
        const char *asfAttribute;
        // Whether one value per artist is written.
        bool several;
    };

    static const QVector<Key> &all();
    // Null when the property or key is no identifier's.
    static const Key *forProperty(const QString &property);
    static const Key *forKey(const TagLib::String &key);

    // The owner of the UFID frame holding the recording.
    static const char *const recordingOwner;
    // TagLib's key of the recording.
    static const char *const recordingKey;

    IdentifierKeys() = delete;
};
