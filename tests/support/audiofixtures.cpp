/*
 * Produces tagged audio files for tests and reads them back. make takes an untagged master for
 * each format and signal variant from a cache on disk. On first use it builds the master from a
 * generated two-tone WAV with ffmpeg, mpcenc or ApeEncoder. It then copies the master to the
 * target and writes tags and pictures through TagLib according to the format's tag family.
 * getProperties, getPictures and getAudioHash inspect the result; the hash covers only decoded
 * PCM, so it ignores tags. Cache files are written under private names and renamed into place.
 */
#include "support/audiofixtures.h"

#include "support/apeencoder.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMetaEnum>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStringList>
#include <QTest>
#include <QtEndian>

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apeitem.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/trueaudiofile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

namespace {

// Bump when the audio or the way it is made changes, so stale caches are
// never used.
const char cacheVersion[] = "v1";
// Used for the generated signal and for the Monkey's Audio header. The timeout applies to each
// external tool, in milliseconds.
const int sampleRate = 44100;
const int toolTimeout = 120000;

// Groups formats by how their tags are laid out. None means no tag is written.
enum class Family { None, Id3v2, Vorbis, FlacBlocks, Ape, Mp4, Asf };

// The versioned subdirectory means changing cacheVersion starts an empty cache instead of reusing
// old files.
QString cacheDir()
{
#ifdef SORVANEL_TEST_BINARY_DIR
    const QString root = QStringLiteral(SORVANEL_TEST_BINARY_DIR "/fixture-cache");
#else
    const QString root = QDir::tempPath() + QStringLiteral("/sorvanel-fixture-cache");
#endif
    return root + QLatin1Char('/') + QLatin1String(cacheVersion);
}

QByteArray fileName(const QString &path)
{
    return QFile::encodeName(path);
}

// With no output requested, stdout goes to the null device. Returns false on timeout, in which
// case the process is killed and waited for, and on a crash or nonzero exit; both failures are
// logged with the tool's arguments.
bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    if (!output)
        process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // Qt keeps reading the output into its buffer while it waits.
    if (!process.waitForFinished(toolTimeout)) {
        qWarning() << program << arguments << "did not finish:" << process.errorString();
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning() << program << arguments << "failed:" << process.readAllStandardError();
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

QStringList ffmpegArguments()
{
    // Only errors are printed, stdin is never read and existing outputs are overwritten.
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-nostdin"),
            QStringLiteral("-y")};
}

// Everything that changes the bytes ffmpeg writes from run to run (encoder
// version strings, metadata copied from the input) is switched off, so
// fixtures are identical every time.
QStringList exactOutput()
{
    return {QStringLiteral("-map_metadata"),
            QStringLiteral("-1"),
            QStringLiteral("-fflags"),
            QStringLiteral("+bitexact"),
            QStringLiteral("-flags:a"),
            QStringLiteral("+bitexact")};
}

// Two tones whose pitches step at different rates: simple, deterministic and
// varied enough over time for a fingerprint.
QString signal(int variant)
{
    // Variant 1 gives base pitches of 470 and 705 Hz. The first tone rises 110 Hz every half
    // second; the second cycles through four 55 Hz steps every third of a second. The escaped
    // comma keeps mod's argument inside the filter.
    const int first = 440 + 30 * variant;
    const int second = 660 + 45 * variant;
    return QStringLiteral("aevalsrc=0.3*sin(2*PI*(%1+110*floor(2*t))*t)"
                          "+0.2*sin(2*PI*(%2+55*mod(floor(3*t)\\,4))*t)"
                          ":s=%3:c=stereo:d=%4")
        .arg(first)
        .arg(second)
        .arg(sampleRate)
        .arg(AudioFixtures::durationSeconds);
}

// The cached file is made under a private name and renamed into place, so
// parallel test processes never see a half-written one.
bool publish(const QString &temporary, const QString &path)
{
    // The rename fails when the path already exists. The file another process published first
    // counts as success, and the private copy is removed either way.
    if (QFile::rename(temporary, path) || QFileInfo::exists(path)) {
        QFile::remove(temporary);
        return true;
    }
    QFile::remove(temporary);
    return false;
}

// The process id keeps concurrent processes from sharing a name. The name sits in the same
// directory, so the rename stays on one filesystem.
QString temporaryName(const QString &path)
{
    const QFileInfo info(path);
    return info.absolutePath() +
           QStringLiteral("/tmp-%1-").arg(QCoreApplication::applicationPid()) + info.fileName();
}

// Returns an empty string when ffmpeg or the publish fails.
QString sourceWav(int variant)
{
    const QString path = cacheDir() + QStringLiteral("/source-%1.wav").arg(variant);
    if (QFileInfo::exists(path))
        return path;
    const QString temporary = temporaryName(path);
    QStringList arguments = ffmpegArguments();
    arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
              << signal(variant) << exactOutput() << QStringLiteral("-c:a")
              << QStringLiteral("pcm_s16le") << QStringLiteral("-f") << QStringLiteral("wav")
              << temporary;
    if (!run(QStringLiteral("ffmpeg"), arguments) || !publish(temporary, path))
        return QString();
    return path;
}

bool encodeApe(const QString &source, const QString &target)
{
    QStringList arguments = ffmpegArguments();
    // ffmpeg downmixes to mono raw 16-bit PCM on stdout. An odd trailing byte is dropped by the
    // division below.
    arguments << QStringLiteral("-i") << source << QStringLiteral("-ac") << QStringLiteral("1")
              << QStringLiteral("-f") << QStringLiteral("s16le") << QStringLiteral("-");
    QByteArray pcm;
    if (!run(QStringLiteral("ffmpeg"), arguments, &pcm))
        return false;
    QVector<qint16> samples(pcm.size() / 2);
    for (int i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(pcm.constData() + 2 * i);
    const QByteArray ape = ApeEncoder::encode(samples, sampleRate);
    QFile file(target);
    // Fails when ApeEncoder returns nothing (no samples, or more than one frame holds) or when the
    // write is short.
    return !ape.isEmpty() && file.open(QIODevice::WriteOnly) && file.write(ape) == ape.size();
}

// The untagged audio of one format, encoded once per cache.
QString master(AudioFixtures::Format format, int variant)
{
    using F = AudioFixtures;
    QString kind;
    QStringList codec;
    switch (format) {
    case F::Mp3Id3v23:
    case F::Mp3Id3v24:
    case F::Mp3NoTag:
        kind = QStringLiteral("mp3");
        // An ID3v2 version of 0 keeps the MP3 master free of an ID3v2 tag; the tags are written
        // afterwards.
        codec = QStringList{QStringLiteral("-c:a"),
                            QStringLiteral("libmp3lame"),
                            QStringLiteral("-b:a"),
                            QStringLiteral("128k"),
                            QStringLiteral("-id3v2_version"),
                            QStringLiteral("0")};
        break;
    case F::Flac:
    case F::FlacId3v2:
        kind = QStringLiteral("flac");
        codec = QStringList{QStringLiteral("-c:a"), QStringLiteral("flac")};
        break;
    case F::OggVorbis:
        kind = QStringLiteral("ogg");
        codec = QStringList{QStringLiteral("-c:a"),
                            QStringLiteral("libvorbis"),
                            QStringLiteral("-q:a"),
                            QStringLiteral("2")};
        break;
    case F::Opus:
        kind = QStringLiteral("opus");
        codec = QStringList{QStringLiteral("-c:a"),
                            QStringLiteral("libopus"),
                            QStringLiteral("-b:a"),
                            QStringLiteral("64k")};
        break;
    case F::M4a:
        kind = QStringLiteral("m4a");
        codec = QStringList{QStringLiteral("-c:a"),
                            QStringLiteral("aac"),
                            QStringLiteral("-b:a"),
                            QStringLiteral("96k")};
        break;
    case F::Wma:
        kind = QStringLiteral("wma");
        codec = QStringList{QStringLiteral("-c:a"),
                            QStringLiteral("wmav2"),
                            QStringLiteral("-b:a"),
                            QStringLiteral("64k")};
        break;
    case F::WavPack:
        kind = QStringLiteral("wv");
        codec = QStringList{QStringLiteral("-c:a"), QStringLiteral("wavpack")};
        break;
    case F::TrueAudio:
        kind = QStringLiteral("tta");
        codec = QStringList{QStringLiteral("-c:a"), QStringLiteral("tta")};
        break;
    case F::Wav:
        kind = QStringLiteral("wav");
        codec = QStringList{QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")};
        break;
    case F::Aiff:
        kind = QStringLiteral("aiff");
        codec = QStringList{QStringLiteral("-c:a"), QStringLiteral("pcm_s16be")};
        break;
    // Musepack and Monkey's Audio leave codec empty because they are not encoded by ffmpeg.
    case F::Musepack:
        kind = QStringLiteral("mpc");
        break;
    case F::MonkeysAudio:
        kind = QStringLiteral("ape");
        break;
    }
    // FLAC with only an ID3v2 tag starts from FLAC without its comment block.
    const bool bare = format == F::FlacId3v2;
    // FlacId3v2 with variant 2 gives "master-flac-bare-2.flac", while Flac gives
    // "master-flac-2.flac". The three MP3 formats share "master-mp3-2.mp3".
    const QString path = cacheDir() + QStringLiteral("/master-%1%2-%3.%4")
                                          .arg(kind, QLatin1String(bare ? "-bare" : ""))
                                          .arg(variant)
                                          .arg(kind);
    if (QFileInfo::exists(path))
        return path;

    const QString source = sourceWav(variant);
    if (source.isEmpty())
        return QString();
    const QString temporary = temporaryName(path);
    bool made = false;
    // mpcenc reads the WAV source directly.
    if (format == F::Musepack) {
        made = run(QStringLiteral("mpcenc"),
                   {QStringLiteral("--silent"), QStringLiteral("--overwrite"), source, temporary});
    } else if (format == F::MonkeysAudio) {
        made = encodeApe(source, temporary);
    } else {
        QStringList arguments = ffmpegArguments();
        // ffmpeg picks the container from the suffix.
        arguments << QStringLiteral("-i") << source << exactOutput() << codec << temporary;
        made = run(QStringLiteral("ffmpeg"), arguments);
        // Removes the comment block that ffmpeg wrote into the FLAC file.
        if (made && bare)
            made = run(QStringLiteral("metaflac"),
                       {QStringLiteral("--remove"),
                        QStringLiteral("--block-type=VORBIS_COMMENT"),
                        temporary});
    }
    // A failed encoder leaves no private file behind and yields an empty path.
    if (!made) {
        QFile::remove(temporary);
        return QString();
    }
    return publish(temporary, path) ? path : QString();
}

Family familyOf(AudioFixtures::Format format)
{
    using F = AudioFixtures;
    switch (format) {
    case F::Mp3NoTag:
        return Family::None;
    case F::Mp3Id3v23:
    case F::Mp3Id3v24:
    case F::FlacId3v2:
    case F::TrueAudio:
    case F::Wav:
    case F::Aiff:
        return Family::Id3v2;
    case F::Flac:
        return Family::FlacBlocks;
    case F::OggVorbis:
    case F::Opus:
        return Family::Vorbis;
    case F::M4a:
        return Family::Mp4;
    case F::Wma:
        return Family::Asf;
    case F::WavPack:
    case F::Musepack:
    case F::MonkeysAudio:
        return Family::Ape;
    }
    // Reached only by values outside the switch.
    return Family::None;
}

TagLib::String text(const QString &value)
{
    return TagLib::String(value.toUtf8().constData(), TagLib::String::UTF8);
}

// A string list becomes several values and a bool becomes "1" or "0"; everything else goes through
// toString.
TagLib::StringList textList(const QVariant &value)
{
    TagLib::StringList list;
    if (value.type() == QVariant::StringList) {
        for (const QString &item : value.toStringList())
            list.append(text(item));
    } else if (value.type() == QVariant::Bool) {
        list.append(value.toBool() ? "1" : "0");
    } else {
        list.append(text(value.toString()));
    }
    return list;
}

// trackNumber 3 with trackCount 12 gives "3/12". A count alone gives "/12". Neither gives an empty
// string, which the caller then does not write.
QString numbering(const QVariantMap &tags, const char *number, const char *count)
{
    QString value = tags.contains(QLatin1String(number))
                        ? QString::number(tags.value(QLatin1String(number)).toInt())
                        : QString();
    if (tags.contains(QLatin1String(count)))
        value += QLatin1Char('/') + QString::number(tags.value(QLatin1String(count)).toInt());
    return value;
}

// First the known camelCase keys are mapped to property names. Vorbis-style families keep number
// and total in separate fields; the others use "n/m". Last, any key already in upper case passes
// through as it is, so "TITLE" in tags replaces the value that came from "title".
TagLib::PropertyMap propertyMap(const QVariantMap &tags, Family family)
{
    static const QVector<QPair<const char *, const char *>> keys{
        {"title", "TITLE"},
        {"artistString", "ARTIST"},
        {"albumString", "ALBUM"},
        {"albumArtist", "ALBUMARTIST"},
        {"artistSort", "ARTISTSORT"},
        {"albumArtistSort", "ALBUMARTISTSORT"},
        {"composer", "COMPOSER"},
        {"composerSort", "COMPOSERSORT"},
        {"genre", "GENRE"},
        {"lyrics", "LYRICS"},
        {"year", "DATE"},
        {"compilation", "COMPILATION"},
        {"comment", "COMMENT"},
    };
    TagLib::PropertyMap map;
    for (const auto &key : keys) {
        if (tags.contains(QLatin1String(key.first)))
            map.replace(key.second, textList(tags.value(QLatin1String(key.first))));
    }
    if (family == Family::Vorbis || family == Family::FlacBlocks) {
        // How Vorbis comments keep numbering: four fields.
        const QVector<QPair<const char *, const char *>> numbers{
            {"trackNumber", "TRACKNUMBER"},
            {"trackCount", "TRACKTOTAL"},
            {"diskNumber", "DISCNUMBER"},
            {"diskCount", "DISCTOTAL"},
        };
        for (const auto &number : numbers) {
            if (tags.contains(QLatin1String(number.first)))
                map.replace(number.second,
                            text(tags.value(QLatin1String(number.first)).toString()));
        }
    } else {
        const QString track = numbering(tags, "trackNumber", "trackCount");
        if (!track.isEmpty())
            map.replace("TRACKNUMBER", text(track));
        const QString disk = numbering(tags, "diskNumber", "diskCount");
        if (!disk.isEmpty())
            map.replace("DISCNUMBER", text(disk));
    }
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        if (!it.key().isEmpty() && it.key() == it.key().toUpper())
            map.replace(text(it.key()), textList(it.value()));
    }
    return map;
}

TagLib::ByteVector bytes(const QByteArray &data)
{
    return TagLib::ByteVector(data.constData(), static_cast<unsigned int>(data.size()));
}

TagLib::String mimeType(const QByteArray &data)
{
    // Data that starts with the PNG signature is PNG; everything else is treated as JPEG.
    return data.startsWith("\x89PNG") ? "image/png" : "image/jpeg";
}

void addId3v2Pictures(TagLib::ID3v2::Tag *tag, const QVector<AudioFixtures::Picture> &pictures)
{
    for (const AudioFixtures::Picture &picture : pictures) {
        auto *frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setType(static_cast<TagLib::ID3v2::AttachedPictureFrame::Type>(picture.type));
        frame->setMimeType(mimeType(picture.data));
        frame->setPicture(bytes(picture.data));
        tag->addFrame(frame);
    }
}

TagLib::FLAC::Picture *flacPicture(const AudioFixtures::Picture &picture)
{
    auto *result = new TagLib::FLAC::Picture;
    result->setType(static_cast<TagLib::FLAC::Picture::Type>(picture.type));
    result->setMimeType(mimeType(picture.data));
    result->setData(bytes(picture.data));
    return result;
}

void addApePictures(TagLib::APE::Tag *tag, const QVector<AudioFixtures::Picture> &pictures)
{
    for (const AudioFixtures::Picture &picture : pictures) {
        // Type 4 goes to the back-cover item and any other type to the front one. getPictures
        // reads them back as 4 and 3.
        const char *key = picture.type == 4 ? "COVER ART (BACK)" : "COVER ART (FRONT)";
        // As common taggers store it: a file name, a zero byte, the image.
        TagLib::ByteVector data(picture.type == 4 ? "back.jpg" : "front.jpg");
        data.append('\0');
        data.append(bytes(picture.data));
        tag->setItem(key, TagLib::APE::Item(key, data, true));
    }
}

// Adds pictures, plus the two ASF attributes, per container. FLAC is tested before the Xiph
// comment branch, so FLAC gets picture blocks while Ogg files, whose tag() is a Xiph comment, get
// their pictures in the comment.
void addFormatSpecific(TagLib::File *file,
                       const QVariantMap &tags,
                       const QVector<AudioFixtures::Picture> &pictures)
{
    if (auto *asf = dynamic_cast<TagLib::ASF::File *>(file)) {
        // TagLib's property map has no entry for these two.
        if (tags.contains(QStringLiteral("composerSort")))
            asf->tag()->setAttribute("WM/ComposerSortOrder",
                                     text(tags.value(QStringLiteral("composerSort")).toString()));
        if (tags.contains(QStringLiteral("compilation")))
            asf->tag()->setAttribute(
                "WM/IsCompilation",
                TagLib::ASF::Attribute(tags.value(QStringLiteral("compilation")).toBool()));
        for (const AudioFixtures::Picture &picture : pictures) {
            TagLib::ASF::Picture asfPicture;
            asfPicture.setType(static_cast<TagLib::ASF::Picture::Type>(picture.type));
            asfPicture.setMimeType(mimeType(picture.data));
            asfPicture.setPicture(bytes(picture.data));
            asf->tag()->addAttribute("WM/Picture", TagLib::ASF::Attribute(asfPicture));
        }
    } else if (auto *mp4 = dynamic_cast<TagLib::MP4::File *>(file)) {
        TagLib::MP4::CoverArtList covers;
        for (const AudioFixtures::Picture &picture : pictures)
            covers.append(TagLib::MP4::CoverArt(picture.data.startsWith("\x89PNG")
                                                    ? TagLib::MP4::CoverArt::PNG
                                                    : TagLib::MP4::CoverArt::JPEG,
                                                bytes(picture.data)));
        if (!covers.isEmpty())
            mp4->tag()->setItem("covr", covers);
    } else if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(file)) {
        for (const AudioFixtures::Picture &picture : pictures)
            flac->addPicture(flacPicture(picture));
    } else if (auto *xiph = dynamic_cast<TagLib::Ogg::XiphComment *>(file->tag())) {
        for (const AudioFixtures::Picture &picture : pictures)
            xiph->addPicture(flacPicture(picture));
    } else if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file)) {
        addId3v2Pictures(mpeg->ID3v2Tag(true), pictures);
    } else if (auto *trueAudio = dynamic_cast<TagLib::TrueAudio::File *>(file)) {
        addId3v2Pictures(trueAudio->ID3v2Tag(true), pictures);
    } else if (auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(file)) {
        addId3v2Pictures(wav->ID3v2Tag(), pictures);
    } else if (auto *aiff = dynamic_cast<TagLib::RIFF::AIFF::File *>(file)) {
        addId3v2Pictures(aiff->tag(), pictures);
    } else if (auto *ape = dynamic_cast<TagLib::APE::File *>(file)) {
        addApePictures(ape->APETag(true), pictures);
    } else if (auto *mpc = dynamic_cast<TagLib::MPC::File *>(file)) {
        addApePictures(mpc->APETag(true), pictures);
    } else if (auto *wavPack = dynamic_cast<TagLib::WavPack::File *>(file)) {
        addApePictures(wavPack->APETag(true), pictures);
    }
}

