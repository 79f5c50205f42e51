#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

// Everything a music file holds besides its audio, item by item, read from the
// file's bytes by our own parsers rather than through TagLib: a save compares
// the file's inventory with its saved copy's, so that a tag TagLib could not
// read whole, or a part of the container it rewrote wrongly, is caught before
// the copy goes into the user's file. Items the fix changes may differ; any
// other item must come through as it was.
class TagInventory
{
public:
    struct Item
    {
        // The tag family or container part: "ID3v2", "ID3v1", "APE",
        // "Vorbis", "FLAC", "Ogg", "MP4", "ASF", "RIFF", "AIFF".
        QString family;
        // What tells the item from the others of its family, and names it in
        // a message: a frame id with its description and language
        // ("COMM:eng:iTunNORM", "TXXX:MusicBrainz Album Id"), a field name, an
        // atom path ("moov/udta/meta/ilst/----:com.apple.iTunes:iTunSMPB").
        QString key;
        // What must stay the same: decoded text where a family may write the
        // same text in another encoding, else the raw bytes.
        QByteArray content;
        // The record properties the item holds ("title"; "trackNumber" and
        // "trackCount" for a number/count text; "coverArt"), or none for
        // anything the program never writes.
        QStringList properties;
    };

    // The file's items; false, with the reason, for a file whose tags or
    // container cannot be followed.
    static bool read(const uchar *data, qint64 size, QVector<Item> *items, QString *error);

    // Why the saved copy (after) must not replace the original (before):
    // an item none of whose properties is modified that it drops or alters.
    // Items of a property the fix changes (modified) may change, go or come,
    // and the copy may add items. Items are matched by family and key, as
    // many of each as there were. Empty when the copy keeps everything else.
    static QString
    compare(const QVector<Item> &before, const QVector<Item> &after, const QSet<QString> &modified);

    // The properties a field of a Vorbis comment or an item of an APE tag
    // holds, by its name in upper case; the two families share most names.
    static QStringList fieldProperties(const QString &name);

    // The noun for a family's items in a message ("frames", "fields",
    // "atoms"...).
    static QString itemNoun(const QString &family, int count);

    TagInventory() = delete;
};
