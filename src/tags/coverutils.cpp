/*
 * Finds cover art for a music file, first among image files in its folder and then inside its
 * tags. A folder image must match a cover, front or folder name pattern, be at least 150 pixels a
 * side and keep its width-to-height ratio within 0.8 to 1.2. Larger images are scaled down to fit
 * 600 by 600. Embedded pictures come from the TagFamily that TagFamilies picks for the opened
 * file.
 */
#include "tags/coverutils.h"

#include "tagfile/tagfamilies.h"
#include "tagfile/tagfamily.h"
#include "tagfile/taglibutils.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QVector>

#include <taglib/fileref.h>

namespace {

const int minimumSide = 150;
const int maximumSide = 600;

const QVector<QRegularExpression> &folderPatterns()
{
    // Built once on first use; each pattern ignores case.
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
    // The listing is unsorted, so which of several matching images wins depends on the file
    // system's order.
    for (const QFileInfo &file : files) {
        for (const QRegularExpression &pattern : folderPatterns()) {
            if (!pattern.match(file.fileName()).hasMatch())
                continue;
            const QImage image(file.absoluteFilePath());
            if (isAcceptable(image)) {
                if (image.width() <= maximumSide && image.height() <= maximumSide)
                    return image;
                // Example: 900 by 800, a ratio of 1.125, scales to about 600 by 533.
                return image.scaled(
                    maximumSide, maximumSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            }
            // A matching file that fails to load or has the wrong size or shape ends the pattern
            // loop, and the search moves to the next file.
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
    // A file that no family claims gives no bytes, the same as a file with no picture.
    const TagFamily *family = TagFamilies::forFile(ref.file());
    const TagLib::ByteVector data = family ? family->cover(ref.file()) : TagLib::ByteVector();
    if (data.isEmpty())
        return QByteArray();
    return TagLibUtils::toByteArray(data);
}
