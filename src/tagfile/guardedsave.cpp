#include "tagfile/guardedsave.h"

#include "base/fileutils.h"

#include "tagfile/audiopayload.h"
#include "tagfile/bytereader.h"
#include "tagfile/id3repair.h"
#include "tagfile/savejournal.h"
#include "tagfile/saverequest.h"
#include "tagfile/tagchanges.h"
#include "tagfile/tagfamilies.h"
#include "tagfile/taginventory.h"
#include "tagfile/taglibutils.h"
#include "tagfile/tagnames.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QSet>
#include <QThread>

#include <QScopeGuard>

#include <algorithm>
#include <iterator>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/fileref.h>

namespace {

int timeLimitOverride = 0;

// A copy of the largest file a run reads (1 GiB) is written in seconds; a
// save in a loop never ends.
int timeLimitFor(qint64 size)
{
    if (timeLimitOverride > 0)
        return timeLimitOverride;
    return 30 + int(size / (20 * 1024 * 1024));
}

const QString copySuffix = QStringLiteral(".sorvanel-save");

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool writeAll(int fd, const uchar *data, qint64 length, qint64 offset)
{
    return FileUtils::writeAt(fd, reinterpret_cast<const char *>(data), length, offset);
}

// A file's bytes, mapped read-only.
class Mapping
{
public:
    Mapping() = default;
    Mapping(const Mapping &) = delete;
    Mapping &operator=(const Mapping &) = delete;
    ~Mapping()
    {
        if (data)
            ::munmap(const_cast<uchar *>(data), size_t(size));
    }

    bool map(int fd, qint64 length)
    {
        size = length;
        if (length == 0)
            return true;
        void *address = ::mmap(nullptr, size_t(length), PROT_READ, MAP_SHARED, fd, 0);
        if (address == MAP_FAILED)
            return false;
        data = static_cast<const uchar *>(address);
        return true;
    }

    const uchar *data = nullptr;
    qint64 size = 0;
};

// The hidden copy the helper saves into: a new file of its own, never one
// that is already there (a link an attacker placed, say).
class Copy
{
public:
    explicit Copy(const QString &path)
        : path(path)
    {
    }
    Copy(const Copy &) = delete;
    Copy &operator=(const Copy &) = delete;
    ~Copy()
    {
        if (fd >= 0) {
            ::close(fd);
            ::unlink(QFile::encodeName(path).constData());
        }
    }

    // Not flushed: it is gone when the save is complete, and what goes into
    // the original is flushed in the journal of saves.
    bool make(int from, const Mapping &original)
    {
        QFile::remove(path);
        fd = ::open(
            QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        // Copied by the kernel, without touching the pages in this process;
        // through the mapping where the system cannot.
        loff_t in = 0;
        loff_t out = 0;
        while (in < original.size) {
            const ssize_t n = ::copy_file_range(from, &in, fd, &out, size_t(original.size - in), 0);
            if (n <= 0)
                return writeAll(fd, original.data + in, original.size - in, in);
        }
        return true;
    }

    // TagLib reads an ID3v2 tag only up to its first empty frame, and its
    // save would drop every frame after that one; the copy it saves is
    // given the tag without its empty frames, which hold nothing.
    bool dropEmptyId3Frames(const Mapping &original)
    {
        const ByteReader r(original.data, original.size);
        if (!r.has(0, 10) || !r.matches(0, "ID3", 3))
            return true;
        const qint64 length = 10 + qint64(r.syncSafe(6));
        if (length > original.size)
            return true;
        QByteArray tag(reinterpret_cast<const char *>(original.data), int(length));
        if (Id3Repair::dropEmptyFrames(&tag) == 0)
            return true;
        return FileUtils::writeAt(fd, tag.constData(), tag.size(), 0);
    }

    // What the helper left under the copy's name, which the checks read.
    bool map(Mapping *mapping) const
    {
        const int saved =
            ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (saved < 0)
            return false;
        struct stat info
        {
        };
        const bool ok = ::fstat(saved, &info) == 0 && S_ISREG(info.st_mode) &&
                        mapping->map(saved, info.st_size);
        ::close(saved);
        return ok;
    }

    const QString path;

private:
    int fd = -1;
};

struct OpenFileState
{
    dev_t device = 0;
    ino_t inode = 0;
    qint64 size = 0;
    qint64 modified = 0;

