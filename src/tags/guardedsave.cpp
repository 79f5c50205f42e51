#include "tags/guardedsave.h"

#include "model/fix.h"
#include "model/tagdefinition.h"
#include "model/tags.h"
#include "tags/audiopayload.h"
#include "tags/genericformat.h"
#include "tags/saverequest.h"
#include "tags/tagfamilies.h"
#include "tags/taglibutils.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QThread>

#include <memory>

#include <fcntl.h>
#include <unistd.h>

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

// Properties TagLib's generic view writes in every file it opens; files
// without a tag family of their own keep nothing else.
bool isGenericProperty(const QString &name)
{
    static const QStringList names = {QLatin1String(Tags::TITLE),
                                      QLatin1String(Tags::ARTIST_STRING),
                                      QLatin1String(Tags::ALBUM_STRING),
                                      QLatin1String(Tags::GENRE),
                                      QLatin1String(Tags::TRACK_NUMBER),
                                      QLatin1String(Tags::YEAR),
                                      QLatin1String(Tags::COMMENT)};
    return names.contains(name);
}

const TagDefinition *definitionNamed(const QString &name)
{
    for (const TagDefinition *definition : Fix::allPropertyDefinitions()) {
        if (definition->getName() == name)
            return definition;
    }
    return nullptr;
}

struct AudioShape
{
    int seconds = 0;
    int sampleRate = 0;
    int channels = 0;
    bool family = false;
};

bool readShape(const QString &path, AudioShape *shape)
{
    const TagLib::FileRef ref = TagLibUtils::openFile(path);
    if (ref.isNull() || !ref.audioProperties())
        return false;
    shape->seconds = ref.audioProperties()->lengthInSeconds();
    shape->sampleRate = ref.audioProperties()->sampleRate();
    shape->channels = ref.audioProperties()->channels();
    shape->family = TagFamilies::forFile(ref.file()) != nullptr;
    return true;
}

bool syncFile(QFile *file)
{
    return file->flush() && ::fsync(file->handle()) == 0;
}

// Writes the bytes of one file over another in place: the target keeps its
// inode, and with it its hard links, owner and permissions. Only the user's
// file is flushed to the disk: the copy and the backup are gone when the save
// is complete, and a flush takes longer than all the rest of a save.
bool overwrite(const QString &from, const QString &to, bool durable)
{
    QFile source(from);
    QFile target(to);
    if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::ReadWrite))
        return false;
    QByteArray block;
    while (!(block = source.read(1024 * 1024)).isEmpty()) {
        if (target.write(block) != block.size())
            return false;
    }
    return source.error() == QFile::NoError && target.resize(source.size()) &&
           (durable ? syncFile(&target) : target.flush());
}

// A new file of its own, never one that is already there (a link an
// attacker placed, say).
bool copyToNew(const QString &from, const QString &to)
{
    const int fd = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    if (!overwrite(from, to, false)) {
        QFile::remove(to);
        return false;
    }
    return true;
}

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

    // Empty on success, else why the save failed.
    QString run(const SaveRequest &request, int seconds)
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
                return error;
        }
        const QByteArray payload = request.encode();
        QByteArray frame;
        QDataStream(&frame, QIODevice::WriteOnly) << quint32(payload.size());
        frame += payload;
        QDeadlineTimer deadline(qint64(seconds) * 1000);
        process->write(frame);
        while (process->bytesToWrite() > 0) {
            if (!process->waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
                return failure(seconds, deadline);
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
                return failure(seconds, deadline);
            if (!process->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))) &&
                process->bytesAvailable() == 0)
                return failure(seconds, deadline);
        }
        QDataStream stream(reply.mid(4));
        bool ok = false;
        QString message;
        stream >> ok >> message;
        if (stream.status() != QDataStream::Ok)
            return QStringLiteral("the save's helper answered nonsense");
        return ok ? QString() : message;
    }

private:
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
Helper &helper()
{
    static Helper instance;
    return instance;
}

