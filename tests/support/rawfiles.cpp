/*
 * Creates a file or folder from raw path bytes with POSIX calls; a short write or a failed close
 * returns false, and an existing file is truncated.
 */
#include "support/rawfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool RawFiles::make(const QByteArray &path, const QByteArray &content)
{
    if (path.endsWith('/'))
        return ::mkdir(path.constData(), 0755) == 0;
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, content.constData(), static_cast<size_t>(content.size())) ==
                         static_cast<ssize_t>(content.size());
    return ::close(fd) == 0 && written;
}
