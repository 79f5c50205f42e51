/*
 * Helpers shared by the tag readers and writers. They convert strings and byte buffers between Qt
 * and TagLib, and open a file whose name may be stored in either Unicode normal form. They parse
 * and build "number/count" track and disk strings, and read a fix's values. Writers use
 * getWriteValue, which yields a tag's new value only when it is modified and its old value
 * otherwise, so unchanged fields are written back as they were read. imageData picks the cover
 * bytes to embed, keeping JPEG and PNG as they are and re-encoding any other decodable image.
 */
#include "tags/taglibutils.h"

#include "model/album.h"
#include "model/fix.h"
#include "model/tag.h"
#include "model/tags.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

QString TagLibUtils::qString(const TagLib::String &text)
{
    // Empty text gives a null QString rather than an empty one. The length passed is TagLib's
    // character count.
    if (text.isEmpty())
        return QString();
    // TagLib keeps its text as wide characters, which are UCS-4 here.
    return QString::fromWCharArray(text.toCWString(), static_cast<int>(text.size()));
}

TagLib::String TagLibUtils::tlString(const QString &text)
{
    if (text.isEmpty())
        return TagLib::String();
    return TagLib::String(text.toUtf8().constData(), TagLib::String::UTF8);
}

QByteArray TagLibUtils::fileName(const QString &path)
{
    // Names reach us precomposed or decomposed depending on where they came
    // from (a folder walk, a file list, the Apple Music library); the file
    // system only finds the spelling it stored.
    if (!QFileInfo::exists(path)) {
        // These are tried only when the path as given is missing: decomposed first, then
        // precomposed. An é stored as e plus a combining accent is found through the decomposed
        // spelling. If neither exists, the original spelling is returned and the open fails later.
        for (const auto form : {QString::NormalizationForm_D, QString::NormalizationForm_C}) {
            const QString spelling = path.normalized(form);
            if (QFileInfo::exists(spelling))
                return QFile::encodeName(spelling);
        }
    }
    return QFile::encodeName(path);
}

TagLib::FileRef TagLibUtils::openFile(const QString &path)
{
    const QByteArray name = fileName(path);
    // A missing path or a directory gives a null FileRef, which callers must check with isNull.
    // Otherwise audio properties are read too, at Average accuracy.
    if (!QFileInfo(QFile::decodeName(name)).isFile())
        return TagLib::FileRef();
    return TagLib::FileRef(name.constData(), true, TagLib::AudioProperties::Average);
}

void TagLibUtils::parseTrackString(const QString &text, Tags *tags)
{
    // "3/12" gives number 3 and count 12. A zero on either side, as in "0/12", leaves that field
    // as it was, and text that is not a number parses as zero.
    if (text.contains(QLatin1Char('/'))) {
        const int number = text.section(QLatin1Char('/'), 0, 0).toInt();
        if (number != 0)
            tags->trackNumber = number;
        const int count = text.section(QLatin1Char('/'), 1).toInt();
        if (count != 0)
            tags->setTrackCount(count);
    } else {
        const int number = text.toInt();
        if (number != 0)
            tags->trackNumber = number;
    }
}

void TagLibUtils::parseDiskString(const QString &text, Tags *tags)
{
    if (text.contains(QLatin1Char('/'))) {
        const int number = text.section(QLatin1Char('/'), 0, 0).toInt();
        if (number != 0)
            tags->diskNumber = number;
        const int count = text.section(QLatin1Char('/'), 1).toInt();
        if (count != 0)
            tags->setDiskCount(count);
    } else {
        const int number = text.toInt();
        if (number != 0)
            tags->diskNumber = number;
        // Unlike tracks, a disk string without a slash also sets the count to one: "2" gives disk
        // 2 of 1.
        tags->setDiskCount(1);
    }
}

QString TagLibUtils::buildTrackString(Fix *fix)
{
    const int number = getWriteValue(fix, Tags::TRACK_NUMBER).toInt();
    if (number == 0)
        return QString();
    QString text = QString::number(number);
    const int count = getWriteValue(fix, Tags::TRACK_COUNT).toInt();
    // Number 3 with count 12 gives "3/12" and count 0 gives "3". Number 0 writes nothing, whatever
    // the count.
    if (count >= 1)
        text += QLatin1Char('/') + QString::number(count);
    return text;
}

QString TagLibUtils::buildDiskString(Fix *fix)
{
    const int number = getWriteValue(fix, Tags::DISK_NUMBER).toInt();
    if (number == 0)
        return QString();
    QString text = QString::number(number);
    const int count = getWriteValue(fix, Tags::DISK_COUNT).toInt();
    // A set of one disk is the normal case and says nothing worth writing.
    if (count >= 2)
        text += QLatin1Char('/') + QString::number(count);
    return text;
}

