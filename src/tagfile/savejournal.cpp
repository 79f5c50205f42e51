#include "tagfile/savejournal.h"

#include "base/fileutils.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QMutex>
#include <QStandardPaths>
#include <QVector>
#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each record is a header (the magic, its kind, the length of its body, the
// body's MD5 and the number of the log it belongs to), then the body. A record
// whose body does not match its sum was cut short by a crash before its flush
// ended, so before its file was touched.
//
// The first 4 KiB note the copy of the save in progress. The log of saves
// follows: one record per save, appended. The files a save wrote are not
// flushed one by one (a flush of the disk costs more than the rest of a save):
// their records stay in the log, so a power cut before the system wrote them
// still finds their bytes at the next start, and every 32 saves, or when the
// log is full, they are flushed together and the log starts again under a new
// number, which tells its records from the older ones still behind them.
//
// A record of a save also holds a sum of each block of the bytes the save
// writes over, as they were, and where they are few the bytes themselves:
// what recovery finds there is then either the save's own bytes, bytes it
// had not reached yet, or another program's.
const char magic[4] = {'S', 'V', 'J', '3'};
// Records an earlier version left, before it summed the old bytes: they are
// completed as that version would have completed them.
const char olderMagic[4] = {'S', 'V', 'J', '2'};
const int headerSize = 40;
enum Kind : quint32 { Empty = 0, Copy = 1, Commit = 2 };
// Written once and flushed with its folder, so that a record written into it
// later changes no size: flushing it then is as quick as flushing data gets.
const qint64 preparedSize = 4 * 1024 * 1024;
const int pendingLimit = 32;

QMutex journalMutex;
int journalFd = -1;
QString journalPath;
// Where the next record of the log goes; -1 until this process has
// completed what the journal held when it started.
qint64 logEnd = -1;
quint64 logNumber = 0;
// Duplicates of the descriptors of the files written since the last flush.
QVector<int> pending;

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The journal, open; -1 with the reason in error when it cannot be.
int journal(QString *error)
{
    const QString wanted = SaveJournal::path();
    if (journalFd >= 0 && wanted == journalPath)
        return journalFd;
    if (journalFd >= 0)
        ::close(journalFd);
    journalFd = -1;
    journalPath = wanted;
    logEnd = -1;
    const QString folder = QFileInfo(wanted).absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("the folder %1 cannot be made").arg(folder);
        return -1;
    }
    const QByteArray name = QFile::encodeName(wanted);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = systemError();
        return -1;
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) == 0 && info.st_size < preparedSize) {
        const QByteArray zeros(int(preparedSize - info.st_size), '\0');
        if (!FileUtils::writeAt(fd, zeros.constData(), zeros.size(), info.st_size) ||
            ::fsync(fd) != 0) {
            *error = systemError();
            ::close(fd);
            return -1;
        }
        FileUtils::syncFolder(folder);
    }
    journalFd = fd;
    return fd;
}

QByteArray header(Kind kind, qint64 length, const QByteArray &sum, quint64 number = 0)
{
    uchar bytes[headerSize] = {};
    std::memcpy(bytes, magic, 4);
    qToBigEndian(quint32(kind), bytes + 4);
    qToBigEndian(quint64(length), bytes + 8);
    std::memcpy(bytes + 16, sum.constData(), 16);
    qToBigEndian(number, bytes + 32);
    return QByteArray(reinterpret_cast<const char *>(bytes), headerSize);
}

const qint64 copySlot = 0;
const qint64 commitSlot = 4096;

// Records of saves of large files hold many megabytes; they are read and
// written a piece at a time.
const qint64 chunkSize = 1024 * 1024;

