#include "tagfile/id3inventory.h"

#include "tagfile/bytereader.h"
#include "tagfile/identifierkeys.h"
#include "tagfile/tagnames.h"

#include <QHash>
#include <QRegularExpression>
#include <QTextCodec>

#include <taglib/id3v1genres.h>

namespace {

using Item = TagInventory::Item;

const QString family = QStringLiteral("ID3v2");

// Unsynchronisation puts a zero after every 0xFF; taken out again.
QByteArray resynchronised(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (int i = 0; i < bytes.size(); ++i) {
        out.append(bytes.at(i));
        if (uchar(bytes.at(i)) == 0xff && i + 1 < bytes.size() && bytes.at(i + 1) == 0)
            ++i;
    }
    return out;
}

// Version 2.2 frames are written back as 2.4 ones, and a few 2.3 frames are
// renamed on the way: the same frame by its name of today.
QByteArray currentId(const QByteArray &id)
{
    static const QHash<QByteArray, QByteArray> renamed = {
        {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"},  {"CRA", "AENC"},  {"ETC", "ETCO"},
        {"GEO", "GEOB"}, {"IPL", "TIPL"}, {"MCI", "MCDI"},  {"MLL", "MLLT"},  {"POP", "POPM"},
        {"REV", "RVRB"}, {"SLT", "SYLT"}, {"STC", "SYTC"},  {"TAL", "TALB"},  {"TBP", "TBPM"},
        {"TCM", "TCOM"}, {"TCO", "TCON"}, {"TCP", "TCMP"},  {"TCR", "TCOP"},  {"TDY", "TDLY"},
        {"TEN", "TENC"}, {"TFT", "TFLT"}, {"TKE", "TKEY"},  {"TLA", "TLAN"},  {"TLE", "TLEN"},
        {"TMT", "TMED"}, {"TOA", "TOPE"}, {"TOF", "TOFN"},  {"TOL", "TOLY"},  {"TOR", "TDOR"},
        {"TOT", "TOAL"}, {"TP1", "TPE1"}, {"TP2", "TPE2"},  {"TP3", "TPE3"},  {"TP4", "TPE4"},
        {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"},  {"TRD", "TDRC"},  {"TRK", "TRCK"},
        {"TS2", "TSO2"}, {"TSA", "TSOA"}, {"TSC", "TSOC"},  {"TSP", "TSOP"},  {"TSS", "TSSE"},
        {"TST", "TSOT"}, {"TT1", "TIT1"}, {"TT2", "TIT2"},  {"TT3", "TIT3"},  {"TXT", "TEXT"},
        {"TXX", "TXXX"}, {"TYE", "TDRC"}, {"UFI", "UFID"},  {"ULT", "USLT"},  {"WAF", "WOAF"},
        {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"},  {"WCP", "WCOP"},  {"WPB", "WPUB"},
        {"WXX", "WXXX"}, {"PIC", "APIC"}, {"TYER", "TDRC"}, {"TORY", "TDOR"}, {"IPL", "TIPL"},
        {"IPLS", "TIPL"}};
    return renamed.value(id, id);
}

QStringList propertiesOf(const QByteArray &id)
{
    static const QHash<QByteArray, QStringList> properties = {
        {"TIT2", {QLatin1String(TagNames::TITLE)}},
        {"TPE1", {QLatin1String(TagNames::ARTIST_STRING)}},
        {"TALB", {QLatin1String(TagNames::ALBUM_STRING)}},
        {"TPE2", {QLatin1String(TagNames::ALBUM_ARTIST)}},
        {"TSO2", {QLatin1String(TagNames::ALBUM_ARTIST_SORT)}},
        {"TSOP", {QLatin1String(TagNames::ARTIST_SORT)}},
        {"TCOM", {QLatin1String(TagNames::COMPOSER)}},
        {"TSOC", {QLatin1String(TagNames::COMPOSER_SORT)}},
        {"TCON", {QLatin1String(TagNames::GENRE)}},
        {"TRCK", {QLatin1String(TagNames::TRACK_NUMBER), QLatin1String(TagNames::TRACK_COUNT)}},
        {"TPOS", {QLatin1String(TagNames::DISK_NUMBER), QLatin1String(TagNames::DISK_COUNT)}},
        {"TDRC", {QLatin1String(TagNames::YEAR)}},
        {"TDAT", {QLatin1String(TagNames::YEAR)}},
        {"TIME", {QLatin1String(TagNames::YEAR)}},
        {"TRDA", {QLatin1String(TagNames::YEAR)}},
        {"TCMP", {QLatin1String(TagNames::COMPILATION)}},
        {"USLT", {QLatin1String(TagNames::LYRICS)}},
    };
    return properties.value(id);
}

// iTunes keeps gapless playback and loudness data in comment frames of its
// own descriptions; they are not the user's comment.
bool isTechnicalComment(const QString &description)
{
    return description.startsWith(QLatin1String("iTun"), Qt::CaseInsensitive);
}

QString decode(int encoding, const QByteArray &bytes)
{
    switch (encoding) {
    case 1: // UTF-16 with a byte order mark
    case 2: // UTF-16BE
    {
        if (bytes.size() >= 2 && uchar(bytes.at(0)) == 0xff && uchar(bytes.at(1)) == 0xfe)
            return QTextCodec::codecForName("UTF-16LE")->toUnicode(bytes.mid(2));
        if (bytes.size() >= 2 && uchar(bytes.at(0)) == 0xfe && uchar(bytes.at(1)) == 0xff)
            return QTextCodec::codecForName("UTF-16BE")->toUnicode(bytes.mid(2));
        return QTextCodec::codecForName(encoding == 1 ? "UTF-16LE" : "UTF-16BE")->toUnicode(bytes);
    }
    case 3:
        return QString::fromUtf8(bytes);
    default:
        return QString::fromLatin1(bytes);
    }
}

// Where a text of the encoding ends (its terminator included) from offset.
int textEnd(int encoding, const QByteArray &bytes, int offset, int *next)
{
    if (encoding == 1 || encoding == 2) {
        for (int i = offset; i + 1 < bytes.size(); i += 2) {
            if (bytes.at(i) == 0 && bytes.at(i + 1) == 0) {
                *next = i + 2;
                return i;
            }
        }
    } else {
        const int i = bytes.indexOf('\0', offset);
        if (i >= 0) {
            *next = i + 1;
            return i;
        }
    }
    *next = bytes.size();
    return bytes.size();
}

// The texts of a frame from offset, split at the terminators and without
// the empty ones a writer may leave at the end.
QStringList texts(int encoding, const QByteArray &bytes, int offset)
{
    QStringList list;
    while (offset < bytes.size()) {
        int next = 0;
        const int end = textEnd(encoding, bytes, offset, &next);
        list << decode(encoding, bytes.mid(offset, end - offset));
        offset = next;
    }
    while (!list.isEmpty() && list.last().isEmpty())
        list.removeLast();
    return list;
}

QByteArray joined(const QStringList &list)
{
    return list.join(QChar(0)).toUtf8();
}

// The genres a genre frame names. Older versions refer to the numbered
// genres as "(17)", followed or not by a name of their own, and 2.4 as "17";
// TagLib reads every spelling and writes back its own, so the same genres are
// what must stay.
QStringList genres(const QStringList &values)
{
    static const QRegularExpression reference(QStringLiteral("^\\((\\d+|RX|CR)\\)"));
    const auto name = [](const QString &code) {
        if (code == QLatin1String("RX"))
            return QStringLiteral("Remix");
        if (code == QLatin1String("CR"))
            return QStringLiteral("Cover");
        const TagLib::String genre = TagLib::ID3v1::genre(code.toInt());
        return genre.isEmpty() ? code : QString::fromStdWString(genre.toWString());
    };
    QStringList list;
    const auto add = [&list](const QString &genre) {
        if (!genre.isEmpty() && !list.contains(genre))
            list << genre;
    };
    for (QString value : values) {
        for (QRegularExpressionMatch match = reference.match(value); match.hasMatch();
             match = reference.match(value)) {
            add(name(match.captured(1)));
            value.remove(0, match.capturedLength());
        }
        if (value.startsWith(QLatin1String("((")))
            value.remove(0, 1);
        bool number = false;
        value.toInt(&number);
        add(number ? name(value) : value);
    }
    return list;
}

// One frame's item: its key names what tells it from others of its id, its
// content is what it says rather than how it is encoded.
Item frameItem(const QByteArray &id, const QByteArray &body, bool isVersion2)
{
    Item item;
    item.family = family;
    item.key = QString::fromLatin1(id);
    item.properties = propertiesOf(id);
    const int encoding = body.isEmpty() ? 0 : uchar(body.at(0));
    if (id == "TXXX" || id == "WXXX") {
        int next = 0;
        const int end = textEnd(encoding, body, 1, &next);
        const QString description = decode(encoding, body.mid(1, end - 1));
        item.key += QLatin1Char(':') + description;
        item.content = id == "TXXX" ? joined(texts(encoding, body, next)) : body.mid(next);
        // TagLib reads the description whatever its case.
        for (const IdentifierKeys::Key &identifier : IdentifierKeys::all()) {
            if (id == "TXXX" && identifier.id3Description &&
                description.compare(QLatin1String(identifier.id3Description),
                                    Qt::CaseInsensitive) == 0)
                item.properties = QStringList{QLatin1String(identifier.property)};
        }
    } else if (id == "TCON") {
        item.content = joined(genres(texts(encoding, body, 1)));
    } else if (id.startsWith('T')) {
        // The people list of version 2.3 is a text frame too.
        item.content = joined(texts(encoding, body, 1));
    } else if (id == "COMM" || id == "USLT") {
        const QByteArray language = body.mid(1, 3);
        int next = 0;
        const int end = textEnd(encoding, body, 4, &next);
        const QString description = decode(encoding, body.mid(4, qMax(0, end - 4)));
        item.key +=
            QLatin1Char(':') + QString::fromLatin1(language) + QLatin1Char(':') + description;
        item.content = joined(texts(encoding, body, next));
        if (id == "COMM" && !isTechnicalComment(description))
            item.properties = QStringList{QLatin1String(TagNames::COMMENT)};
    } else if (id == "APIC") {
        // Version 2.2 names the image format in three letters, later ones
        // by its mime type.
        int offset = 1;
        QByteArray mime;
        if (isVersion2) {
            mime = body.mid(1, 3).toLower();
            offset = 4;
        } else {
            const int end = qMax(1, body.indexOf('\0', 1));
            mime = body.mid(1, end - 1).toLower();
            offset = end + 1;
        }
        if (mime == "jpg" || mime == "image/jpg")
            mime = "image/jpeg";
        else if (mime == "png")
            mime = "image/png";
        const int type = offset < body.size() ? uchar(body.at(offset)) : 0;
        int next = 0;
        const int end = textEnd(encoding, body, offset + 1, &next);
        const QString description = decode(encoding, body.mid(offset + 1, end - offset - 1));
        item.key += QLatin1Char(':') + QString::number(type) + QLatin1Char(':') + description;
        item.content = mime + '\0' + body.mid(next);
        if (type == 3)
            item.properties = QStringList{QLatin1String(TagNames::COVER_ART)};
    } else if (id == "UFID" || id == "PRIV" || id == "POPM") {
        const int end = body.indexOf('\0');
        item.key += QLatin1Char(':') + QString::fromLatin1(body.left(qMax(0, end)));
        item.content = body;
        if (id == "UFID" && body.left(qMax(0, end)) == IdentifierKeys::recordingOwner)
            item.properties = QStringList{QLatin1String(TagNames::RECORDING_ID)};
    } else {
        item.content = body;
    }
    return item;
}

// Version 2.3 spreads a date over TYER, TDAT ("DDMM") and TIME ("HHMM"),
// 2.4 keeps it whole in TDRC; TagLib turns one into the other as it writes
// either version, so the date is compared whole.
void joinDates(QVector<TagInventory::Item> *items, int first)
{
    int date = -1;
    QString day;
    QString time;
    for (int i = items->size() - 1; i >= first; --i) {
        const TagInventory::Item &item = items->at(i);
        if (item.family != family)
            continue;
        if (item.key == QLatin1String("TDRC")) {
            date = i;
        } else if (item.key == QLatin1String("TDAT") || item.key == QLatin1String("TIME")) {
            (item.key == QLatin1String("TDAT") ? day : time) = QString::fromUtf8(item.content);
            items->remove(i);
            if (date > i)
                --date;
        }
    }
    if (date < 0 || day.size() != 4)
        return;
    QString joined = QString::fromUtf8(items->at(date).content);
    if (joined.size() != 4)
        return;
    joined += QLatin1Char('-') + day.mid(2, 2) + QLatin1Char('-') + day.left(2);
    if (time.size() == 4)
        joined += QLatin1Char('T') + time.left(2) + QLatin1Char(':') + time.mid(2, 2);
    (*items)[date].content = joined.toUtf8();
}

bool isFrameId(const uchar *data, int length)
{
    for (int i = 0; i < length; ++i) {
        if (!((data[i] >= 'A' && data[i] <= 'Z') || (data[i] >= '0' && data[i] <= '9')))
            return false;
    }
    return true;
}

} // namespace

bool Id3Inventory::readId3v2(const uchar *data,
                             qint64 size,
                             QVector<TagInventory::Item> *items,
                             QString *error)
{
    const ByteReader tag(data, size);
    if (size < 10 || !tag.matches(0, "ID3", 3)) {
        *error = QStringLiteral("no ID3v2 tag");
        return false;
    }
    const int first = items->size();
    const int version = data[3];
    const int flags = data[5];
    const qint64 tagSize = tag.syncSafe(6);
    if (10 + tagSize > size) {
        *error = QStringLiteral("its ID3v2 tag runs past the end");
        return false;
    }
    if (version < 2 || version > 4) {
        // A tag of a version nobody writes is kept whole.
        items->append({family,
                       QStringLiteral("version %1").arg(version),
                       QByteArray(reinterpret_cast<const char *>(data), int(10 + tagSize)),
                       {}});
        return true;
    }
    QByteArray body(reinterpret_cast<const char *>(data + 10), int(tagSize));
    // Before version 2.4 the whole tag is unsynchronised at once.
    if ((flags & 0x80) && version < 4)
        body = resynchronised(body);
    const ByteReader r(body);
    int offset = 0;
    if (flags & 0x40) {
        if (version == 3 && body.size() >= 4)
            offset = 4 + int(r.be(0, 4));
        else if (version == 4 && body.size() >= 4)
            offset = int(r.syncSafe(0));
    }
    const int idLength = version == 2 ? 3 : 4;
    const int headerLength = version == 2 ? 6 : 10;
    while (offset + headerLength <= body.size()) {
        const uchar *header = r.data + offset;
        // Padding.
        if (header[0] == 0)
            break;
        // A frame with a name TagLib does not take is still followed by its
        // size, so that what TagLib would lose after it is named.
        const bool named = isFrameId(header, idLength);
        const QByteArray id(reinterpret_cast<const char *>(header), idLength);
        qint64 length = 0;
        if (version == 2) {
            length = qint64(r.be(offset + 3, 3));
        } else if (version == 3) {
            length = qint64(r.be(offset + 4, 4));
        } else {
            length = r.syncSafe(offset + 4);
            // Some writers put plain sizes into version 2.4 tags; the plain
            // size is taken where only it leads to the next frame.
            const qint64 plain = qint64(r.be(offset + 4, 4));
            if (plain != length) {
                const auto leadsOn = [&](qint64 candidate) {
                    const qint64 next = offset + headerLength + candidate;
                    return next == body.size() ||
                           (next + headerLength <= body.size() &&
                            (r.data[next] == 0 || isFrameId(r.data + next, idLength))) ||
                           (next < body.size() && next + headerLength > body.size());
                };
                if (!leadsOn(length) && leadsOn(plain))
                    length = plain;
            }
        }
        if (offset + headerLength + length > body.size()) {
            *error = QStringLiteral("its ID3v2 frame %1 runs past the tag's end")
                         .arg(QString::fromLatin1(id));
            return false;
        }
        QByteArray frame = body.mid(offset + headerLength, int(length));
        offset += headerLength + int(length);
        // An empty frame holds nothing to lose.
        if (length == 0)
            continue;
        if (!named) {
            items->append({family, QString::fromLatin1(id.toPercentEncoding()), frame, {}});
            continue;
        }
        if (version == 4) {
            const int format = header[9];
            // Grouping identity, then the data length indicator.
            int skip = 0;
            if (format & 0x40)
                skip += 1;
            if (format & 0x01)
                skip += 4;
            if (format & 0x02)
                frame = resynchronised(frame.mid(skip));
            else
                frame = frame.mid(skip);
            // Compressed or encrypted frames are kept as they are stored.
            if (format & 0x0c) {
                items->append({family, QString::fromLatin1(id), frame, propertiesOf(id)});
                continue;
            }
        } else if (version == 3) {
            const int format = header[9];
            if (format & 0xc0) {
                items->append({family, QString::fromLatin1(id), frame, propertiesOf(id)});
                continue;
            }
            if (format & 0x20)
                frame = frame.mid(1);
        }
        items->append(frameItem(currentId(id), frame, version == 2));
    }
    joinDates(items, first);
    return true;
}

void Id3Inventory::readId3v1(const uchar *data, QVector<TagInventory::Item> *items)
{
    const auto field = [&](int offset, int length) {
        QByteArray bytes(reinterpret_cast<const char *>(data + offset), length);
        const int end = bytes.indexOf('\0');
        if (end >= 0)
            bytes.truncate(end);
        return QString::fromLatin1(bytes).trimmed().toUtf8();
    };
    // The fields have a fixed size, so an empty one is a missing one: a save
    // that fills it in from the main tag loses nothing.
    const auto add = [&](const char *key, const QByteArray &content, const char *property) {
        if (!content.isEmpty())
            items->append(
                {QStringLiteral("ID3v1"), QLatin1String(key), content, {QLatin1String(property)}});
    };
    add("title", field(3, 30), TagNames::TITLE);
    add("artist", field(33, 30), TagNames::ARTIST_STRING);
    add("album", field(63, 30), TagNames::ALBUM_STRING);
    add("year", field(93, 4), TagNames::YEAR);
    // Version 1.1 keeps the track number in the comment's last byte.
    const bool hasTrack = data[125] == 0 && data[126] != 0;
    add("comment", field(97, hasTrack ? 28 : 30), TagNames::COMMENT);
    add("track", hasTrack ? QByteArray::number(data[126]) : QByteArray(), TagNames::TRACK_NUMBER);
    // 255 is no genre.
    add("genre", data[127] == 255 ? QByteArray() : QByteArray::number(data[127]), TagNames::GENRE);
}