bool writeTags(AudioFixtures::Format format,
               const QString &path,
               const QVariantMap &tags,
               const QVector<AudioFixtures::Picture> &pictures)
{
    const Family family = familyOf(format);
    // Mp3NoTag, or nothing to write, leaves the copied master as it is.
    if (family == Family::None || (tags.isEmpty() && pictures.isEmpty()))
        return true;
    TagLib::FileRef ref(fileName(path).constData());
    if (ref.isNull())
        return false;
    ref.file()->setProperties(propertyMap(tags, family));
    addFormatSpecific(ref.file(), tags, pictures);
    // MPEG files are saved with only an ID3v2 tag, other tags stripped, at the version the format
    // names.
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(ref.file()))
        return mpeg->save(TagLib::MPEG::File::ID3v2,
                          TagLib::File::StripOthers,
                          format == AudioFixtures::Mp3Id3v23 ? TagLib::ID3v2::v3
                                                             : TagLib::ID3v2::v4);
    return ref.save();
}

// FLAC with an ID3v2 tag in front and no Vorbis comment: TagLib would add a
// comment when saving, so the tag is put in front of the file by hand.
bool writeFlacId3v2(const QString &path,
                    const QVariantMap &tags,
                    const QVector<AudioFixtures::Picture> &pictures)
{
    // Nothing to write leaves the bare FLAC master as it is.
    if (tags.isEmpty() && pictures.isEmpty())
        return true;
    TagLib::ID3v2::Tag tag;
    tag.setProperties(propertyMap(tags, Family::Id3v2));
    addId3v2Pictures(&tag, pictures);
    const TagLib::ByteVector rendered = tag.render();
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QByteArray audio = file.readAll();
    // The file only grows by the size of the tag, so rewriting from the start covers every old
    // byte and no truncation is needed.
    file.seek(0);
    return file.write(rendered.data(), rendered.size()) == rendered.size() &&
           file.write(audio) == audio.size();
}

} // namespace