// The kind of the record at slot, the length of its body, the number of its
// log and whether an earlier version wrote it; Empty for none or one cut
// short.
Kind check(
    int fd, qint64 slot, qint64 *bodyLength, quint64 *number = nullptr, bool *older = nullptr)
{
    char head[headerSize];
    if (!FileUtils::readAt(fd, head, headerSize, slot) ||
        (std::memcmp(head, magic, 4) != 0 && std::memcmp(head, olderMagic, 4) != 0))
        return Empty;
    const quint32 kind = qFromBigEndian<quint32>(head + 4);
    const quint64 length = qFromBigEndian<quint64>(head + 8);
    struct stat info
    {
    };
    if ((kind != Copy && kind != Commit) || ::fstat(fd, &info) != 0 ||
        length > quint64(info.st_size) || slot + headerSize + qint64(length) > info.st_size)
        return Empty;
    QCryptographicHash sum(QCryptographicHash::Md5);
    QByteArray chunk;
    for (qint64 done = 0; done < qint64(length);) {
        chunk.resize(int(qMin(chunkSize, qint64(length) - done)));
        if (!FileUtils::readAt(fd, chunk.data(), chunk.size(), slot + headerSize + done))
            return Empty;
        sum.addData(chunk);
        done += chunk.size();
    }
    if (sum.result() != QByteArray(head + 16, 16))
        return Empty;
    *bodyLength = qint64(length);
    if (number)
        *number = qFromBigEndian<quint64>(head + 32);
    if (older)
        *older = std::memcmp(head, olderMagic, 4) == 0;
    return Kind(kind);
}

void clearCopy(int fd)
{
    const QByteArray zeros(headerSize, '\0');
    FileUtils::writeAt(fd, zeros.constData(), zeros.size(), copySlot);
}

void clear(int fd, bool durable)
{
    const QByteArray zeros(headerSize, '\0');
    FileUtils::writeAt(fd, zeros.constData(), zeros.size(), commitSlot);
    FileUtils::writeAt(fd, zeros.constData(), zeros.size(), copySlot);
    if (durable)
        ::fdatasync(fd);
}

// Only what a save made is ever removed, whatever a damaged journal says.
void removeCopy(const QString &copy)
{
    const QFileInfo info(copy);
    if (info.fileName().startsWith(QLatin1Char('.')) &&
        info.fileName().endsWith(QLatin1String(".sorvanel-save")) && info.isFile() &&
        !info.isSymLink())
        QFile::remove(copy);
}

// The old bytes are summed a block at a time, in blocks at the places where
// the save compared the files: a write cut short tears at most one of them.
const qint64 blockSize = 4096;
const int sumSize = 20;
// The description of a save, sums included, is read whole: a save that
// writes over some 13 GB or more is not made in place.
const qint64 metaLimit = 64 * 1024 * 1024;
// Up to this many old bytes are kept as they are: enough for a tag edited
// within its padding, the most common save.
const qint64 keptLimit = 64 * 1024;

// Calls visit(begin, end, at) for every block a save changes, in the order
// the save changes them: the blocks of each region, at the place at of their
// bytes among the recorded ones, then those a shrinking file loses at its
// end, at -1. Stops when visit returns false.
template <typename Visit>
void forEachBlock(const QVector<SaveJournal::Region> &regions,
                  qint64 oldSize,
                  qint64 newSize,
                  Visit visit)
{
    qint64 at = 0;
    for (const SaveJournal::Region &region : regions) {
        const qint64 regionEnd = region.offset + region.length;
        for (qint64 begin = region.offset; begin < regionEnd;) {
            const qint64 end = qMin(regionEnd, (begin / blockSize + 1) * blockSize);
            if (!visit(begin, end, at + begin - region.offset))
                return;
            begin = end;
        }
        at += region.length;
    }
    for (qint64 begin = newSize; begin < oldSize;) {
        const qint64 end = qMin(oldSize, (begin / blockSize + 1) * blockSize);
        if (!visit(begin, end, qint64(-1)))
            return;
        begin = end;
    }
}

// How many of the blocks a save changes held bytes before it.
int oldBlocks(const QVector<SaveJournal::Region> &regions, qint64 oldSize, qint64 newSize)
{
    int count = 0;
    forEachBlock(regions, oldSize, newSize, [&](qint64 begin, qint64, qint64) {
        count += begin < oldSize ? 1 : 0;
        return true;
    });
    return count;
}

