/*
 * Generates a tagged audio corpus for benchmarks. One stereo signal is written to a WAV and
 * encoded once per wanted format with external encoders, then copied size times into album folders
 * of twelve songs and tagged through TagLib. The WAV and the per-format sources are deleted only
 * after every file was tagged. On any failure make returns an empty list after a warning and
 * leaves what it wrote. build reports on a text stream what it builds and whether it failed, and
 * returns make's result.
 */
#include "support/tagcorpus.h"

#include "support/signalencoder.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <iterator>

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

// The formats used when Large.seconds is not positive; the header declares the array with exactly
// these 11 entries.
const char *const TagCorpus::suffixes[] = {
    "mp3", "flac", "ogg", "opus", "m4a", "wma", "wv", "mpc", "tta", "wav", "aiff"};

namespace {

bool run(const QString &program, const QStringList &arguments)
{
    // Runs the tool synchronously; more than two minutes, a crash or a nonzero exit code all count
    // as failure.
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool encode(const QString &wav, const QString &path, bool large)
{
    // Musepack goes through mpcenc, and every other suffix goes to ffmpeg, which picks the format
    // from the output file's extension; -map_metadata -1 keeps the WAV's metadata out of the
    // sources.
    if (path.endsWith(QLatin1String(".mpc")))
        return run(QStringLiteral("mpcenc"), {QStringLiteral("--silent"), wav, path});
    QStringList arguments = {QStringLiteral("-v"),
                             QStringLiteral("error"),
                             QStringLiteral("-nostdin"),
                             QStringLiteral("-y"),
                             QStringLiteral("-i"),
                             wav,
                             QStringLiteral("-map_metadata"),
                             QStringLiteral("-1")};
    // A library's MP3s are mostly of high bit rates.
    if (large && path.endsWith(QLatin1String(".mp3")))
        arguments << QStringLiteral("-b:a") << QStringLiteral("256k");
    return run(QStringLiteral("ffmpeg"), arguments << path);
}

TagLib::String text(const QString &value)
{
    // Converted through UTF-8 so that non-ASCII text, such as the umlaut in the artist names,
    // keeps its characters in TagLib.
    return TagLib::String(value.toUtf8().constData(), TagLib::String::UTF8);
}

} // namespace

QStringList TagCorpus::make(const QString &root, int size, const Large &large)
{
    // Large mode when seconds is positive: white noise of that length instead of the short sine
    // tone, and only the caller's suffixes.
    const bool isLarge = large.seconds > 0;
    const QString signal =
        isLarge
            ? QStringLiteral("anoisesrc=colour=white:amplitude=0.9:duration=%1").arg(large.seconds)
            : SignalEncoder::sine();
    QStringList wanted;
    if (isLarge) {
        wanted = large.suffixes;
    } else {
        for (const char *suffix : suffixes)
            wanted << QLatin1String(suffix);
    }
    const QString wav = root + QStringLiteral("/signal.wav");
    if (!SignalEncoder::encode(signal, wav, {QStringLiteral("-ac"), QStringLiteral("2")})) {
        qWarning() << "cannot make" << wav;
        return {};
    }
    QStringList sources;
    for (const QString &suffix : qAsConst(wanted)) {
        const QString source = root + QStringLiteral("/source.") + suffix;
        if (!encode(wav, source, isLarge)) {
            qWarning() << "cannot encode" << source;
            return {};
        }
        sources << source;
    }

    QStringList files;
    for (int i = 0; i < size; ++i) {
        // Sources are used in turn, and folders hold twelve songs each; e.g. with the 11 default
        // formats, i = 25 takes source 25 % 11 = 3 (opus) and becomes "Album 2/02 Song.opus".
        const QString &source = sources.at(i % sources.size());
        const QString dir = QStringLiteral("%1/Album %2").arg(root).arg(i / 12);
        QDir().mkpath(dir);
        const QString path = QStringLiteral("%1/%2 Song.%3")
                                 .arg(dir)
                                 .arg(i % 12 + 1, 2, 10, QLatin1Char('0'))
                                 .arg(QFileInfo(source).suffix());
        TagLib::FileRef ref;
        // A failed copy, including one onto an existing file, leaves ref null and is reported like
        // a file TagLib cannot open.
        if (QFile::copy(source, path))
            ref = TagLib::FileRef(QFile::encodeName(path).constData());
        if (ref.isNull()) {
            qWarning() << "cannot copy" << source << "to" << path;
            return {};
        }
        TagLib::PropertyMap map;
        map.replace("TITLE", text(QStringLiteral("Song %1").arg(i)));
        // The artist changes every 60 files (five albums), the composer cycles over 7 values and
        // the date over 30 years from 1990.
        map.replace("ARTIST", text(QStringLiteral("Ärtist %1").arg(i / 60)));
        map.replace("ALBUM", text(QStringLiteral("Album %1").arg(i / 12)));
        map.replace("ALBUMARTIST", text(QStringLiteral("Ärtist %1").arg(i / 60)));
        map.replace("COMPOSER", text(QStringLiteral("Composer %1").arg(i % 7)));
        map.replace("TRACKNUMBER", text(QStringLiteral("%1/12").arg(i % 12 + 1)));
        map.replace("DISCNUMBER", text(QStringLiteral("1/1")));
        map.replace("DATE", text(QString::number(1990 + i % 30)));
        map.replace("GENRE", text(QStringLiteral("Rock")));
        ref.file()->setProperties(map);
        if (!ref.save()) {
            qWarning() << "cannot tag" << path;
            return {};
        }
        files << path;
    }
    // The sources and the WAV are removed only on success; the early returns above leave them in
    // root.
    for (const QString &source : qAsConst(sources))
        QFile::remove(source);
    QFile::remove(wav);
    return files;
}

QStringList
TagCorpus::build(const QTemporaryDir &dir, int size, QTextStream &out, const Large &large)
{
    // The header line names either the large formats and length or the count of default formats.
    if (large.seconds > 0)
        out << "building the corpus (" << size << " files of " << large.seconds << " s as "
            << large.suffixes.join(QStringLiteral(", ")) << ")..." << Qt::endl;
    else
        out << "building the corpus (" << size << " files in " << std::size(suffixes)
            << " formats)..." << Qt::endl;
    // An invalid temporary folder yields an empty list and the same failure message as a tool
    // failure.
    const QStringList files = dir.isValid() ? make(dir.path(), size, large) : QStringList();
    if (files.isEmpty())
        out << "cannot build the corpus (are ffmpeg and mpcenc installed?)\n";
    return files;
}