    static OpenFileState of(const struct stat &info)
    {
        return {info.st_dev,
                info.st_ino,
                qint64(info.st_size),
                qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
    }
    bool operator==(const OpenFileState &other) const
    {
        return device == other.device && inode == other.inode && size == other.size &&
               modified == other.modified;
    }
};

// The helper serving every save of this process, started on first use and
// again after it died or was stopped.
class Helper
{
public:
    ~Helper() { stop(); }

    void stop()
    {
        if (!process)
            return;
        process->kill();
        process->waitForFinished(5000);
        process.reset();
    }

    qint64 processId() const { return process ? process->processId() : 0; }

    SaveResult run(const SaveRequest &request, int seconds)
    {
        // A QProcess belongs to the thread that made it.
        if (process && process->thread() != QThread::currentThread())
            stop();
        // A helper that ended since the last save (killed, say) is replaced
        // before it is handed the next one.
        if (process && process->waitForFinished(0))
            process.reset();
        if (!process || process->state() != QProcess::Running) {
            const QString error = start();
            if (!error.isEmpty())
                return SaveResult::refused(error);
        }
        const QByteArray payload = request.encode();
        QByteArray frame;
        QDataStream(&frame, QIODevice::WriteOnly) << quint32(payload.size());
        frame += payload;
        QDeadlineTimer deadline(qint64(seconds) * 1000);
        process->write(frame);
        while (process->bytesToWrite() > 0) {
            if (!process->waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
                return SaveResult::refused(failure(seconds, deadline));
        }
        QByteArray reply;
        while (true) {
            reply += process->readAllStandardOutput();
            if (reply.size() >= 4) {
                quint32 length = 0;
                QDataStream(reply) >> length;
                if (quint32(reply.size()) >= 4 + length)
                    break;
            }
            if (deadline.hasExpired())
                return SaveResult::refused(failure(seconds, deadline));
            if (!process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))) &&
                process->bytesAvailable() == 0)
                return SaveResult::refused(failure(seconds, deadline));
        }
        QDataStream stream(reply.mid(4));
        bool ok = false;
        QString message;
        stream >> ok >> message;
        if (stream.status() != QDataStream::Ok)
            return SaveResult::refused(QStringLiteral("the save's helper answered nonsense"));
        return ok ? SaveResult::done() : SaveResult::refused(message);
    }

private:
    // Empty when the helper runs, else why it does not.
    QString start()
    {
        process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(GuardedSave::helperPath(), QStringList(), QIODevice::ReadWrite);
        if (!process->waitForStarted(10000)) {
            const QString error = process->errorString();
            process.reset();
            return QStringLiteral("the save's helper did not start (%1)").arg(error);
        }
        return {};
    }

    // The helper stopped answering: it ended, reached a limit or hangs.
    QString failure(int seconds, const QDeadlineTimer &deadline)
    {
        QString message;
        if (process->state() == QProcess::Running) {
            process->kill();
            process->waitForFinished(5000);
            message = deadline.hasExpired()
                          ? QStringLiteral("the save did not finish within %1 s").arg(seconds)
                          : QStringLiteral("the save's helper stopped answering");
        } else if (process->exitStatus() == QProcess::NormalExit &&
                   process->exitCode() == SaveRequest::outOfMemoryExit) {
            message = QStringLiteral("the save ran out of memory");
        } else if (process->exitStatus() == QProcess::NormalExit &&
                   process->exitCode() == SaveRequest::fileSizeExit) {
            message = QStringLiteral("the save made the file larger than its new tags allow");
        } else {
            message = QStringLiteral("the save crashed");
        }
        process.reset();
        return message;
    }