// How many bytes of the file as it was the regions of a save write over.
qint64 oldBytes(const QVector<SaveJournal::Region> &regions, qint64 oldSize)
{
    qint64 count = 0;
    for (const SaveJournal::Region &region : regions)
        count += qMax<qint64>(0, qMin(region.offset + region.length, oldSize) - region.offset);
    return count;
}

// A save as its record describes it.
struct Record
{
    QString file;
    QString copy;
    qint64 oldSize = 0;
    qint64 newSize = 0;
    QVector<SaveJournal::Region> regions;
    // The sums of the old bytes of the blocks the save changes, in order;
    // none in a record of an earlier version.
    QByteArray sums;
    // Those old bytes themselves, in the same order, or none.
    QByteArray kept;
    bool older = false;
    // Where the new bytes of the regions begin in the journal.
    qint64 data = 0;
};

// The body holds the length of the description, the description (with the
// sums of the old bytes), then the bytes of every region in order.
bool parse(int journalFd, qint64 slot, qint64 bodyLength, bool older, Record *record)
{
    const qint64 body = slot + headerSize;
    char lengthBytes[4];
    if (bodyLength < 4 || !FileUtils::readAt(journalFd, lengthBytes, 4, body))
        return false;
    const qint64 metaLength = qFromBigEndian<quint32>(lengthBytes);
    if (metaLength > bodyLength - 4 || metaLength > metaLimit)
        return false;
    QByteArray meta(int(metaLength), Qt::Uninitialized);
    if (!FileUtils::readAt(journalFd, meta.data(), metaLength, body + 4))
        return false;
    QDataStream stream(meta);
    stream.setVersion(QDataStream::Qt_5_15);
    quint32 count = 0;
    stream >> record->file >> record->copy >> record->oldSize >> record->newSize >> count;
    if (record->oldSize < 0 || record->newSize < 0)
        return false;
    qint64 total = 0;
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        SaveJournal::Region region;
        stream >> region.offset >> region.length;
        if (region.offset < 0 || region.length < 0 ||
            region.offset + region.length > record->newSize)
            return false;
        record->regions.append(region);
        total += region.length;
    }
    record->older = older;
    if (!older) {
        stream >> record->sums >> record->kept;
        if (record->sums.size() !=
                qint64(sumSize) * oldBlocks(record->regions, record->oldSize, record->newSize) ||
            (!record->kept.isEmpty() &&
             record->kept.size() != oldBytes(record->regions, record->oldSize)))
            return false;
    }
    record->data = body + 4 + metaLength;
    return stream.status() == QDataStream::Ok && record->regions.size() == int(count) &&
           4 + metaLength + total == bodyLength;
}

enum class Found { Saved, Interrupted, Changed };

