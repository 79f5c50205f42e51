#include "base/fileutils.h"

#include <QFile>
#include <QTextCodec>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#ifdef Q_OS_UNIX
#include <dirent.h>
#endif

bool FileUtils::isBlank(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return isBlank(file.handle());
}

bool FileUtils::isBlank(int fd)
{
    // Music names its kind in its first bytes, so one small read tells it
    // from a placeholder; only zeros make the probe read on.
    constexpr qint64 step = 4096;
    char buffer[step];
    qint64 offset = 0;
    while (offset < BLANK_PROBE_SIZE) {
        const ssize_t n =
            ::pread(fd, buffer, size_t(qMin(step, BLANK_PROBE_SIZE - offset)), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != 0)
                return false;
        }
        offset += n;
    }
    return true;
}

QList<QByteArray> FileUtils::undecodableNames(const QString &folder)
{
    QList<QByteArray> names;
#ifdef Q_OS_UNIX
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        if (raw == "." || raw == "..")
            continue;
        if (QFile::encodeName(QFile::decodeName(raw)) != raw)
            names.append(raw);
    }
    ::closedir(dir);
#else
    // Elsewhere the file system hands out UTF-16 names, which always decode.
    Q_UNUSED(folder)
#endif
    return names;
}

QString FileUtils::displayName(const QByteArray &rawName)
{
    QTextCodec *codec = QTextCodec::codecForLocale();
    QString result;
    int start = 0;
    // The longest run that decodes cleanly is kept as text, so that a name
    // keeps its letters and only the bad bytes are escaped.
    while (start < rawName.size()) {
        int end = rawName.size();
        while (end > start) {
            const QByteArray run = rawName.mid(start, end - start);
            QTextCodec::ConverterState state;
            const QString text = codec->toUnicode(run.constData(), run.size(), &state);
            if (state.invalidChars == 0 && state.remainingChars == 0) {
                result += text;
                break;
            }
            --end;
        }
        if (end == start) {
            const auto byte = static_cast<uchar>(rawName.at(start));
            result += QLatin1String("\\x") +
                      QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0'));
            ++start;
        } else {
            start = end;
        }
    }
    return result;
}

namespace {

// pwrite and pread move at most about 2 GiB at a time.
template <typename Transfer, typename Data>
bool transferAll(Transfer transfer, int fd, Data data, qint64 length, qint64 offset)
{
    while (length > 0) {
        const ssize_t n = transfer(fd, data, size_t(qMin<qint64>(length, 1 << 30)), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= n;
        offset += n;
    }
    return true;
}

} // namespace

bool FileUtils::writeAt(int fd, const char *data, qint64 length, qint64 offset)
{
    return transferAll(::pwrite, fd, data, length, offset);
}

bool FileUtils::readAt(int fd, char *data, qint64 length, qint64 offset)
{
    return transferAll(::pread, fd, data, length, offset);
}

void FileUtils::syncFolder(const QString &folder)
{
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