// Compares what the copy reads back with what the save was to write.
QString checkTags(const QString &copy, const SaveRequest &request, bool family)
{
    GenericFormat format;
    const std::unique_ptr<Tags> saved(format.load(copy));
    if (!saved)
        return QStringLiteral("the saved copy no longer reads as music");
    for (const SaveRequest::Property &property : request.properties) {
        if (!property.modified || (!family && !isGenericProperty(property.name)))
            continue;
        const TagDefinition *definition = definitionNamed(property.name);
        const QVariant actual = saved->property(property.name.toLatin1().constData());
        if (!definition || (definition->isNull(property.value) && definition->isNull(actual)))
            continue;
        if (definition->isModified(property.value, actual))
            return QStringLiteral("the saved copy reads back %1 \"%2\" instead of \"%3\"")
                .arg(property.name, actual.toString(), property.value.toString());
    }
    return {};
}

QString checkCopy(const QString &copy,
                  const SaveRequest &request,
                  const AudioShape &before,
                  const QByteArray &payload,
                  qint64 originalSize)
{
    QString why;
    const QByteArray after = AudioPayload::hash(copy, &why);
    if (after.isEmpty() || after != payload)
        return QStringLiteral("the saved copy lost audio");
    AudioShape shape;
    if (!readShape(copy, &shape))
        return QStringLiteral("the saved copy no longer reads as music");
    if (shape.seconds != before.seconds || shape.sampleRate != before.sampleRate ||
        shape.channels != before.channels)
        return QStringLiteral("the saved copy has another duration, sample rate or channel count");
    // A tag grows by its texts (as UTF-16, in two tags at most), the cover
    // (twice where a file keeps two tags) and padding; a tag that takes in
    // bytes from beside it grows by far more.
    qint64 allowed = 64 * 1024 + 2 * qint64(request.cover.size());
    for (const SaveRequest::Property &property : request.properties) {
        if (property.modified)
            allowed += 8 * qint64(property.value.toString().size());
    }
    const qint64 growth = QFileInfo(copy).size() - originalSize;
    if (growth > allowed)
        return QStringLiteral("the saved copy grew by %1 bytes, more than its new tags take")
            .arg(growth);
    return checkTags(copy, request, before.family);
}

// Puts the checked copy's bytes into the user's file. A backup of the
// original sits beside it until the write is complete and is written back
// when the write fails.
// A crash of the whole program between the two leaves the backup behind as
// a hidden file; finding and restoring it at the next start (a journal of
// saves in progress) is still to be done.
QString replace(const QString &path, const QString &copy)
{
    const QFileInfo info(path);
    const QString backup = info.dir().filePath(QLatin1Char('.') + info.fileName() +
                                               QStringLiteral(".sorvanel-backup"));
    // A backup already there is what an interrupted save left: it may hold
    // the only sound copy of the file, so it is never overwritten.
    if (QFileInfo::exists(backup))
        return QStringLiteral("an unfinished earlier save left %1 beside the file").arg(backup);
    if (!copyToNew(path, backup))
        return QStringLiteral("no backup of the file could be made beside it");
    if (!overwrite(copy, path, true)) {
        if (!overwrite(backup, path, true))
            return QStringLiteral("the file could not be written, nor put back; its old bytes "
                                  "are in %1")
                .arg(backup);
        QFile::remove(backup);
        return QStringLiteral("the file could not be written");
    }
    QFile::remove(backup);
    return {};
}

} // namespace

QString GuardedSave::save(const QString &path, Fix *fix, qint64 growthLimit)
{
    const QString localPath = QFile::decodeName(TagLibUtils::fileName(path));
    const QFileInfo info(localPath);
    AudioShape shape;
    if (!readShape(localPath, &shape))
        return QStringLiteral("the file does not read as music");
    QString why;
    const QByteArray payload = AudioPayload::hash(localPath, &why);
    if (payload.isEmpty())
        return QStringLiteral("the file's audio could not be told apart from its tags: %1")
            .arg(why);

    SaveRequest request = SaveRequest::fromFix(fix);
    request.growthLimit = growthLimit;
    request.path =
        info.dir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".sorvanel-save"));
    QFile::remove(request.path);
    if (!copyToNew(localPath, request.path))
        return QStringLiteral("no copy of the file could be made beside it");
    QString error;
    {
        QMutexLocker locker(&helperMutex);
        error = helper().run(request, timeLimitFor(info.size()));
    }
    if (error.isEmpty())
        error = checkCopy(request.path, request, shape, payload, info.size());
    if (error.isEmpty())
        error = replace(localPath, request.path);
    QFile::remove(request.path);
    return error;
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
