#pragma once

#include <QByteArray>
#include <QImage>
#include <QMetaType>
#include <QSize>
#include <QString>
#include <QVariant>

// A cover described rather than held: what the review and the comparison of
// old and new covers need (a hash of the encoded bytes, their size, the
// picture's dimensions read from its header, its MIME type) without a decoded
// image, which for a 1000 by 1000 cover would cost 4 MB a track. The encoded
// bytes are kept only for a cover that is to be written; a cover read from a
// music file is described once, as the file is read, and remembers the file
// to read its bytes again only when it is shown or written.
class CoverArt
{
public:
    CoverArt() = default;

    // Describes the bytes. A picture whose dimensions cannot be read, or bytes
    // that are no picture at all, describe a null cover.
    static CoverArt fromBytes(const QByteArray &bytes, bool keepBytes);
    // The cover embedded in the file at path, described from its bytes as
    // the file's reader found them, without keeping them; readBytes() reads
    // them again through the reader the tag layer registered.
    static CoverArt fromFile(const QString &path, const QByteArray &bytes);
    // An image someone already decoded (an edit, a test): described by its
    // pixels, and encoded only when it has to be written.
    static CoverArt fromImage(const QImage &image);
    // Whatever a cover value holds (a CoverArt, encoded bytes or an image);
    // anything else is a null cover.
    static CoverArt fromVariant(const QVariant &value);

    using FileReader = QByteArray (*)(const QString &path);
    static void setFileReader(FileReader reader);

    bool isNull() const { return width <= 0 || height <= 0; }
    const QByteArray &getHash() const { return hash; }
    qint64 getByteSize() const { return byteSize; }
    int getWidth() const { return width; }
    int getHeight() const { return height; }
    QSize getSize() const { return QSize(width, height); }
    // "image/jpeg", "image/png", ...; empty for a null cover.
    QString getMimeType() const { return mimeType; }
    bool hasBytes() const { return !bytes.isEmpty(); }
    // The encoded bytes kept for writing; empty when only described.
    const QByteArray &getBytes() const { return bytes; }
    const QString &getPath() const { return path; }
    bool hasImage() const { return !image.isNull(); }

    // The encoded bytes: those kept, else read again from the file; an image
    // given as pixels is encoded as JPEG.
    QByteArray readBytes() const;
    // Decoded now, at the size it is shown at (within size, keeping the
    // aspect ratio; the full size when size is empty). A JPEG is decoded
    // straight at that size rather than decoded whole and scaled down.
    QImage toImage(const QSize &size = QSize()) const;

    // The same picture: the same bytes, or for decoded images the same pixels.
    bool operator==(const CoverArt &other) const;
    bool operator!=(const CoverArt &other) const { return !(*this == other); }

private:
    QByteArray hash;
    qint64 byteSize = 0;
    int width = 0;
    int height = 0;
    QString mimeType;
    QByteArray bytes;
    QString path;
    // Only for an image handed over already decoded; never for a file's cover.
    QImage image;
};

Q_DECLARE_METATYPE(CoverArt)
