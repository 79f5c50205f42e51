/*
 * Converts between TagLib and Qt text and bytes, opens files under the spelling the file system
 * stored, and parses and builds numbering and year text. The build functions take their numbers
 * from a TagChanges' write values and pass them through buildNumbering. The rest are stateless
 * conversions used by every tag family.
 */
#include "tagfile/taglibutils.h"

#include "tagfile/tagchanges.h"
#include "tagfile/tagnames.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace {

// "5/12" or "5"; empty for an unknown number, with whatever count.
QString buildNumbering(int number, int count)
{
    // A count without a known number is dropped with it: (0, 12) gives "", (5, 0) gives "5", and
    // (5, 12) gives "5/12".
    if (number <= 0)
        return QString();
    QString text = QString::number(number);
    if (count >= 1)
        text += QLatin1Char('/') + QString::number(count);
    return text;
}

} // namespace

// The text before the first slash is the number and the text after it is the count. toInt yields 0
// for anything that is not a plain integer, so "A1" gives 0 and "/12" gives 0 and 12.
void TagLibUtils::parseNumbering(const QString &text, int *number, int *count)
{
    *number = text.section(QLatin1Char('/'), 0, 0).toInt();
    *count = text.contains(QLatin1Char('/')) ? text.section(QLatin1Char('/'), 1).toInt() : 0;
}

QString TagLibUtils::qString(const TagLib::String &text)
{
    if (text.isEmpty())
        return QString();
    // TagLib keeps its text as wide characters, which are UCS-4 here.
    return QString::fromWCharArray(text.toCWString(), static_cast<int>(text.size()));
}

TagLib::String TagLibUtils::tlString(const QString &text)
{
    if (text.isEmpty())
        return TagLib::String();
    // Qt text goes through UTF-8 so TagLib decodes it from a known encoding.
    return TagLib::String(text.toUtf8().constData(), TagLib::String::UTF8);
}

QString TagLibUtils::joinValues(const TagLib::StringList &values)
{
    QStringList texts;
    for (const TagLib::String &value : values) {
        const QString text = qString(value).trimmed();
        if (!text.isEmpty())
            texts << text;
    }
    return texts.join(QLatin1String("; "));
}

QByteArray TagLibUtils::fileName(const QString &path)
{
    // Names reach us precomposed or decomposed depending on where they came
    // from (a folder walk, a file list, the Apple Music library); the file
    // system only finds the spelling it stored.
    if (!QFileInfo::exists(path)) {
        // The decomposed form is tried before the precomposed one. If neither exists, the caller's
        // own spelling is encoded and returned.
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
    // The check uses the decoded bytes, so it tests the spelling that will actually be opened.
    if (!QFileInfo(QFile::decodeName(name)).isFile())
        return TagLib::FileRef();
    // The second argument makes TagLib read the audio properties that hasAudio() checks.
    return TagLib::FileRef(name.constData(), true, TagLib::AudioProperties::Average);
}

bool TagLibUtils::hasAudio(const TagLib::FileRef &ref)
{
    if (ref.isNull())
        return false;
    const TagLib::AudioProperties *audio = ref.audioProperties();
    // Any one positive value (sample rate, channels or length) is enough to count as audio.
    return audio &&
           (audio->sampleRate() > 0 || audio->channels() > 0 || audio->lengthInMilliseconds() > 0);
}

int TagLibUtils::parseYear(const QString &text)
{
    // Four digits on their own: the year of every spelling but the one
    // without separators, whose year comes first.
    static const QRegularExpression alone(QStringLiteral("(?<!\\d)(\\d{4})(?!\\d)"));
    // "19951003" has no four digits standing alone, so only this pattern finds 1995 in it.
    // "03.10.1995" already matches the first pattern.
    static const QRegularExpression leading(QStringLiteral("^\\s*(\\d{4})\\d{4}(?!\\d)"));
    QRegularExpressionMatch match = alone.match(text);
    if (!match.hasMatch())
        match = leading.match(text);
    // When neither pattern matches, the result is 0.
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

QString TagLibUtils::buildTrackString(const TagChanges &changes)
{
    return buildNumbering(changes.writeValue(TagNames::TRACK_NUMBER).toInt(),
                          changes.writeValue(TagNames::TRACK_COUNT).toInt());
}

QString TagLibUtils::buildDiskString(const TagChanges &changes)
{
    return buildNumbering(changes.writeValue(TagNames::DISK_NUMBER).toInt(),
                          changes.writeValue(TagNames::DISK_COUNT).toInt());
}

bool TagLibUtils::isPng(const TagLib::ByteVector &data)
{
    // The full eight-byte PNG signature, with its length given explicitly.
    return data.startsWith(TagLib::ByteVector("\x89PNG\r\n\x1a\n", 8));
}

TagLib::String TagLibUtils::imageMimeType(const TagLib::ByteVector &data)
{
    if (isPng(data))
        return "image/png";
    if (data.startsWith("GIF8"))
        return "image/gif";
    if (data.startsWith("BM"))
        return "image/bmp";
    // Anything unrecognised is labelled as JPEG.
    return "image/jpeg";
}

QByteArray TagLibUtils::toByteArray(const TagLib::ByteVector &data)
{
    // The size is narrowed to int for QByteArray.
    return QByteArray(data.data(), static_cast<int>(data.size()));
}

TagLib::ByteVector TagLibUtils::toByteVector(const QByteArray &data)
{
    return TagLib::ByteVector(data.constData(), static_cast<unsigned int>(data.size()));
}