// What the file of size bytes open as fd holds of the save: all of it, or
// what a write cut short leaves, or bytes the record does not know, which
// another program wrote since. The save writes its regions in order and
// cuts a shrinking file last: so the file holds, block by block, the new
// bytes up to where the write stopped, perhaps one block torn there (new
// bytes, then old ones, which only kept bytes tell to the last), then the old
// bytes, and none past the old end the write had not reached, its size
// anywhere between the old and the new. A power cut may keep the written
// blocks in any order, but never bytes of neither kind.
// A record of an earlier version holds no sums, and a file of its old or
// new size is taken for what the save left.
Found inspect(int fd, qint64 size, int journalFd, const Record &record)
{
    const qint64 low = qMin(record.oldSize, record.newSize);
    const qint64 high = qMax(record.oldSize, record.newSize);
    if (record.older ? size != record.oldSize && size != record.newSize : size < low || size > high)
        return Found::Changed;
    bool saved = size == record.newSize;
    bool known = true;
    // Whether a block before this one is not written yet, or torn.
    bool behind = false;
    bool torn = false;
    int block = 0;
    qint64 keptAt = 0;
    QByteArray recorded;
    QByteArray actual;
    forEachBlock(
        record.regions, record.oldSize, record.newSize, [&](qint64 begin, qint64 end, qint64 at) {
            const qint64 present = qBound(begin, size, end) - begin;
            actual.resize(int(present));
            const QByteArray sum = begin < record.oldSize && !record.older
                                       ? record.sums.mid(block++ * sumSize, sumSize)
                                       : QByteArray();
            // The length of the old bytes in this block, and where they are
            // among the kept ones.
            const qint64 oldEnd = qBound(begin, record.oldSize, end) - begin;
            const qint64 keptBegin = keptAt;
            if (at >= 0)
                keptAt += oldEnd;
            qint64 same = 0;
            if (present > 0 && !FileUtils::readAt(fd, actual.data(), present, begin)) {
                known = false;
                return false;
            }
            if (at >= 0) {
                recorded.resize(int(end - begin));
                if (!FileUtils::readAt(
                        journalFd, recorded.data(), recorded.size(), record.data + at)) {
                    known = false;
                    return false;
                }
                while (same < present && actual.at(int(same)) == recorded.at(int(same)))
                    ++same;
            }
            // Written in full; for the end a shrinking file loses, cut off.
            if (at >= 0 ? same == end - begin : present == 0) {
                known = !torn;
                return known;
            }
            saved = false;
            if (record.older)
                return false;
            // Not written yet: the old bytes as they were, and past the old end
            // nothing, or the hole a power cut leaves.
            const bool old =
                present >= oldEnd &&
                (oldEnd == 0 || QCryptographicHash::hash(actual.left(int(oldEnd)),
                                                         QCryptographicHash::Sha1) == sum) &&
                actual.mid(int(oldEnd)).count('\0') == present - oldEnd;
            if (old) {
                behind = true;
                return true;
            }
            // Torn where the write stopped: new bytes, then the old ones; every
            // byte past the old end was written by the save.
            known = !behind && at >= 0 && same > 0 &&
                    (begin + present <= record.oldSize || same == present) &&
                    (record.kept.isEmpty() || same >= oldEnd ||
                     actual.mid(int(same), int(oldEnd - same)) ==
                         record.kept.mid(int(keptBegin + same), int(oldEnd - same)));
            behind = torn = true;
            return known;
        });
    if (!known)
        return Found::Changed;
    return saved ? Found::Saved : Found::Interrupted;
}

// Writes the recorded bytes into the file again: what the interrupted write
// did, wholly or partly, it does once more. A file that holds bytes the save
// did not write was changed by someone else since, and is left alone; where a
// later record of the log saves the same file, that one tells.
QString replay(int journalFd, const Record &record, bool savedAgain)
{
    removeCopy(record.copy);
    const QString &file = record.file;
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("An interrupted save of %1 could not be completed: %2")
            .arg(file, systemError());
    struct stat info
    {
    };
    QString result;
    const Found found = ::fstat(fd, &info) != 0
                            ? Found::Changed
                            : inspect(fd, qint64(info.st_size), journalFd, record);
    if (found == Found::Changed) {
        if (!savedAgain)
            result = QStringLiteral("An interrupted save of %1 was not completed: the file has "
                                    "been changed since")
                         .arg(file);
    } else if (found == Found::Interrupted) {
        bool written = true;
        qint64 data = record.data;
        QByteArray chunk;
        for (const SaveJournal::Region &region : record.regions) {
            for (qint64 done = 0; written && done < region.length;) {
                chunk.resize(int(qMin(chunkSize, region.length - done)));
                written =
                    FileUtils::readAt(journalFd, chunk.data(), chunk.size(), data) &&
                    FileUtils::writeAt(fd, chunk.constData(), chunk.size(), region.offset + done);
                done += chunk.size();
                data += chunk.size();
            }
        }
        if (!written || ::ftruncate(fd, record.newSize) != 0 || ::fdatasync(fd) != 0)
            result = QStringLiteral("An interrupted save of %1 could not be completed: %2")
                         .arg(file, systemError());
        else
            result = QStringLiteral("An interrupted save of %1 was completed").arg(file);
    }
    ::close(fd);
    return result;
}

// Flushes the files written since the last flush; their records are then
// no longer needed, and the log starts again.
void flushPending()
{
    for (const int fd : qAsConst(pending)) {
        ::fdatasync(fd);
        ::close(fd);
    }
    pending.clear();
    logEnd = commitSlot;
    logNumber = (quint64(QDateTime::currentMSecsSinceEpoch()) << 16) ^ quint64(::getpid()) ^
                (logNumber + 1);
}

