#include "tags/savejournal.h"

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
const char magic[4] = {'S', 'V', 'J', '2'};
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

void syncFolder(const QString &folder)
{
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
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
        syncFolder(folder);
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

// The kind of the record at slot, the length of its body and the number of
// its log; Empty for none or one cut short.
Kind check(int fd, qint64 slot, qint64 *bodyLength, quint64 *number = nullptr)
{
    char head[headerSize];
    if (!FileUtils::readAt(fd, head, headerSize, slot) || std::memcmp(head, magic, 4) != 0)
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

// Whether the file already holds every byte the record says a save wrote.
bool isComplete(int fd,
                qint64 size,
                int journalFd,
                qint64 data,
                qint64 newSize,
                const QVector<SaveJournal::Region> &regions)
{
    if (size != newSize)
        return false;
    QByteArray recorded;
    QByteArray actual;
    for (const SaveJournal::Region &region : regions) {
        for (qint64 done = 0; done < region.length;) {
            const int length = int(qMin(chunkSize, region.length - done));
            recorded.resize(length);
            actual.resize(length);
            if (!FileUtils::readAt(journalFd, recorded.data(), length, data) ||
                !FileUtils::readAt(fd, actual.data(), length, region.offset + done) ||
                recorded != actual)
                return false;
            done += length;
            data += length;
        }
    }
    return true;
}

// Writes the recorded bytes into the file again: what the interrupted write
// did, wholly or partly, it does once more. A file whose size is neither the
// old nor the new one was changed by someone else since, and is left alone.
// The body holds the length of the description, the description, then the
// bytes of every region in order.
QString replay(int journalFd, qint64 slot, qint64 bodyLength)
{
    const QString damaged = QStringLiteral("The journal of saves is damaged; nothing was changed");
    const qint64 body = slot + headerSize;
    char lengthBytes[4];
    if (bodyLength < 4 || !FileUtils::readAt(journalFd, lengthBytes, 4, body))
        return damaged;
    const qint64 metaLength = qFromBigEndian<quint32>(lengthBytes);
    if (metaLength > bodyLength - 4 || metaLength > 64 * 1024 * 1024)
        return damaged;
    QByteArray meta(int(metaLength), Qt::Uninitialized);
    if (!FileUtils::readAt(journalFd, meta.data(), metaLength, body + 4))
        return damaged;
    QDataStream stream(meta);
    stream.setVersion(QDataStream::Qt_5_15);
    QString file;
    QString copy;
    qint64 oldSize = 0;
    qint64 newSize = 0;
    quint32 count = 0;
    stream >> file >> copy >> oldSize >> newSize >> count;
    QVector<SaveJournal::Region> regions;
    qint64 total = 0;
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        SaveJournal::Region region;
        stream >> region.offset >> region.length;
        if (region.offset < 0 || region.length < 0 || region.offset + region.length > newSize)
            return damaged;
        regions.append(region);
        total += region.length;
    }
    qint64 data = body + 4 + metaLength;
    if (stream.status() != QDataStream::Ok || regions.size() != int(count) ||
        4 + metaLength + total != bodyLength)
        return damaged;
    removeCopy(copy);
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return QStringLiteral("An interrupted save of %1 could not be completed: %2")
            .arg(file, systemError());
    struct stat info
    {
    };
    QString result;
    bool written = true;
    if (::fstat(fd, &info) != 0 || (info.st_size != oldSize && info.st_size != newSize)) {
        result = QStringLiteral("An interrupted save of %1 was not completed: the file has been "
                                "changed since")
                     .arg(file);
    } else if (isComplete(fd, info.st_size, journalFd, data, newSize, regions)) {
        // Saved and written in full before the crash.
    } else {
        QByteArray chunk;
        for (const SaveJournal::Region &region : qAsConst(regions)) {
            for (qint64 done = 0; written && done < region.length;) {
                chunk.resize(int(qMin(chunkSize, region.length - done)));
                written =
                    FileUtils::readAt(journalFd, chunk.data(), chunk.size(), data) &&
                    FileUtils::writeAt(fd, chunk.constData(), chunk.size(), region.offset + done);
                done += chunk.size();
                data += chunk.size();
            }
        }
        if (!written || ::ftruncate(fd, newSize) != 0 || ::fdatasync(fd) != 0)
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
    bool any = false;
    for (qint64 at = commitSlot; check(fd, at, &length, &number) == Commit;
         at += headerSize + length) {
        if (any && number != first)
            break;
        first = number;
        any = true;
        const QString line = replay(fd, at, length);
        if (!line.isEmpty()) {
            lines << line;
            qWarning().noquote() << line;
        }
    }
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
                            const char *saved)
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
