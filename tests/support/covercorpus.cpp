/*
 * Builds a corpus of music files that each embed the same JPEG front cover. makeCover() paints the
 * image, and addCover() writes it through TagLib into one encoded MP3 and one FLAC source. make()
 * then copies those two sources in turn under numbered names. Any failed encode, tag save or copy
 * makes make() return an empty list.
 */
#include "support/covercorpus.h"

#include "support/signalencoder.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

QByteArray CoverCorpus::makeCover()
{
    QImage image(side, side, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, side, side);
    gradient.setColorAt(0, Qt::darkBlue);
    gradient.setColorAt(0.5, QColor(200, 120, 40));
    gradient.setColorAt(1, Qt::darkGreen);
    painter.fillRect(image.rect(), gradient);
    // Sixty overlapping ellipses of shifting hue, position and size keep the JPEG from compressing
    // like a flat image; for i = 10 the hue is 370 mod 360 = 10 and the centre is (730, 110).
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv((i * 37) % 360, 180, 220));
        painter.drawEllipse(QPoint((i * 173) % side, (i * 311) % side), 40 + i, 30 + i);
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return bytes;
}

namespace {

TagLib::ByteVector vector(const QByteArray &bytes)
{
    return TagLib::ByteVector(bytes.constData(), static_cast<unsigned int>(bytes.size()));
}

bool addCover(const QString &path, const QByteArray &cover)
{
    const QByteArray name = QFile::encodeName(path);
    // The suffix alone picks the container: any path not ending in .mp3 is opened as FLAC. The new
    // frame or picture is handed to TagLib's tag or file, which takes ownership of it.
    if (path.endsWith(QLatin1String(".mp3"))) {
        TagLib::MPEG::File file(name.constData());
        auto *frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        frame->setMimeType("image/jpeg");
        frame->setPicture(vector(cover));
        // ID3v2Tag(true) creates the tag when the file has none.
        file.ID3v2Tag(true)->addFrame(frame);
        return file.save();
    }
    TagLib::FLAC::File file(name.constData());
    auto *picture = new TagLib::FLAC::Picture;
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType("image/jpeg");
    picture->setWidth(CoverCorpus::side);
    picture->setHeight(CoverCorpus::side);
    picture->setData(vector(cover));
    file.addPicture(picture);
    return file.save();
}

} // namespace

QStringList CoverCorpus::make(const QString &root, int size, const QByteArray &cover)
{
    QStringList sources;
    for (const char *suffix : {"mp3", "flac"}) {
        const QString source = root + QStringLiteral("/source.") + QLatin1String(suffix);
        if (!SignalEncoder::encode(SignalEncoder::sine(), source) || !addCover(source, cover))
            return {};
        sources << source;
    }
    QStringList paths;
    for (int i = 0; i < size; ++i) {
        // Even indices copy the MP3 and odd ones the FLAC. Names are zero-padded to four digits,
        // so i = 7 gives 0007.flac. The two source files stay in root beside the copies.
        const QString &source = sources.at(i % sources.size());
        const QString path = QStringLiteral("%1/%2.%3")
                                 .arg(root)
                                 .arg(i, 4, 10, QLatin1Char('0'))
                                 .arg(QFileInfo(source).suffix());
        // QFile::copy does not overwrite, so a root already holding one of these names makes the
        // whole corpus fail.
        if (!QFile::copy(source, path))
            return {};
        paths << path;
    }
    return paths;
}
