#include "tagfile/mp4inventory.h"

#include "tagfile/bytereader.h"
#include "tagfile/identifierkeys.h"
#include "tagfile/tagnames.h"

#include <QHash>

#include <taglib/id3v1genres.h>

namespace {

using Item = TagInventory::Item;

const QString family = QStringLiteral("MP4");

// Deeper than any real file nests; a damaged one must not take the stack.
const int depthLimit = 24;

struct Atom
{
    QByteArray name;
    qint64 begin = 0;
    qint64 payload = 0;
    qint64 end = 0;
};

// A run of media data that chunk offsets may point into.
struct Media
{
    qint64 begin = 0;
    qint64 end = 0;
};

// The 0xA9 that starts the names of iTunes' text items reads as Latin-1's "©".
QString nameOf(const QByteArray &name)
{
    return QString::fromLatin1(name);
}

// The atoms laid end to end from begin up to end.
bool children(const ByteReader &r, qint64 begin, qint64 end, QVector<Atom> *atoms, QString *error)
{
    for (qint64 offset = begin; offset < end;) {
        // User data may close its list with a zero word instead of an atom.
        if (end - offset == 4 && r.be(offset, 4) == 0)
            break;
        if (end - offset < 8) {
            *error = QStringLiteral("an atom is cut short");
            return false;
        }
        quint64 size = r.be(offset, 4);
        qint64 header = 8;
        if (size == 1) {
            if (end - offset < 16) {
                *error = QStringLiteral("an atom is cut short");
                return false;
            }
            size = r.be(offset + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(end - offset);
        }
        const QByteArray name = r.bytes(offset + 4, 4);
        if (size < quint64(header) || size > quint64(end - offset)) {
            *error = QStringLiteral("its %1 atom runs past the end").arg(nameOf(name));
            return false;
        }
        atoms->append({name, offset, offset + header, offset + qint64(size)});
        offset += qint64(size);
    }
    return true;
}

// The names of the atoms, numbered from 1 where siblings share one, so that
// the second track's atoms are told from the first's.
QStringList namesOf(const QVector<Atom> &atoms)
{
    QHash<QByteArray, int> count;
    for (const Atom &atom : atoms)
        ++count[atom.name];
    QHash<QByteArray, int> seen;
    QStringList names;
    for (const Atom &atom : atoms) {
        names << (count.value(atom.name) > 1
                      ? QStringLiteral("%1[%2]").arg(nameOf(atom.name)).arg(++seen[atom.name])
                      : nameOf(atom.name));
    }
    return names;
}

bool isContainer(const QByteArray &name)
{
    static const QVector<QByteArray> containers = {"moov",
                                                   "trak",
                                                   "mdia",
                                                   "minf",
                                                   "stbl",
                                                   "udta",
                                                   "meta",
                                                   "edts",
                                                   "dinf",
                                                   "tref",
                                                   "mvex",
                                                   "moof",
                                                   "traf",
                                                   "mfra"};
    return containers.contains(name);
}

// Space a writer leaves to grow into, and the audio, which is not ours to
// check here.
bool isSkipped(const QByteArray &name)
{
    return name == "mdat" || name == "free" || name == "skip" || name == "wide";
}

QStringList propertiesOf(const QByteArray &name)
{
    static const QHash<QByteArray, QStringList> properties = {
        {"\xA9nam", {QLatin1String(TagNames::TITLE)}},
        {"\xA9"
         "ART",
         {QLatin1String(TagNames::ARTIST_STRING)}},
        {"\xA9"
         "alb",
         {QLatin1String(TagNames::ALBUM_STRING)}},
        {"aART", {QLatin1String(TagNames::ALBUM_ARTIST)}},
        {"soaa", {QLatin1String(TagNames::ALBUM_ARTIST_SORT)}},
        {"soar", {QLatin1String(TagNames::ARTIST_SORT)}},
        {"\xA9wrt", {QLatin1String(TagNames::COMPOSER)}},
        {"soco", {QLatin1String(TagNames::COMPOSER_SORT)}},
        {"\xA9gen", {QLatin1String(TagNames::GENRE)}},
        {"gnre", {QLatin1String(TagNames::GENRE)}},
        {"\xA9lyr", {QLatin1String(TagNames::LYRICS)}},
        {"trkn", {QLatin1String(TagNames::TRACK_NUMBER), QLatin1String(TagNames::TRACK_COUNT)}},
        {"disk", {QLatin1String(TagNames::DISK_NUMBER), QLatin1String(TagNames::DISK_COUNT)}},
        {"\xA9"
         "day",
         {QLatin1String(TagNames::YEAR)}},
        {"cpil", {QLatin1String(TagNames::COMPILATION)}},
        {"\xA9"
         "cmt",
         {QLatin1String(TagNames::COMMENT)}},
        {"covr", {QLatin1String(TagNames::COVER_ART)}},
    };
    return properties.value(name);
}

// A number pair is eight bytes in one writer and six in another; the two
// zero bytes that may follow the count mean nothing.
QByteArray numberPair(QByteArray payload)
{
    while (payload.size() > 6 && payload.endsWith('\0'))
        payload.chop(1);
    return payload;
}

// An item's value: the type and payload of each of its data atoms, without
// the locale word every writer leaves zero, so that the same values written
// again compare equal. A freeform item's mean and name go into its key.
Item ilstItem(const ByteReader &r, const Atom &atom, const QString &path)
{
    Item item;
    item.family = family;
    item.key = path + nameOf(atom.name);
    item.properties = propertiesOf(atom.name);
    QVector<Atom> parts;
    QString ignored;
    if (!children(r, atom.payload, atom.end, &parts, &ignored)) {
        // Not an item of data atoms: whatever it holds must stay.
        item.content = r.bytes(atom.payload, atom.end - atom.payload);
        return item;
    }
    const bool pair = atom.name == "trkn" || atom.name == "disk";
    QString mean;
    QString name;
    for (const Atom &part : qAsConst(parts)) {
        const qint64 length = part.end - part.payload;
        if (part.name == "data" && length >= 8) {
            const QByteArray payload = r.bytes(part.payload + 8, length - 8);
            item.content += r.bytes(part.payload, 4);
            item.content += pair ? numberPair(payload) : payload;
        } else if ((part.name == "mean" || part.name == "name") && length >= 4) {
            const QString text = QString::fromUtf8(r.bytes(part.payload + 4, length - 4));
            (part.name == "mean" ? mean : name) = text;
        } else {
            item.content += r.bytes(part.begin, part.end - part.begin);
        }
    }
    if (atom.name == "----") {
        item.key += QLatin1Char(':') + mean + QLatin1Char(':') + name;
        const QString freeform = QStringLiteral("----:%1:%2").arg(mean, name);
        for (const IdentifierKeys::Key &identifier : IdentifierKeys::all()) {
            if (freeform == QLatin1String(identifier.mp4Atom))
                item.properties = QStringList{QLatin1String(identifier.property)};
        }
    }
    // TagLib writes an old numbered genre back as the genre's name, which
    // is the same genre.
    if (atom.name == "gnre" && parts.size() == 1 &&
        parts.first().end - parts.first().payload >= 10) {
        const int number = int(r.be(parts.first().payload + 8, 2));
        const TagLib::String genre = TagLib::ID3v1::genre(number - 1);
        if (!genre.isEmpty()) {
            item.key = path + nameOf("\xA9gen");
            item.content = QByteArray::fromHex("00000001") + QByteArray(genre.toCString(true));
        }
    }
    return item;
}

class Tree
{
public:
    explicit Tree(const ByteReader &r)
        : r(r)
    {
    }

    bool read(qint64 begin, qint64 end, const QString &path, int depth)
    {
        if (depth > depthLimit) {
            error = QStringLiteral("its atoms nest too deeply");
            return false;
        }
        QVector<Atom> atoms;
        if (!children(r, begin, end, &atoms, &error))
            return false;
        const QStringList names = namesOf(atoms);
        for (int i = 0; i < atoms.size(); ++i) {
            const Atom &atom = atoms.at(i);
            const QString inner = path + names.at(i);
            if (atom.name == "mdat")
                media.append({atom.payload, atom.end});
            if (isSkipped(atom.name))
                continue;
            if (atom.name == "ilst") {
                if (!list(atom, inner + QLatin1Char('/')))
                    return false;
            } else if (isContainer(atom.name)) {
                qint64 first = atom.payload;
                // iTunes' meta is a full atom, with a version and flags before
                // its children; QuickTime's starts right away with its hdlr.
                if (atom.name == "meta" && !r.matches(atom.payload + 4, "hdlr", 4))
                    first += 4;
                if (first > atom.end) {
                    error = QStringLiteral("its %1 atom is cut short").arg(inner);
                    return false;
                }
                if (!read(first, atom.end, inner + QLatin1Char('/'), depth + 1))
                    return false;
            } else {
                Item item;
                item.family = family;
                item.key = inner;
                if (atom.name == "stco" || atom.name == "co64")
                    offsetTables.append({items.size(), atom});
                else
                    item.content = r.bytes(atom.payload, atom.end - atom.payload);
                items.append(item);
            }
        }
        return true;
    }

    // Where every chunk offset points, as the media data run and the place
    // within it: the same for a file whose tag grew and moved the audio
    // along with its offsets, different for one whose offsets were left
    // behind, which no longer plays.
    bool offsets()
    {
        for (const auto &table : qAsConst(offsetTables)) {
            const Atom &atom = table.second;
            Item &item = items[table.first];
            const int width = atom.name == "co64" ? 8 : 4;
            const qint64 length = atom.end - atom.payload;
            const quint64 count = length >= 8 ? r.be(atom.payload + 4, 4) : 0;
            if (length < 8 || count > quint64((length - 8) / width)) {
                error = QStringLiteral("its chunk offsets in %1 run past their atom").arg(item.key);
                return false;
            }
            item.content = r.bytes(atom.payload, 8);
            item.content.reserve(8 + int(qMin<quint64>(count, 1 << 24)) * 12);
            for (quint64 i = 0; i < count; ++i) {
                const qint64 offset = qint64(r.be(atom.payload + 8 + qint64(i) * width, width));
                int run = 0;
                while (run < media.size() &&
                       (offset < media.at(run).begin || offset >= media.at(run).end))
                    ++run;
                if (run == media.size()) {
                    error = QStringLiteral("a chunk offset in %1 points outside the media data")
                                .arg(item.key);
                    return false;
                }
                const qint64 within = offset - media.at(run).begin;
                for (int shift = 24; shift >= 0; shift -= 8)
                    item.content += char((run >> shift) & 0xFF);
                for (int shift = 56; shift >= 0; shift -= 8)
                    item.content += char((within >> shift) & 0xFF);
            }
        }
        return true;
    }

    const ByteReader &r;
    QVector<Item> items;
    QVector<Media> media;
    QVector<QPair<int, Atom>> offsetTables;
    QString error;

private:
    // The item list's own header changes with every item; each item stands
    // for itself.
    bool list(const Atom &atom, const QString &path)
    {
        QVector<Atom> atoms;
        if (!children(r, atom.payload, atom.end, &atoms, &error))
            return false;
        for (const Atom &child : qAsConst(atoms)) {
            if (!isSkipped(child.name))
                items.append(ilstItem(r, child, path));
        }
        return true;
    }
};

} // namespace

bool Mp4Inventory::read(const uchar *data,
                        qint64 size,
                        QVector<TagInventory::Item> *items,
                        QString *error)
{
    const ByteReader r(data, size);
    Tree tree(r);
    if (!tree.read(0, size, QString(), 0) || !tree.offsets()) {
        *error = tree.error;
        return false;
    }
    *items += tree.items;
    return true;
}
