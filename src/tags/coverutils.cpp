#include "tags/coverutils.h"

#include "tags/apeutils.h"
#include "tags/asfutils.h"
#include "tags/id3utils.h"
#include "tags/mp4utils.h"
#include "tags/taglibutils.h"
#include "tags/vorbisutils.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVector>

#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4tag.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/trueaudiofile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

namespace {

const int minimumSide = 150;
const int maximumSide = 600;

const QVector<QRegularExpression> &folderPatterns()
{
    static const QVector<QRegularExpression> patterns = [] {
        const QString extensions = QStringLiteral(".(jpe?g|gif|png|bmp)");
        QVector<QRegularExpression> result;
        for (const char *word : {".*cover.*", ".*front.*", ".*folder.*"})
            result << QRegularExpression(QLatin1String(word) + extensions,
                                         QRegularExpression::CaseInsensitiveOption);
        return result;
    }();
    return patterns;
}

bool isAcceptable(const QImage &image)
{
    if (image.width() < minimumSide || image.height() < minimumSide)
        return false;
    // Computed in single precision on purpose: 0.8f and 1.2f lie just above
    // their double values, so 800 by 1000 passes and 1200 by 1000 does not.
    const float ratio = static_cast<float>(image.width()) / static_cast<float>(image.height());
    return !(static_cast<double>(ratio) < 0.8 || static_cast<double>(ratio) > 1.2);
}

TagLib::ByteVector flacCover(TagLib::FLAC::File *flac)
{
    const TagLib::List<TagLib::FLAC::Picture *> pictures = flac->pictureList();
    for (TagLib::FLAC::Picture *picture : pictures) {
        if (picture->type() == TagLib::FLAC::Picture::FrontCover)
            return picture->data();
    }
    if (!pictures.isEmpty())
        return pictures.front()->data();
    TagLib::ByteVector data;
    if (flac->hasXiphComment())
        data = VorbisUtils::getCover(flac->xiphComment());
    // A file that had only an ID3v2 tag gains a Vorbis comment when it is
    // saved; its cover may still be in the ID3v2 tag.
    if (data.isEmpty() && flac->hasID3v2Tag())
        data = Id3Utils::getCover(flac->ID3v2Tag());
    return data;
}

TagLib::ByteVector coverBytes(TagLib::File *file)
{
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file)) {
        // Some players keep the cover of an MP3 file in an APE tag instead.
        TagLib::ByteVector data;
        if (mpeg->hasID3v2Tag())
            data = Id3Utils::getCover(mpeg->ID3v2Tag());
        if (data.isEmpty() && mpeg->hasAPETag())
            data = ApeUtils::getCover(mpeg->APETag());
        return data;
    }
    if (auto *trueAudio = dynamic_cast<TagLib::TrueAudio::File *>(file))
        return trueAudio->hasID3v2Tag() ? Id3Utils::getCover(trueAudio->ID3v2Tag())
                                        : TagLib::ByteVector();
    if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(file))
        return flacCover(flac);
    if (auto *ape = dynamic_cast<TagLib::APE::File *>(file))
        return ape->hasAPETag() ? ApeUtils::getCover(ape->APETag()) : TagLib::ByteVector();
    if (auto *mpc = dynamic_cast<TagLib::MPC::File *>(file))
        return mpc->hasAPETag() ? ApeUtils::getCover(mpc->APETag()) : TagLib::ByteVector();
    if (auto *wavPack = dynamic_cast<TagLib::WavPack::File *>(file))
        return wavPack->hasAPETag() ? ApeUtils::getCover(wavPack->APETag()) : TagLib::ByteVector();
    TagLib::Tag *tag = file->tag();
    if (auto *id3 = dynamic_cast<TagLib::ID3v2::Tag *>(tag))
        return Id3Utils::getCover(id3);
    if (auto *xiph = dynamic_cast<TagLib::Ogg::XiphComment *>(tag))
        return VorbisUtils::getCover(xiph);
    if (auto *apeTag = dynamic_cast<TagLib::APE::Tag *>(tag))
        return ApeUtils::getCover(apeTag);
    if (auto *mp4 = dynamic_cast<TagLib::MP4::Tag *>(tag))
        return Mp4Utils::getCover(mp4);
    if (auto *asf = dynamic_cast<TagLib::ASF::Tag *>(tag))
        return AsfUtils::getCover(asf);
    return TagLib::ByteVector();
}

} // namespace

QImage CoverUtils::getImage(const QString &filePath)
{
    const QImage folderImage = getImageFromPath(QFileInfo(filePath).absolutePath());
    if (!folderImage.isNull())
        return folderImage;
    return getImageFromTags(filePath);
}

QImage CoverUtils::getImageFromPath(const QString &directory)
{
    const QFileInfoList files = QDir(directory).entryInfoList(
        QDir::Files | QDir::Readable | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &file : files) {
        for (const QRegularExpression &pattern : folderPatterns()) {
            if (!pattern.match(file.fileName()).hasMatch())
                continue;
            const QImage image(file.absoluteFilePath());
            if (isAcceptable(image)) {
                if (image.width() <= maximumSide && image.height() <= maximumSide)
                    return image;
                return image.scaled(
                    maximumSide, maximumSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            }
            break;
        }
    }
    return QImage();
}

QImage CoverUtils::getImageFromTags(const QString &filePath)
{
    const QByteArray bytes = getBytesFromTags(filePath);
    if (bytes.isEmpty())
        return QImage();
    return QImage::fromData(bytes);
}

QByteArray CoverUtils::getBytesFromTags(const QString &filePath)
{
    if (filePath.isEmpty())
        return QByteArray();
    const TagLib::FileRef ref = TagLibUtils::openFile(filePath);
    if (ref.isNull())
        return QByteArray();
    const TagLib::ByteVector data = coverBytes(ref.file());
    if (data.isEmpty())
        return QByteArray();
    return TagLibUtils::toByteArray(data);
}
