// The helper that runs tag saves for the application (GuardedSave): it reads
// requests from its standard input and answers each on its standard output,
// every message a 32-bit big-endian length and a QDataStream body. It limits
// itself first, so that a save TagLib runs away with ends here and not in the
// application or on the user's disk.

#include "tagfile/saverequest.h"
#include "tagfile/tagwriter.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QFileInfo>
#include <QIODevice>

#include <csignal>
#include <new>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Room for Qt, TagLib, a file's largest tag and its cover many times over;
// the runaway saves ask for gigabytes.
const rlim_t memoryLimit = rlim_t(1536) * 1024 * 1024;

void outOfMemory()
{
    _exit(SaveRequest::outOfMemoryExit);
}

void fileSizeReached(int)
{
    _exit(SaveRequest::fileSizeExit);
}

bool readAll(int fd, char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

void limit(int resource, rlim_t value)
{
    rlimit current{};
    if (getrlimit(resource, &current) != 0)
        return;
    current.rlim_cur = current.rlim_max == RLIM_INFINITY ? value : qMin(value, current.rlim_max);
    setrlimit(resource, &current);
}

bool isSanitized()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

QByteArray handle(const QByteArray &bytes)
{
    SaveRequest request;
    SaveResult result = SaveResult::refused(QStringLiteral("the request could not be read"));
    if (SaveRequest::decode(bytes, &request)) {
        limit(RLIMIT_FSIZE,
              rlim_t(QFileInfo(request.path).size() + qMax<qint64>(0, request.growthLimit)));
        result = TagWriter::write(request.path, request.changes);
    }
    QByteArray reply;
    QDataStream stream(&reply, QIODevice::WriteOnly);
    stream << quint32(0) << result.isDone() << result.reason();
    stream.device()->seek(0);
    stream << quint32(reply.size() - 4);
    return reply;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    limit(RLIMIT_CORE, 0);
    // The sanitizers reserve terabytes of address space up front.
    if (!isSanitized())
        limit(RLIMIT_AS, memoryLimit);
    std::set_new_handler(outOfMemory);
    std::signal(SIGXFSZ, fileSizeReached);

    while (true) {
        char header[4];
        if (!readAll(STDIN_FILENO, header, sizeof header))
            return 0;
        quint32 length = 0;
        QDataStream(QByteArray(header, sizeof header)) >> length;
        QByteArray body(int(length), Qt::Uninitialized);
        if (length > 256u * 1024 * 1024 || !readAll(STDIN_FILENO, body.data(), length))
            return 1;
        const QByteArray reply = handle(body);
        if (!writeAll(STDOUT_FILENO, reply.constData(), size_t(reply.size())))
            return 1;
    }
}