// Lists the formats in the order the enum declares them, so a new enum value appears in every
// data-driven test.
QVector<AudioFixtures::Format> AudioFixtures::getFormats()
{
    QVector<Format> formats;
    const QMetaEnum meta = QMetaEnum::fromType<Format>();
    for (int i = 0; i < meta.keyCount(); ++i)
        formats << static_cast<Format>(meta.value(i));
    return formats;
}

// Adds one row per format to a "fixture" column, each named after its enum key.
void AudioFixtures::addFormatRows()
{
    QTest::addColumn<Format>("fixture");
    for (const Format format : getFormats())
        QTest::addRow("%s", qPrintable(getName(format))) << format;
}

QString AudioFixtures::getName(Format format)
{
    return QLatin1String(QMetaEnum::fromType<Format>().valueToKey(format));
}

QString AudioFixtures::getSuffix(Format format)
{
    switch (format) {
    case Mp3Id3v23:
    case Mp3Id3v24:
    case Mp3NoTag:
        return QStringLiteral("mp3");
    case Flac:
    case FlacId3v2:
        return QStringLiteral("flac");
    case OggVorbis:
        return QStringLiteral("ogg");
    case Opus:
        return QStringLiteral("opus");
    case M4a:
        return QStringLiteral("m4a");
    case Wma:
        return QStringLiteral("wma");
    case WavPack:
        return QStringLiteral("wv");
    case Musepack:
        return QStringLiteral("mpc");
    case TrueAudio:
        return QStringLiteral("tta");
    case MonkeysAudio:
        return QStringLiteral("ape");
    case Wav:
        return QStringLiteral("wav");
    case Aiff:
        return QStringLiteral("aiff");
    }
    return QString();
}