    std::unique_ptr<QProcess> process;
};

QMutex helperMutex;
// The journal holds one save at a time.
QMutex saveMutex;
Helper &helper()
{
    static Helper instance;
    return instance;
}

// Whether the payload is where it was and no block that changed touches it:
// then its bytes are the same without comparing them again.
bool untouched(const QVector<AudioPayload::Span> &payload,
               const QVector<AudioPayload::Span> &spans,
               const QVector<SaveJournal::Region> &regions)
{
    if (payload.size() != spans.size())
        return false;
    for (int i = 0; i < payload.size(); ++i) {
        if (payload.at(i).begin != spans.at(i).begin || payload.at(i).end != spans.at(i).end)
            return false;
        for (const SaveJournal::Region &region : regions) {
            if (region.offset < payload.at(i).end &&
                payload.at(i).begin < region.offset + region.length)
                return false;
        }
    }
    return true;
}

// The properties whose items a save may change.
QSet<QString> modifiedProperties(const TagChanges &changes)
{
    QSet<QString> modified;
    for (const TagChanges::Property &property : changes.properties()) {
        if (property.modified)
            modified.insert(property.name);
    }
    if (changes.isCoverModified())
        modified.insert(QLatin1String(TagNames::COVER_ART));
    return modified;
}

// Everything but what the fix changes came through, and what it changes
// reached the file: a save TagLib aimed at the wrong place (another stream
// of an Ogg file, say) changes nothing the fix names.
QString checkInventory(const QVector<TagInventory::Item> &before,
                       const Mapping &saved,
                       const QSet<QString> &modified)
{
    QVector<TagInventory::Item> after;
    QString why;
    if (!TagInventory::read(saved.data, saved.size, &after, &why))
        return QStringLiteral("the saved copy's tags cannot be followed: %1").arg(why);
    const QString lost = TagInventory::compare(before, after, modified);
    if (!lost.isEmpty())
        return lost;
    const auto holdsChange = [&](const TagInventory::Item &item) {
        for (const QString &property : item.properties) {
            if (modified.contains(property))
                return true;
        }
        return false;
    };
    QVector<TagInventory::Item> changedBefore;
    QVector<TagInventory::Item> changedAfter;
    std::copy_if(before.begin(), before.end(), std::back_inserter(changedBefore), holdsChange);
    std::copy_if(after.begin(), after.end(), std::back_inserter(changedAfter), holdsChange);
    // Nothing to prove where the copy has no item of what changes: a tag
    // family that holds none of them.
    if (modified.isEmpty() || changedAfter.isEmpty())
        return {};
    const auto same = [](const TagInventory::Item &a, const TagInventory::Item &b) {
        return a.family == b.family && a.key == b.key && a.content == b.content;
    };
    if (changedBefore.size() == changedAfter.size() &&
        std::is_permutation(changedBefore.begin(), changedBefore.end(), changedAfter.begin(), same))
        return QStringLiteral("the saved copy does not hold its new tags");
    return {};
}

QString checkCopy(const Copy &copy,
                  const TagChanges &written,
                  const GuardedSave::AudioShape &before,
                  const Mapping &original,
                  const QVector<AudioPayload::Span> &payload,
                  const QVector<TagInventory::Item> &inventory,
                  const GuardedSave::ReadBack &readBack,
                  Mapping *saved,
                  QVector<SaveJournal::Region> *regions)
{
    if (!copy.map(saved))
        return QStringLiteral("the saved copy cannot be read");
    *regions = SaveJournal::regionsBetween(original.data, original.size, saved->data, saved->size);
    QVector<AudioPayload::Span> spans;
    QString why;
    if (!AudioPayload::locate(saved->data, saved->size, &spans, &why) ||
        (!untouched(payload, spans, *regions) &&
         !AudioPayload::equal(original.data, payload, saved->data, spans)))
        return QStringLiteral("the saved copy lost audio");
    const QString lost = checkInventory(inventory, *saved, modifiedProperties(written));
    if (!lost.isEmpty())
        return lost;
    // A tag grows by its texts (as UTF-16, in two tags at most), the cover
    // (twice where a file keeps two tags) and padding; a tag that takes in
    // bytes from beside it grows by far more.
    qint64 allowed = 64 * 1024 + 2 * qint64(written.cover().size());
    for (const TagChanges::Property &property : written.properties()) {
        if (property.modified)
            allowed += 8 * qint64(property.value.toString().size());
    }
    const qint64 growth = saved->size - original.size;
    if (growth > allowed)
        return QStringLiteral("the saved copy grew by %1 bytes, more than its new tags take")
            .arg(growth);
    const TagLib::FileRef ref = TagLibUtils::openFile(copy.path);
    if (!TagLibUtils::hasAudio(ref))
        return QStringLiteral("the saved copy no longer reads as music");
    const GuardedSave::AudioShape shape = GuardedSave::shapeOf(ref);
    if (shape.seconds != before.seconds || shape.sampleRate != before.sampleRate ||
        shape.channels != before.channels)
        return QStringLiteral("the saved copy has another duration, sample rate or channel count");
    return readBack(ref, copy.path);
}

// Puts the checked copy's bytes into the user's file, in place: only the
// blocks that differ, recorded in the journal of saves first.
QString writeBack(int fd,
                  const QString &path,
                  const QString &copyPath,
                  const Mapping &original,
                  const Mapping &saved,
                  const QVector<SaveJournal::Region> &regions)
{
    if (regions.isEmpty() && original.size == saved.size)
        return {};

    // A disk too full for what the save adds fails here, before the file is
    // touched, rather than halfway through writing it.
    if (saved.size > original.size &&
        ::fallocate(fd, FALLOC_FL_KEEP_SIZE, original.size, saved.size - original.size) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return errno == ENOSPC || errno == EDQUOT
                   ? QStringLiteral("there is not enough free space")
                   : QStringLiteral("the file cannot be written (%1)").arg(systemError());

    const QString error = SaveJournal::commit(path,
                                              copyPath,
                                              original.size,
                                              saved.size,
                                              regions,
                                              reinterpret_cast<const char *>(saved.data),
                                              reinterpret_cast<const char *>(original.data));
    if (!error.isEmpty())
        return error;
    bool written = true;
    for (const SaveJournal::Region &region : regions)
        written = written && writeAll(fd, saved.data + region.offset, region.length, region.offset);
    if (!written || (saved.size < original.size && ::ftruncate(fd, saved.size) != 0)) {
        const QString why = systemError();
        // The journal holds the bytes: completing the write from it is worth
        // one more try now, else it is done at the next start.
        const QStringList done = SaveJournal::recover();
        if (!done.isEmpty() && done.first().endsWith(QLatin1String("was completed")))
            return {};
        return QStringLiteral("the file could not be written (%1); its save is completed at "
                              "the next start")
            .arg(why);
    }
    SaveJournal::written(fd);
    return {};
}

} // namespace

GuardedSave::AudioShape GuardedSave::shapeOf(const TagLib::FileRef &ref)
{
    AudioShape shape;
    if (ref.isNull() || !ref.audioProperties())
        return shape;
    shape.seconds = ref.audioProperties()->lengthInSeconds();
    shape.sampleRate = ref.audioProperties()->sampleRate();
    shape.channels = ref.audioProperties()->channels();
    shape.family = TagFamilies::forFile(ref.file()) != nullptr;
    return shape;
}

SaveResult GuardedSave::save(const QString &path,
                             const TagChanges &changes,
                             FileState *read,
                             qint64 growthLimit,
                             const AudioShape &before,
                             const ReadBack &readBack)
{
    const QString localPath = QFile::decodeName(TagLibUtils::fileName(path));
    const QByteArray localName = QFile::encodeName(localPath);
    const int fd = ::open(localName.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return SaveResult::refused(
            errno == ENOENT ? QStringLiteral("the file is gone")
                            : QStringLiteral("the file cannot be written (%1)").arg(systemError()));
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return SaveResult::refused(QStringLiteral("it is not a file"));
    const OpenFileState state = OpenFileState::of(info);
    // The values the changes replace were read from the file as it was
    // then; a file changed since holds others, which the save would undo.
    if (read && read->size >= 0 && (read->size != state.size || read->modified != state.modified))
        return SaveResult::refused(
            QStringLiteral("the file was changed by another program since it was read"));
    Mapping original;
    if (!original.map(fd, state.size))
        return SaveResult::refused(
            QStringLiteral("the file cannot be read (%1)").arg(systemError()));
    QVector<AudioPayload::Span> payload;
    QString why;
    if (!AudioPayload::locate(original.data, original.size, &payload, &why))
        return SaveResult::refused(
            QStringLiteral("the file's audio could not be told apart from its tags: %1").arg(why));
    QVector<TagInventory::Item> inventory;
    if (!TagInventory::read(original.data, original.size, &inventory, &why))
        return SaveResult::refused(
            QStringLiteral("the file's tags cannot be followed: %1").arg(why));
    // TagLib writes an Ogg file's comment as if the file held one stream;
    // in a file that interleaves several it writes over another stream's
    // pages. The inventory holds every stream but the tagged one as an item.
    const int otherStreams =
        int(std::count_if(inventory.begin(), inventory.end(), [](const TagInventory::Item &item) {
            return item.family == QLatin1String("Ogg") &&
                   item.key.startsWith(QLatin1String("stream "));
        }));
    if (otherStreams > 0)
        return SaveResult::refused(
            QStringLiteral("its Ogg container holds %1 streams, and tags are only written into "
                           "files of one")
                .arg(otherStreams + 1));

    QMutexLocker saveLocker(&saveMutex);
    SaveRequest request;
    request.changes = changes;
    request.growthLimit = growthLimit;
    const QFileInfo file(localPath);
    request.path = file.dir().filePath(QLatin1Char('.') + file.fileName() + copySuffix);
    const auto finish = qScopeGuard([] { SaveJournal::finish(); });
    SaveJournal::begin(request.path);
    Copy copy(request.path);
    if (!copy.make(fd, original) || !copy.dropEmptyId3Frames(original))
        return SaveResult::refused(QStringLiteral("no copy of the file could be made beside it"));
    {
        QMutexLocker locker(&helperMutex);
        const SaveResult helped = helper().run(request, timeLimitFor(state.size));
        if (!helped.isDone())
            return helped;
    }
    // Another program may have written, moved or replaced the file while the
    // helper saved; its changes are not overwritten. Asked before the checks
    // read the file again too: a file cut shorter under its mapping would end
    // this process.
    const auto changed = [&]() -> QString {
        struct stat now
        {
        };
        if (::fstat(fd, &now) != 0 || !(OpenFileState::of(now) == state))
            return QStringLiteral("the file was changed by another program during the save");
        if (::stat(localName.constData(), &now) != 0 || now.st_dev != state.device ||
            now.st_ino != state.inode)
            return QStringLiteral("the file was moved or deleted during the save");
        return {};
    };
    Mapping saved;
    QVector<SaveJournal::Region> regions;
    QString error = changed();
    if (error.isEmpty())
        error = checkCopy(
            copy, changes, before, original, payload, inventory, readBack, &saved, &regions);
    if (error.isEmpty())
        error = changed();
    if (!error.isEmpty())
        return SaveResult::refused(error);
    error = writeBack(fd, localPath, request.path, original, saved, regions);
    // The file now holds the changes; a later save of the same track starts
    // from the file as this save left it.
    if (error.isEmpty() && read && ::fstat(fd, &info) == 0) {
        read->size = qint64(info.st_size);
        read->modified = OpenFileState::of(info).modified;
    }
    return error.isEmpty() ? SaveResult::done() : SaveResult::refused(error);
}

GuardedSave::FileState GuardedSave::stateOf(const QString &path)
{
    struct stat info
    {
    };
    if (::stat(TagLibUtils::fileName(path).constData(), &info) != 0)
        return {};
    const OpenFileState state = OpenFileState::of(info);
    return {state.size, state.modified};
}

GuardedSave::FileState GuardedSave::stateOf(int fd)
{
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
        return {};
    const OpenFileState state = OpenFileState::of(info);
    return {state.size, state.modified};
}

void GuardedSave::setTimeLimit(int seconds)
{
    timeLimitOverride = seconds;
}

void GuardedSave::stopHelper()
{
    QMutexLocker locker(&helperMutex);
    helper().stop();
}

qint64 GuardedSave::helperProcessId()
{
    QMutexLocker locker(&helperMutex);
    return helper().processId();
}

QString GuardedSave::helperPath()
{
    const QString name = QStringLiteral("sorvanel-saver");
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
#ifdef SORVANEL_SAVER_BUILD_PATH
    return QStringLiteral(SORVANEL_SAVER_BUILD_PATH);
#else
    return name;
#endif
}
