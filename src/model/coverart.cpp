/*
 * Builds cover descriptions from encoded bytes, from a file's embedded bytes, from decoded images
 * or from variants, recording a SHA-1 hash, the byte size, the dimensions and the MIME type.
 * fromBytes probes the header through QImageReader. fromFile drops the bytes but keeps the path,
 * so readBytes can fetch them later through the reader given to setFileReader. readBytes and
 * toImage turn any of the three kinds back into bytes or into a picture scaled while decoding.
 * Equality looks only at byte size, dimensions and hash.
 */
#include "model/coverart.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageReader>

#include <atomic>

namespace {

// Atomic, so that setting it and loading it from different threads do not race. It stays null
// until setFileReader is called, and until then readBytes returns nothing for a cover that holds
// only a path.
std::atomic<CoverArt::FileReader> fileReader{nullptr};

// Covers travel through the tag values as variants, which compare them too.
const bool registered = [] {
    qRegisterMetaType<CoverArt>();
    QMetaType::registerEqualsComparator<CoverArt>();
    return true;
}();

// Shared texts for the usual kinds, so that thousands of described covers do
// not each hold a copy of the same few words.
QString mimeTypeOf(const QByteArray &format)
{
    static const QString jpeg = QStringLiteral("image/jpeg");
    static const QString png = QStringLiteral("image/png");
    static const QString gif = QStringLiteral("image/gif");
    static const QString bmp = QStringLiteral("image/bmp");
    if (format.isEmpty())
        return {};
    if (format == "jpeg" || format == "jpg")
        return jpeg;
    if (format == "png")
        return png;
    if (format == "gif")
        return gif;
    if (format == "bmp")
        return bmp;
    // Any other format becomes "image/" plus the reader's name for it, built fresh on each call.
    return QStringLiteral("image/") + QString::fromLatin1(format);
}

} // namespace

CoverArt CoverArt::fromBytes(const QByteArray &bytes, bool keepBytes)
{
    // Naming registered here counts as a use of the variable.
    Q_UNUSED(registered)
    CoverArt cover;
    if (bytes.isEmpty())
        return cover;
    // The hash covers the encoded bytes, so the same picture encoded differently gets a different
    // hash.
    cover.hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    cover.byteSize = bytes.size();
    // QBuffer takes a non-const array; by Qt's implicit sharing this copy shares the caller's
    // data, and the buffer only reads.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QSize size = reader.size();
    // Every format a cover comes in tells its size in its header; a reader
    // that cannot is made to decode, once, rather than a real picture being
    // taken for none.
    if (!size.isValid() && reader.canRead())
        size = reader.read().size();
    // Without a valid size, width and height stay 0, so isNull() holds even though hash and
    // byteSize are already set.
    if (size.isValid()) {
        cover.width = size.width();
        cover.height = size.height();
        cover.mimeType = mimeTypeOf(reader.format());
    }
    if (keepBytes)
        cover.bytes = bytes;
    return cover;
}

CoverArt CoverArt::fromFile(const QString &path, const QByteArray &bytes)
{
    CoverArt cover = fromBytes(bytes, false);
    // Empty bytes leave byteSize at 0 and no path, so such a cover never tries to read the file
    // again.
    if (cover.byteSize > 0)
        cover.path = path;
    return cover;
}

CoverArt CoverArt::fromImage(const QImage &image)
{
    Q_UNUSED(registered)
    CoverArt cover;
    if (image.isNull())
        return cover;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // Hashes the raw pixel buffer, so images with the same pixels and format compare equal;
    // byteSize is then the pixel buffer's size, not an encoded size.
    hash.addData(reinterpret_cast<const char *>(image.constBits()),
                 static_cast<int>(image.sizeInBytes()));
    cover.hash = hash.result();
    cover.byteSize = image.sizeInBytes();
    cover.width = image.width();
    cover.height = image.height();
    cover.image = image;
    return cover;
}

CoverArt CoverArt::fromVariant(const QVariant &value)
{
    const int type = value.userType();
    if (type == qMetaTypeId<CoverArt>())
        return value.value<CoverArt>();
    if (type == QMetaType::QByteArray)
        return fromBytes(value.toByteArray(), true);
    if (type == QMetaType::QImage)
        return fromImage(value.value<QImage>());
    return {};
}

void CoverArt::setFileReader(FileReader reader)
{
    fileReader.store(reader);
}

QByteArray CoverArt::readBytes() const
{
    if (!bytes.isEmpty())
        return bytes;
    // An image given as pixels is encoded again on every call, as JPEG at quality 90; a failed
    // save yields empty bytes.
    if (!image.isNull()) {
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "JPEG", 90))
            return {};
        return encoded;
    }
    // Loaded once into a local, so the null check and the call use the same reader even if another
    // thread replaces it in between.
    const FileReader reader = fileReader.load();
    if (path.isEmpty() || !reader)
        return {};
    return reader(path);
}

QImage CoverArt::toImage(const QSize &size) const
{
    if (!image.isNull()) {
        if (size.isEmpty())
            return image;
        return image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    QByteArray data = readBytes();
    if (data.isEmpty())
        return {};
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize full = reader.size();
    // The reader scales while it decodes: a 1000x1000 cover asked for at 200x150 is decoded
    // straight at 150x150.
    if (!size.isEmpty() && full.isValid())
        reader.setScaledSize(full.scaled(size, Qt::KeepAspectRatio));
    QImage result = reader.read();
    // A reader that cannot scale while it decodes leaves that to us.
    if (!size.isEmpty() && !result.isNull() && !full.isValid())
        result = result.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return result;
}

bool CoverArt::operator==(const CoverArt &other) const
{
    // Path, MIME type and kept bytes are left out, so a file's cover and the same bytes kept for
    // writing compare equal.
    return byteSize == other.byteSize && width == other.width && height == other.height &&
           hash == other.hash;
}