// With the lock held: completes every save of the log, in order, and
// removes the copy of the save in progress.
QStringList recoverLocked(int fd)
{
    QStringList lines;
    qint64 length = 0;
    quint64 number = 0;
    quint64 first = 0;
    bool older = false;
    bool any = false;
    QVector<Record> records;
    for (qint64 at = commitSlot; check(fd, at, &length, &number, &older) == Commit;
         at += headerSize + length) {
        if (any && number != first)
            break;
        first = number;
        any = true;
        Record record;
        if (parse(fd, at, length, older, &record))
            records.append(record);
        else
            lines << QStringLiteral("The journal of saves is damaged; nothing was changed");
    }
    for (int i = 0; i < records.size(); ++i) {
        bool savedAgain = false;
        for (int later = i + 1; later < records.size(); ++later)
            savedAgain = savedAgain || records.at(later).file == records.at(i).file;
        const QString line = replay(fd, records.at(i), savedAgain);
        if (!line.isEmpty())
            lines << line;
    }
    for (const QString &line : qAsConst(lines))
        qWarning().noquote() << line;
    if (check(fd, copySlot, &length) == Copy) {
        any = true;
        QByteArray body(int(qMin<qint64>(length, commitSlot)), Qt::Uninitialized);
        FileUtils::readAt(fd, body.data(), body.size(), copySlot + headerSize);
        QDataStream stream(body);
        stream.setVersion(QDataStream::Qt_5_15);
        QString path;
        stream >> path;
        if (stream.status() == QDataStream::Ok)
            removeCopy(path);
    }
    flushPending();
    if (!any)
        return lines;
    clear(fd, true);
    // A large record grew the journal; it need not stay that large.
    struct stat info
    {
    };
    if (::fstat(fd, &info) == 0 && info.st_size > preparedSize)
        ::ftruncate(fd, preparedSize);
    return lines;
}

// Flushes what this process saved at its exit, so that the next start finds
// an empty journal.
struct FlushAtExit
{
    ~FlushAtExit() { SaveJournal::flush(); }
} flushAtExit;

} // namespace

QVector<SaveJournal::Region> SaveJournal::regionsBetween(const uchar *original,
                                                         qint64 originalSize,
                                                         const uchar *saved,
                                                         qint64 savedSize)
{
    const qint64 block = 4096;
    const qint64 common = qMin(originalSize, savedSize);
    QVector<Region> regions;
    const auto add = [&](qint64 begin, qint64 end) {
        if (!regions.isEmpty() && regions.last().offset + regions.last().length == begin)
            regions.last().length += end - begin;
        else
            regions.append({begin, end - begin});
    };
    for (qint64 offset = 0; offset < common; offset += block) {
        const qint64 length = qMin(block, common - offset);
        if (std::memcmp(original + offset, saved + offset, size_t(length)) != 0)
            add(offset, offset + length);
    }
    if (savedSize > common)
        add(common, savedSize);
    return regions;
}

QString SaveJournal::path()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/saves.journal");
}

QStringList SaveJournal::recover()
{
    QMutexLocker locker(&journalMutex);
    // Nothing to do where no save was ever made.
    if (journalFd < 0 && !QFileInfo::exists(path()))
        return {};
    QString error;
    const int fd = journal(&error);
    if (fd < 0)
        return {QStringLiteral("The journal of saves cannot be read: %1").arg(error)};
    return recoverLocked(fd);
}

void SaveJournal::begin(const QString &copy)
{
    QMutexLocker locker(&journalMutex);
    QString error;
    const int fd = journal(&error);
    if (fd < 0)
        return;
    // What the journal held when this process started is completed before
    // its place is taken.
    if (logEnd < 0)
        recoverLocked(fd);
    QByteArray body;
    QDataStream stream(&body, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_15);
    stream << copy;
    const QByteArray record =
        header(Copy, body.size(), QCryptographicHash::hash(body, QCryptographicHash::Md5)) + body;
    if (record.size() <= commitSlot - copySlot)
        FileUtils::writeAt(fd, record.constData(), record.size(), copySlot);
}

