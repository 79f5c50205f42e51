#include "tagfile/changejournal.h"

#include "base/fileutils.h"

#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A journal is a text file of JSON records, one a line, each appended and
// flushed on its own. A crash while one is written leaves at most that line
// torn, and a line that does not read as a record is passed over: what came
// before it stays as it was.
//
// A list of journals counts what was done from the short records alone (the
// header, the ends of changes, the undos) and never decodes the long ones
// that carry the values and covers of saves. Every record begins with its
// type, for a person who reads one.
const char headerType[] = "journal";
const char saveType[] = "save";
const char savedType[] = "saved";
const char moveType[] = "move";
const char movedType[] = "moved";
const char undoneType[] = "undone";

const int kept = 10;
const QLatin1String suffix(".jsonl");
// Longer than any record but those of saves: the header holds a path at
// most, escaped.
const int shortRecord = 64 * 1024;

// Names sort by date: the time of the apply in UTC, so that a change of the
// clocks cannot reorder them, and a count where two applies began in the same
// millisecond.
const QRegularExpression &idPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{8}-\\d{6}-\\d{3}(-\\d{2,})?$"));
    return pattern;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString pathOf(const QString &id)
{
    return ChangeJournal::folder() + QLatin1Char('/') + id + suffix;
}

// The ids of the kept journals, oldest first.
QStringList ids()
{
    QStringList names;
    const QStringList files =
        QDir(ChangeJournal::folder())
            .entryList({QLatin1Char('*') + suffix}, QDir::Files | QDir::NoDotAndDotDot);
    for (const QString &file : files) {
        const QString id = file.chopped(suffix.size());
        if (idPattern().match(id).hasMatch())
            names << id;
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Strings, flags and nothing are what most values are, and are written as
// JSON has them, readable; a whole number as a number, and a null string,
// which JSON cannot tell from an empty one, as a text of none. Anything else
// goes through QDataStream, which gives back exactly the value it was given.
QJsonValue encode(const QVariant &value)
{
    if (!value.isValid())
        return QJsonValue();
    if (value.userType() == QMetaType::QString)
        return value.isNull() ? QJsonValue(QJsonObject{{QStringLiteral("text"), QJsonValue()}})
                              : QJsonValue(value.toString());
    if (value.userType() == QMetaType::Bool)
        return value.toBool();
    if (value.userType() == QMetaType::Int)
        return QJsonObject{{QStringLiteral("int"), value.toInt()}};
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_15);
    stream << value;
    return QJsonObject{{QStringLiteral("variant"), QString::fromLatin1(bytes.toBase64())}};
}

QVariant decode(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isBool())
        return value.toBool();
    const QJsonObject object = value.toObject();
    if (object.contains(QLatin1String("text")))
        return QString();
    if (object.contains(QLatin1String("int")))
        return object.value(QLatin1String("int")).toInt();
    if (object.contains(QLatin1String("variant"))) {
        const QByteArray bytes =
            QByteArray::fromBase64(object.value(QLatin1String("variant")).toString().toLatin1());
        QDataStream stream(bytes);
        stream.setVersion(QDataStream::Qt_5_15);
        QVariant result;
        stream >> result;
        return result;
    }
    return QVariant();
}

// A nanosecond time is beyond what a JSON number holds exactly.
QString number(qint64 value)
{
    return QString::number(value);
}

qint64 number(const QJsonValue &value)
{
    return value.toString().toLongLong();
}

QByteArray bytesOf(const QJsonValue &value)
{
    return QByteArray::fromBase64(value.toString().toLatin1());
}

QJsonObject propertyRecord(const TagChanges::Property &property)
{
    return {{QStringLiteral("name"), property.name},
            {QStringLiteral("kind"), int(property.kind)},
            {QStringLiteral("oldValue"), encode(property.oldValue)},
            {QStringLiteral("value"), encode(property.value)},
            {QStringLiteral("modified"), property.modified}};
}

TagChanges::Property propertyOf(const QJsonObject &record)
{
    TagChanges::Property property;
    property.name = record.value(QLatin1String("name")).toString();
    property.kind = TagChanges::Kind(record.value(QLatin1String("kind")).toInt());
    property.oldValue = decode(record.value(QLatin1String("oldValue")));
    property.value = decode(record.value(QLatin1String("value")));
    property.modified = record.value(QLatin1String("modified")).toBool();
    return property;
}

// The record of a line, with its type; none for a line torn by a crash.
// With brief, the records of saves and moves are passed over undecoded.
bool parse(const QByteArray &line, bool brief, QString *type, QJsonObject *record)
{
    if (brief && line.size() > shortRecord)
        return false;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    *record = document.object();
    *type = record->value(QLatin1String("type")).toString();
    return !type->isEmpty();
}