QString AudioFixtures::make(Format format,
                            const QString &dir,
                            const QString &name,
                            const QVariantMap &tags,
                            const QVector<Picture> &pictures,
                            int variant)
{
    QString source;
    {
        // One thread encodes while the others wait for its result.
        static QMutex mutex;
        // The mutex only covers threads of this process; publish handles other processes.
        QMutexLocker locker(&mutex);
        if (!QDir().mkpath(cacheDir()))
            return QString();
        source = master(format, variant);
    }
    if (source.isEmpty()) {
        qWarning() << "Cannot make the audio of" << getName(format);
        return QString();
    }

    QString path = QDir(dir).filePath(name);
    // A name of "song" for Flac becomes "song.flac". A name with any suffix is kept as it is.
    if (QFileInfo(name).suffix().isEmpty())
        path += QLatin1Char('.') + getSuffix(format);
    // Removes an existing target first, because QFile::copy does not overwrite.
    QFile::remove(path);
    if (!QFile::copy(source, path)) {
        qWarning() << "Cannot copy" << source << "to" << path;
        return QString();
    }
    // The copy keeps the master's permissions, and TagLib needs to write to the file.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner);

    // FlacId3v2 goes through the hand-written path so that no Vorbis comment is added.
    const bool written = format == FlacId3v2 ? writeFlacId3v2(path, tags, pictures)
                                             : writeTags(format, path, tags, pictures);
    if (!written) {
        qWarning() << "Cannot write the tags of" << path;
        return QString();
    }
    return path;
}

