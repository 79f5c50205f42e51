#include "model/runsource.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Locations arrive typed by a user, from a shell, from a file dialog or from a
// second instance.
QString normalizedLocation(const QString &path)
{
    if (path.isEmpty())
        return path;
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

RunSource::RunSource(Kind kind, const QString &path)
    : sourceKind(kind)
    , path(path)
{
}

RunSource RunSource::folder(const QString &path)
{
    return RunSource(Folder, normalizedLocation(path));
}

RunSource RunSource::fileList(const QString &path)
{
    return RunSource(FileList, normalizedLocation(path));
}

RunSource RunSource::appleMusic()
{
    return RunSource(AppleMusic, QString());
}

QString RunSource::musicLocation() const
{
    return sourceKind == Folder ? path : QString();
}

QString RunSource::fileListPath() const
{
    return sourceKind == FileList ? path : QString();
}