bool TagLibUtils::isModified(Fix *fix, const char *name)
{
    Tag *tag = fix->getTag(QLatin1String(name));
    // A property the fix has no tag for counts as unchanged.
    return tag && tag->isModified();
}

bool TagLibUtils::isTrackModified(Fix *fix)
{
    return isModified(fix, Tags::TRACK_NUMBER) || isModified(fix, Tags::TRACK_COUNT);
}

bool TagLibUtils::isDiskModified(Fix *fix)
{
    return isModified(fix, Tags::DISK_NUMBER) || isModified(fix, Tags::DISK_COUNT);
}

int TagLibUtils::getDiskCountToWrite(Fix *fix)
{
    const int count = getWriteValue(fix, Tags::DISK_COUNT).toInt();
    // A count of one is dropped unless the user set it: an unmodified 1 gives 0, a modified 1
    // gives 1, and 2 or more always passes.
    return count >= 2 || isModified(fix, Tags::DISK_COUNT) ? count : 0;
}

QVariant TagLibUtils::getValue(Fix *fix, const char *name)
{
    Tag *tag = fix->getTag(QLatin1String(name));
    // Falls back to the fix's own property when no tag has that name. The tag's current value is
    // returned whether or not it was modified.
    return tag ? tag->getValue() : fix->property(name);
}

QVariant TagLibUtils::getWriteValue(Fix *fix, const char *name)
{
    Tag *tag = fix->getTag(QLatin1String(name));
    if (!tag)
        return fix->property(name);
    return tag->isModified() ? tag->getValue() : tag->getOldValue();
}

TagLib::ByteVector TagLibUtils::imageData(Fix *fix)
{
    Tag *tag = fix->getTag(QLatin1String(Tags::COVER_ART));
    QImage image;
    QByteArray bytes;
    // A value the user chose wins. It may arrive as raw bytes, as CoverArt to be read, or as an
    // already decoded QImage.
    if (tag && tag->hasCustomValue()) {
        const QVariant custom = tag->getCustomValue();
        if (custom.type() == QVariant::ByteArray)
            bytes = custom.toByteArray();
        else if (custom.userType() == qMetaTypeId<CoverArt>())
            bytes = custom.value<CoverArt>().readBytes();
        else
            image = custom.value<QImage>();
    } else {
        // The album's file keeps the bytes as downloaded; re-encoding them
        // would only lose quality.
        if (Album *album = fix->getAlbum())
            bytes = album->getImageData();
        // The fix's own cover art is used when there is no album or the album's data is empty.
        if (bytes.isEmpty())
            bytes = fix->getCoverArt().readBytes();
    }
    if (!bytes.isEmpty()) {
        // Every player shows JPEG and PNG; anything else is converted, and
        // what is no picture at all (an error page saved as the cover) is
        // never embedded in place of a real one.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const QByteArray format = QImageReader::imageFormat(&buffer);
        // Only content sniffed as JPEG or PNG is passed through byte for byte. A GIF, for example,
        // is decoded here and re-encoded below.
        if (format == "jpeg" || format == "png")
            return toByteVector(bytes);
        image = QImage::fromData(bytes);
    }
    // Bytes that do not decode, and a chosen QImage that is null, give an empty vector, meaning no
    // cover to embed.
    if (image.isNull())
        return TagLib::ByteVector();
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    // Converted covers are stored as JPEG at quality 90, and a failed encode also gives an empty
    // vector.
    if (!image.save(&buffer, "JPEG", 90))
        return TagLib::ByteVector();
    return toByteVector(encoded);
}

bool TagLibUtils::isPng(const TagLib::ByteVector &data)
{
    return data.startsWith(TagLib::ByteVector("\x89PNG\r\n\x1a\n", 8));
}

TagLib::String TagLibUtils::imageMimeType(const TagLib::ByteVector &data)
{
    // Checks the opening bytes for each format; anything not recognised, empty data included, is
    // labelled JPEG.
    if (isPng(data))
        return "image/png";
    if (data.startsWith("GIF8"))
        return "image/gif";
    if (data.startsWith("BM"))
        return "image/bmp";
    return "image/jpeg";
}

QByteArray TagLibUtils::toByteArray(const TagLib::ByteVector &data)
{
    return QByteArray(data.data(), static_cast<int>(data.size()));
}

TagLib::ByteVector TagLibUtils::toByteVector(const QByteArray &data)
{
    return TagLib::ByteVector(data.constData(), static_cast<unsigned int>(data.size()));
}
