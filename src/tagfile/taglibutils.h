#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <taglib/fileref.h>
#include <taglib/tbytevector.h>
#include <taglib/tstring.h>
#include <taglib/tstringlist.h>

class TagChanges;

// Conversions and numbering rules shared by every tag family.
class TagLibUtils
{
public:
    // An empty TagLib text becomes a null string.
    static QString qString(const TagLib::String &text);
    static TagLib::String tlString(const QString &text);
    // The values of one field as one text: each without the white space
    // around it, empty ones left out, joined by "; " as several genres are
    // written. A second artist field, or a name after a zero byte, is a
    // second name, not part of the first.
    static QString joinValues(const TagLib::StringList &values);
    // The bytes TagLib opens the file by: those of the spelling the file
    // system has, decomposed or precomposed.
    static QByteArray fileName(const QString &path);
    // The file opened with its audio properties read in the average style; a
    // null reference for anything but a regular file, since reading a named
    // pipe would wait for a writer forever.
    static TagLib::FileRef openFile(const QString &path);
    // TagLib opens some files that hold no audio at all (any text file named
    // .mp3 is taken for an MPEG stream without frames); those are not music.
    static bool hasAudio(const TagLib::FileRef &ref);

    // "5/12", "5" or "/12" into number and count, each 0 when absent.
    static void parseNumbering(const QString &text, int *number, int *count);
    // The year of a date however it is spelt ("1995", "1995-10-03",
    // "Oct 3, 1995", "03.10.1995", "19951003"); 0 when it holds none.
    static int parseYear(const QString &text);
    // "5/12", "5"; empty when the number is unknown to the file and the fix
    // alike: then nothing is written and the file keeps what it has (a vinyl
    // side such as "A1", say) instead of a made-up "0". A count of one is
    // written like any other: it was read from the file or proposed by the
    // fix, never assumed.
    static QString buildTrackString(const TagChanges &changes);
    static QString buildDiskString(const TagChanges &changes);

    // The MIME type the bytes really have; JPEG when they are not recognised.
    static TagLib::String imageMimeType(const TagLib::ByteVector &data);
    static bool isPng(const TagLib::ByteVector &data);

    static QByteArray toByteArray(const TagLib::ByteVector &data);
    static TagLib::ByteVector toByteVector(const QByteArray &data);

    TagLibUtils() = delete;
};
