/*
 * Encodes one tone per format into the root, copies the tones round-robin into size files laid out
 * as artist, album and numbered song, rewrites each copy's tags through TagLib, then deletes the
 * sources.
 */
#include "support/scannercorpus.h"

#include "support/signalencoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <taglib/fileref.h>
#include <taglib/tag.h>

bool ScannerCorpus::make(const QString &root, int size)
{
    const QStringList suffixes{QStringLiteral("mp3"),
                               QStringLiteral("flac"),
                               QStringLiteral("ogg"),
                               QStringLiteral("m4a")};
    QStringList sources;
    // The root must already exist, since the sources are encoded straight into it.
    for (const QString &suffix : suffixes) {
        const QString source = root + QStringLiteral("/source.") + suffix;
        if (!SignalEncoder::encode(SignalEncoder::sine(), source))
            return false;
        sources << source;
    }
    for (int i = 0; i < size; ++i) {
        // Index 25 gives album 2 under Artist 0, file "02 Song.flac" (25 % 4 picks flac), title
        // "Song 25" and year 1992; years repeat every 30 albums.
        const int album = i / 12;
        const QString dir =
            QStringLiteral("%1/Artist %2/Album %3").arg(root).arg(album / 5).arg(album);
        QDir().mkpath(dir);
        const QString &source = sources.at(i % sources.size());
        const QString path = QStringLiteral("%1/%2 Song.%3")
                                 .arg(dir)
                                 .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                                 .arg(QFileInfo(source).suffix());
        if (!QFile::copy(source, path))
            return false;
        // TagLib picks the format from the copy's suffix; a copy it cannot open fails the whole
        // build.
        TagLib::FileRef file(QFile::encodeName(path).constData());
        if (file.isNull())
            return false;
        file.tag()->setTitle(
            TagLib::String(QStringLiteral("Song %1").arg(i).toStdString(), TagLib::String::UTF8));
        file.tag()->setArtist(TagLib::String(
            QStringLiteral("Artist %1").arg(album / 5).toStdString(), TagLib::String::UTF8));
        file.tag()->setAlbum(TagLib::String(QStringLiteral("Album %1").arg(album).toStdString(),
                                            TagLib::String::UTF8));
        file.tag()->setTrack(static_cast<unsigned>(i % 12 + 1));
        file.tag()->setYear(1990 + album % 30);
        file.save();
    }
    for (const QString &source : qAsConst(sources))
        QFile::remove(source);
    return true;
}
