#include "scan/directoryfilesource.h"

#include "base/fileutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QStandardPaths>

namespace {

// Downloads still under way (browsers, qBittorrent, Safari), in lower case as
// suffixes are compared. Their start often reads as valid audio, so they would
// be fingerprinted, tagged and grouped as if they were the finished file.
QSet<QString> makePartialSuffixes()
{
    return {QStringLiteral("part"),
            QStringLiteral("crdownload"),
            QStringLiteral("!qb"),
            QStringLiteral("download")};
}

QString lowerSuffix(const QString &name)
{
    const int lastDot = name.lastIndexOf(QLatin1Char('.'));
    return lastDot >= 0 ? name.mid(lastDot + 1).toLower() : QString();
}

QSet<QString> makeIgnoredSuffixes()
{
    static const char *const suffixes[] = {
        "jpg",     "jpeg", "png", "gif", "bmp",  "tif",  "tiff", "txt", "doc", "rtf", "pdf",
        "html",    "htm",  "ps",  "xls", "js",   "css",  "db",   "log", "url", "nfo", "ini",
        "dat",     "md5",  "sfv", "sfk", "xml",  "itdb", "itl",  "zip", "rar", "dmg", "iso",
        "gz",      "7z",   "xz",  "exe", "dll",  "bin",  "ncd",  "nra", "m3u", "pls", "cue",
        "desktop", "avi",  "flv", "mpg", "mpeg", "wmv",  "mp4",  "mkv", "swf"};
    QSet<QString> set;
    for (const char *suffix : suffixes)
        set.insert(QLatin1String(suffix));
    set.unite(makePartialSuffixes());
    return set;
}

} // namespace

DirectoryFileSource::DirectoryFileSource(QObject *parent)
    : FileSource(parent)
    , ignoredSuffixes(makeIgnoredSuffixes())
    , partialSuffixes(makePartialSuffixes())
    , removedFolder(removedTracksFolder())
{
    ignoredPaths << QStandardPaths::writableLocation(QStandardPaths::MusicLocation) +
                        QLatin1String("/iTunes/Album Artwork")
                 << removedFolder;
}

QString DirectoryFileSource::removedTracksFolder()
{
    // Must name the same folder as the duplicate remover moves files to. The
    // name on disk is the same in every language: a translated one would be a
    // new folder after a change of language, and the old one would be walked
    // into as music. Only the name shown to the user may be translated.
    static const QString folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation) +
                                  QLatin1String("/Removed by Sorvanel");
    return folder;
}

bool DirectoryFileSource::mayBeMusic(const QFileInfo &info)
{
    static const QSet<QString> ignored = makeIgnoredSuffixes();
    const QString name = info.fileName();
    return info.size() > 0 && info.size() <= MAX_FILE_SIZE && !name.startsWith(QLatin1Char('.')) &&
           !ignored.contains(lowerSuffix(name));
}

void DirectoryFileSource::scan()
{
    // An empty path would name the current folder, which nobody chose.
    if (path.isEmpty()) {
        emit scanFinished();
        return;
    }
    stack.append(path);
    popFromStack();
}

void DirectoryFileSource::stop()
{
    stopped = true;
}

void DirectoryFileSource::popFromStack()
{
    if (stopped)
        return;
    if (stack.isEmpty()) {
        emit scanFinished();
        return;
    }

    const QDir dir(stack.takeLast());
    const QString canonical = dir.canonicalPath();
    if (!canonical.isEmpty() && !visited.contains(canonical)) {
        visited.insert(canonical);
        const QSet<QString> undecodable = noteUndecodableNames(dir.absolutePath());
        // Hidden entries are left out, files and folders alike; unreadable
        // ones too, they would only fail later.
        const QFileInfoList entries = dir.entryInfoList(
            QDir::Files | QDir::Dirs | QDir::Readable | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QFileInfo &entry : entries) {
            // Whatever Qt makes of such a name, its decoded path names some
            // other file or none; it was reported above.
            if (undecodable.contains(entry.fileName()))
                continue;
            if (entry.isDir()) {
                const QString absolute = entry.absoluteFilePath();
                // Safari downloads into a folder named after the file.
                if (!ignoredPaths.contains(absolute) &&
                    !partialSuffixes.contains(lowerSuffix(entry.fileName())))
                    stack.append(absolute);
            } else {
                processFile(entry);
            }
        }
    }

    QMetaObject::invokeMethod(this, &DirectoryFileSource::popFromStack, Qt::QueuedConnection);
}

void DirectoryFileSource::processFile(const QFileInfo &info)
{
    const qint64 size = info.size();
    if (size <= 0 || size > MAX_FILE_SIZE)
        return;
    const QString name = info.fileName();
    const int firstDot = name.indexOf(QLatin1Char('.'));
    if (firstDot == 0)
        return;
    if (ignoredSuffixes.contains(lowerSuffix(name)))
        return;
    if (info.absolutePath() == removedFolder)
        return;
    addFile(info);
}

QSet<QString> DirectoryFileSource::noteUndecodableNames(const QString &folder)
{
    QSet<QString> decoded;
    for (const QByteArray &raw : FileUtils::undecodableNames(folder)) {
        const QString name = QFile::decodeName(raw);
        decoded.insert(name);
        // Only what the walk would have listed or entered is worth a word:
        // hidden entries are skipped whatever their names, and a cover image
        // with a bad name is no loss.
        if (!raw.startsWith('.') && !ignoredSuffixes.contains(lowerSuffix(name)))
            unreadableNames.append(folder + QLatin1Char('/') + FileUtils::displayName(raw));
    }
    return decoded;
}
