#include "tagfile/openfile.h"

#include "tagfile/taglibutils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::unique_ptr<OpenFile> OpenFile::open(const QString &path)
{
    const QByteArray name = TagLibUtils::fileName(path);
    // Without O_NONBLOCK, opening a named pipe would wait for a writer
    // forever; a regular file reads the same either way.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::unique_ptr<OpenFile> file(new OpenFile(name, fd));
    if (!file->isOpen())
        return nullptr;
    return file;
}

OpenFile::OpenFile(const QByteArray &fileName, int fd)
    : TagLib::FileStream(fd, true)
    , fileName(fileName)
    , fd(fd)
{
}

OpenFile::~OpenFile()
{
    // TagLib closes what it opened; a descriptor it could not take is ours.
    if (!isOpen())
        ::close(fd);
}

TagLib::FileName OpenFile::name() const
{
    return fileName.constData();
}