// Gives one "KEY=value" line per value, sorted so that comparisons do not depend on map order. The
// list is empty when TagLib cannot open the file.
QStringList AudioFixtures::getProperties(const QString &path)
{
    QStringList result;
    TagLib::FileRef ref(fileName(path).constData());
    if (ref.isNull())
        return result;
    for (const auto &property : ref.file()->properties()) {
        for (const TagLib::String &value : property.second)
            result << QString::fromStdWString(property.first.toWString()) + QLatin1Char('=') +
                          QString::fromStdWString(value.toWString());
    }
    result.sort();
    return result;
}

// Reads pictures the way make stores them. MP4 covers carry no type, so the first counts as 3 and
// the rest as 4. APE types come from the item key.
QVector<AudioFixtures::Picture> AudioFixtures::getPictures(const QString &path)
{
    QVector<Picture> result;
    TagLib::FileRef ref(fileName(path).constData());
    if (ref.isNull())
        return result;
    auto toBytes = [](const TagLib::ByteVector &data) {
        return QByteArray(data.data(), static_cast<int>(data.size()));
    };
    auto addId3v2 = [&](TagLib::ID3v2::Tag *tag) {
        if (!tag)
            return;
        for (TagLib::ID3v2::Frame *frame : tag->frameList("APIC")) {
            if (auto *picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(frame))
                result.append({static_cast<int>(picture->type()), toBytes(picture->picture())});
        }
    };
    auto addFlac = [&](const TagLib::List<TagLib::FLAC::Picture *> &pictures) {
        for (TagLib::FLAC::Picture *picture : pictures)
            result.append({static_cast<int>(picture->type()), toBytes(picture->data())});
    };
    auto addApe = [&](TagLib::APE::Tag *tag) {
        if (!tag)
            return;
        const TagLib::APE::ItemListMap &items = tag->itemListMap();
        for (const auto &item : items) {
            const bool front = item.first == "COVER ART (FRONT)";
            if (!front && item.first != "COVER ART (BACK)")
                continue;
            TagLib::ByteVector data = item.second.binaryData();
            // Strips the file name up to the zero byte unless the data already starts with one of
            // the two image signatures checked here.
            const int end = data.find('\0');
            if (end >= 0 && !data.startsWith("\xFF\xD8") && !data.startsWith("\x89PNG"))
                data = data.mid(static_cast<unsigned int>(end) + 1);
            result.append({front ? 3 : 4, toBytes(data)});
        }
    };

    TagLib::File *file = ref.file();
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file)) {
        addId3v2(mpeg->hasID3v2Tag() ? mpeg->ID3v2Tag() : nullptr);
    } else if (auto *trueAudio = dynamic_cast<TagLib::TrueAudio::File *>(file)) {
        addId3v2(trueAudio->hasID3v2Tag() ? trueAudio->ID3v2Tag() : nullptr);
    } else if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(file)) {
        // FLAC pictures can come from three places: picture blocks, the Xiph comment and an ID3v2
        // tag in front. They are collected in that order.
        addFlac(flac->pictureList());
        if (flac->hasXiphComment())
            addFlac(flac->xiphComment()->pictureList());
        addId3v2(flac->hasID3v2Tag() ? flac->ID3v2Tag() : nullptr);
    } else if (auto *ape = dynamic_cast<TagLib::APE::File *>(file)) {
        addApe(ape->hasAPETag() ? ape->APETag() : nullptr);
    } else if (auto *mpc = dynamic_cast<TagLib::MPC::File *>(file)) {
        addApe(mpc->hasAPETag() ? mpc->APETag() : nullptr);
    } else if (auto *wavPack = dynamic_cast<TagLib::WavPack::File *>(file)) {
        addApe(wavPack->hasAPETag() ? wavPack->APETag() : nullptr);
    } else if (auto *mp4 = dynamic_cast<TagLib::MP4::File *>(file)) {
        if (mp4->tag() && mp4->tag()->contains("covr")) {
            const TagLib::MP4::CoverArtList covers = mp4->tag()->item("covr").toCoverArtList();
            for (const TagLib::MP4::CoverArt &cover : covers)
                result.append({result.isEmpty() ? 3 : 4, toBytes(cover.data())});
        }
    } else if (auto *asf = dynamic_cast<TagLib::ASF::File *>(file)) {
        for (const TagLib::ASF::Attribute &attribute : asf->tag()->attribute("WM/Picture")) {
            const TagLib::ASF::Picture picture = attribute.toPicture();
            result.append({static_cast<int>(picture.type()), toBytes(picture.picture())});
        }
    } else if (auto *xiph = dynamic_cast<TagLib::Ogg::XiphComment *>(file->tag())) {
        addFlac(xiph->pictureList());
    } else if (auto *id3 = dynamic_cast<TagLib::ID3v2::Tag *>(file->tag())) {
        addId3v2(id3);
    }
    return result;
}

QByteArray AudioFixtures::getAudioHash(const QString &path)
{
    QStringList arguments = ffmpegArguments();
    // Decodes only the first audio stream to raw 16-bit PCM. Tag changes therefore leave the hash
    // alone, while any change to the decoded samples alters it. The result is empty when ffmpeg
    // fails or outputs nothing.
    arguments << QStringLiteral("-i") << path << QStringLiteral("-map") << QStringLiteral("0:a:0")
              << QStringLiteral("-f") << QStringLiteral("s16le") << QStringLiteral("-");
    QByteArray pcm;
    if (!run(QStringLiteral("ffmpeg"), arguments, &pcm) || pcm.isEmpty())
        return QByteArray();
    return QCryptographicHash::hash(pcm, QCryptographicHash::Sha1).toHex();
}

// Encodes a solid-color image with Qt's writer for the named format. The result stays empty if Qt
// cannot write that format.
QByteArray AudioFixtures::makeImage(int width, int height, const QColor &color, const char *format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}