QString SaveJournal::commit(const QString &file,
                            const QString &copy,
                            qint64 oldSize,
                            qint64 newSize,
                            const QVector<Region> &regions,
                            const char *saved,
                            const char *original)
{
    QMutexLocker locker(&journalMutex);
    QString error;
    const int fd = journal(&error);
    if (fd < 0)
        return QStringLiteral("the journal of saves cannot be written (%1)").arg(error);
    QByteArray meta;
    QDataStream stream(&meta, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_15);
    stream << file << copy << oldSize << newSize << quint32(regions.size());
    qint64 total = 0;
    for (const Region &region : regions) {
        stream << region.offset << region.length;
        total += region.length;
    }
    QByteArray sums;
    sums.reserve(sumSize * oldBlocks(regions, oldSize, newSize));
    forEachBlock(regions, oldSize, newSize, [&](qint64 begin, qint64 end, qint64) {
        if (begin < oldSize)
            sums += QCryptographicHash::hash(
                QByteArray::fromRawData(original + begin, int(qMin(end, oldSize) - begin)),
                QCryptographicHash::Sha1);
        return true;
    });
    // The old bytes themselves where the save changes little, as a tag edited
    // within its padding does: a block the write tears is then checked to its
    // last byte, where sums leave its torn block unchecked.
    QByteArray kept;
    if (oldBytes(regions, oldSize) <= keptLimit) {
        for (const Region &region : regions) {
            if (region.offset < oldSize)
                kept.append(original + region.offset,
                            int(qMin(region.offset + region.length, oldSize) - region.offset));
        }
    }
    stream << sums << kept;
    if (meta.size() > metaLimit)
        return QStringLiteral("the file is too large to be saved in place");
    uchar lengthBytes[4];
    qToBigEndian(quint32(meta.size()), lengthBytes);
    meta.prepend(reinterpret_cast<const char *>(lengthBytes), 4);
    // The bytes go from the saved copy into the journal as they are, a
    // piece at a time, however large the change.
    QCryptographicHash sum(QCryptographicHash::Md5);
    sum.addData(meta);
    for (const Region &region : regions) {
        for (qint64 done = 0; done < region.length; done += chunkSize)
            sum.addData(saved + region.offset + done, int(qMin(chunkSize, region.length - done)));
    }
    if (logEnd < 0)
        recoverLocked(fd);
    const qint64 recordSize = headerSize + meta.size() + total;
    if (!pending.isEmpty() &&
        (pending.size() >= pendingLimit || logEnd + recordSize > preparedSize))
        flushPending();
    const qint64 body = logEnd + headerSize;
    bool written = FileUtils::writeAt(fd, meta.constData(), meta.size(), body);
    qint64 at = body + meta.size();
    for (const Region &region : regions) {
        written = written && FileUtils::writeAt(fd, saved + region.offset, region.length, at);
        at += region.length;
    }
    const QByteArray head = header(Commit, meta.size() + total, sum.result(), logNumber);
    if (!written || !FileUtils::writeAt(fd, head.constData(), head.size(), logEnd) ||
        ::fdatasync(fd) != 0) {
        error = systemError();
        // What was written must not be taken for a save to complete.
        const QByteArray zeros(headerSize, '\0');
        FileUtils::writeAt(fd, zeros.constData(), zeros.size(), logEnd);
        ::fdatasync(fd);
        return QStringLiteral("the journal of saves cannot be written (%1)").arg(error);
    }
    logEnd += recordSize;
    return {};
}

void SaveJournal::written(int fd)
{
    QMutexLocker locker(&journalMutex);
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        ::fdatasync(fd);
        return;
    }
    pending.append(copy);
}

void SaveJournal::finish()
{
    QMutexLocker locker(&journalMutex);
    // Left in the page cache: the note only says which copy to remove.
    if (journalFd >= 0)
        clearCopy(journalFd);
}

void SaveJournal::flush()
{
    QMutexLocker locker(&journalMutex);
    if (journalFd < 0 || pending.isEmpty())
        return;
    flushPending();
    clear(journalFd, true);
}
