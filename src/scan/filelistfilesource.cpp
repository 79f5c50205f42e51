#include "scan/filelistfilesource.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

FileListFileSource::FileListFileSource(QObject *parent)
    : FileSource(parent)
{
}

void FileListFileSource::scan()
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        emit scanFinished();
        return;
    }
    files.reserve(1000);

    // A relative line means the same file wherever the program was started
    // from: it is taken relative to the list, as playlists do.
    const QDir base = QFileInfo(path).absoluteDir();
    QTextStream in(&file);
    in.setCodec("UTF-8");
    QString line;
    while (in.readLineInto(&line)) {
        // An empty line stays empty: the tag scanner reports it as missing.
        if (line.isEmpty() || QDir::isAbsolutePath(line))
            addFile(QFileInfo(line));
        else
            addFile(QFileInfo(base, line));
    }
    file.close();
    emit scanFinished();
}