// Reads the records of a journal in order; false when it cannot be read or
// does not begin as a journal does.
template <typename Visit> bool readRecords(const QString &path, bool brief, Visit visit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool first = true;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        QString type;
        QJsonObject record;
        if (!parse(line, brief, &type, &record))
            continue;
        if (first && type != QLatin1String(headerType))
            return false;
        first = false;
        visit(type, record);
    }
    return !first;
}

} // namespace

QString ChangeJournal::folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/journals");
}

std::unique_ptr<ChangeJournal> ChangeJournal::create(const QString &musicFolder, QString *error)
{
    const QString where = folder();
    if (!QDir().mkpath(where) || !QFileInfo(where).isDir()) {
        *error = QStringLiteral("the folder %1 cannot be made").arg(where);
        return nullptr;
    }
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    std::unique_ptr<ChangeJournal> journal(new ChangeJournal);
    journal->count = 0;
    // O_EXCL makes the name this apply's alone, even against another
    // instance of the program.
    for (int count = 1;; ++count) {
        journal->id = count == 1 ? stamp
                                 : stamp + QLatin1Char('-') +
                                       QStringLiteral("%1").arg(count, 2, 10, QLatin1Char('0'));
        const int fd = ::open(QFile::encodeName(journal->path()).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              0600);
        if (fd >= 0) {
            ::close(fd);
            break;
        }
        if (errno != EEXIST || count > 99) {
            *error = systemError();
            return nullptr;
        }
    }
    const QJsonObject record{
        {QStringLiteral("date"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
        {QStringLiteral("musicFolder"), musicFolder}};
    if (!journal->append(headerType, record, error)) {
        QFile::remove(journal->path());
        return nullptr;
    }
    FileUtils::syncFolder(where);
    const QStringList names = ids();
    for (int i = 0; i < names.size() - kept; ++i)
        QFile::remove(pathOf(names.at(i)));
    return journal;
}

std::unique_ptr<ChangeJournal> ChangeJournal::open(const QString &id)
{
    // Only a name of our own: an id from elsewhere must not reach a file
    // outside the folder.
    if (!idPattern().match(id).hasMatch() || !QFileInfo(pathOf(id)).isFile())
        return nullptr;
    // Its header tells a journal; the rest is read when it is asked for,
    // once, and may hold hundreds of megabytes of covers.
    QFile file(pathOf(id));
    QString type;
    QJsonObject header;
    if (!file.open(QIODevice::ReadOnly) ||
        !parse(file.readLine(shortRecord), true, &type, &header) ||
        type != QLatin1String(headerType))
        return nullptr;
    std::unique_ptr<ChangeJournal> journal(new ChangeJournal);
    journal->id = id;
    return journal;
}

QVector<ChangeJournal::Info> ChangeJournal::list()
{
    QVector<Info> infos;
    QStringList names = ids();
    std::reverse(names.begin(), names.end());
    for (const QString &id : qAsConst(names)) {
        if (const std::unique_ptr<ChangeJournal> journal = open(id))
            infos.append(journal->info());
    }
    return infos;
}

ChangeJournal::Info ChangeJournal::info() const
{
    Info info;
    info.id = id;
    QVector<int> done;
    // A set: a journal of a large library holds thousands of entries.
    QSet<int> takenBack;
    readRecords(path(), true, [&](const QString &type, const QJsonObject &record) {
        if (type == QLatin1String(headerType)) {
            info.date = QDateTime::fromString(record.value(QLatin1String("date")).toString(),
                                              Qt::ISODateWithMs)
                            .toLocalTime();
            info.musicFolder = record.value(QLatin1String("musicFolder")).toString();
        } else if (type == QLatin1String(savedType) || type == QLatin1String(movedType)) {
            done.append(record.value(QLatin1String("entry")).toInt());
            ++(type == QLatin1String(savedType) ? info.files : info.moves);
        } else if (type == QLatin1String(undoneType)) {
            takenBack.insert(record.value(QLatin1String("entry")).toInt());
        }
    });
    info.undone = std::all_of(
        done.cbegin(), done.cend(), [&](int index) { return takenBack.contains(index); });
    return info;
}

QVector<ChangeJournal::Entry> ChangeJournal::entries() const
{
    QVector<Entry> entries;
    const auto entryOf = [&](const QJsonObject &record, Entry::Type type) -> Entry * {
        const int index = record.value(QLatin1String("entry")).toInt(-1);
        if (index < 0 || index >= entries.size() || entries.at(index).type != type)
            return nullptr;
        return &entries[index];
    };
    readRecords(path(), false, [&](const QString &type, const QJsonObject &record) {
        if (type == QLatin1String(saveType)) {
            Entry entry;
            entry.type = Entry::Save;
            entry.path = record.value(QLatin1String("path")).toString();
            const QJsonArray properties = record.value(QLatin1String("properties")).toArray();
            for (const QJsonValue &property : properties)
                entry.changes.addProperty(propertyOf(property.toObject()));
            entry.changes.setCover(record.value(QLatin1String("coverModified")).toBool(),
                                   bytesOf(record.value(QLatin1String("cover"))));
            entries.append(entry);
        } else if (type == QLatin1String(moveType)) {
            Entry entry;
            entry.type = Entry::Move;
            entry.path = record.value(QLatin1String("source")).toString();
            entry.destination = record.value(QLatin1String("destination")).toString();
            entry.folder = record.value(QLatin1String("folder")).toBool();
            entries.append(entry);
        } else if (type == QLatin1String(savedType)) {
            if (Entry *entry = entryOf(record, Entry::Save)) {
                entry->done = true;
                entry->after.size = number(record.value(QLatin1String("size")));
                entry->after.modified = number(record.value(QLatin1String("modified")));
            }
        } else if (type == QLatin1String(movedType)) {
            if (Entry *entry = entryOf(record, Entry::Move))
                entry->done = true;
        } else if (type == QLatin1String(undoneType)) {
            const int index = record.value(QLatin1String("entry")).toInt(-1);
            if (index >= 0 && index < entries.size())
                entries[index].undone = true;
        }
    });
    return entries;
}

bool ChangeJournal::aboutToSave(const QString &path, const TagChanges &changes, QString *error)
{
    QJsonArray properties;
    for (const TagChanges::Property &property : changes.properties())
        properties.append(propertyRecord(property));
    const QJsonObject record{
        {QStringLiteral("path"), path},
        {QStringLiteral("properties"), properties},
        {QStringLiteral("coverModified"), changes.isCoverModified()},
        {QStringLiteral("cover"), QString::fromLatin1(changes.cover().toBase64())}};
    return begin(saveType, record, error);
}

bool ChangeJournal::saved(const GuardedSave::FileState &after, QString *error)
{
    return end(savedType,
               {{QStringLiteral("size"), number(after.size)},
                {QStringLiteral("modified"), number(after.modified)}},
               error);
}

bool ChangeJournal::aboutToMove(const QString &source,
                                const QString &destination,
                                bool folder,
                                QString *error)
{
    const QJsonObject record{{QStringLiteral("source"), source},
                             {QStringLiteral("destination"), destination},
                             {QStringLiteral("folder"), folder}};
    return begin(moveType, record, error);
}

bool ChangeJournal::moved(QString *error)
{
    return end(movedType, {}, error);
}

bool ChangeJournal::undone(int index, QString *error)
{
    return append(undoneType, {{QStringLiteral("entry"), index}}, error);
}

QString ChangeJournal::path() const
{
    return pathOf(id);
}

bool ChangeJournal::begin(const char *type, const QJsonObject &record, QString *error)
{
    if (count < 0)
        count = entries().size();
    if (!append(type, record, error))
        return false;
    pending = count++;
    return true;
}

bool ChangeJournal::end(const char *type, QJsonObject record, QString *error)
{
    if (pending < 0) {
        *error = QStringLiteral("no change was recorded before it");
        return false;
    }
    record.insert(QStringLiteral("entry"), pending);
    if (!append(type, record, error, false))
        return false;
    pending = -1;
    return true;
}

bool ChangeJournal::append(const char *type,
                           const QJsonObject &record,
                           QString *error,
                           bool durable)
{
    // The type first: {"type":"...", then the rest of the record.
    QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact);
    line.remove(0, 1);
    line.prepend(QByteArray("{\"type\":\"") + type + (record.isEmpty() ? "\"" : "\","));
    line.append('\n');
    const int fd = ::open(QFile::encodeName(path()).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        *error = systemError();
        return false;
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0) {
        *error = systemError();
        ::close(fd);
        return false;
    }
    // A line torn by an earlier crash is ended, so that it does not swallow
    // this record.
    char last = '\n';
    if (info.st_size > 0 && !FileUtils::readAt(fd, &last, 1, info.st_size - 1))
        last = '\n';
    if (last != '\n')
        line.prepend('\n');
    const bool written = FileUtils::writeAt(fd, line.constData(), line.size(), info.st_size) &&
                         (!durable || ::fdatasync(fd) == 0);
    if (!written) {
        *error = systemError();
        // Half a record would be read as a change made; the change will not
        // be.
        if (::ftruncate(fd, info.st_size) == 0)
            ::fdatasync(fd);
    }
    ::close(fd);
    return written;
}
