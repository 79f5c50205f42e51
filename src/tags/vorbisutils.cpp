#include "tags/vorbisutils.h"

#include "model/fix.h"
#include "model/tags.h"
#include "tags/taglibutils.h"

#include <QMetaProperty>

#include <taglib/flacpicture.h>
#include <taglib/xiphcomment.h>

namespace {

void setField(TagLib::Ogg::XiphComment *tag, const char *name, const QString &value)
{
    tag->addField(name, TagLibUtils::tlString(value), true);
}

// One number and its total, as two fields.
void setNumbering(TagLib::Ogg::XiphComment *tag,
                  const char *numberField,
                  int number,
                  const char *const (&totalFields)[2],
                  int total,
                  bool totalModified)
{
    // A number unknown to the file and the fix alike is not written as "0":
    // the file keeps what it has (a vinyl side such as "A1", say).
    if (number != 0)
        setField(tag, numberField, QString::number(number));
    // The other spelling of the total stays in step where a file has it, so
    // the two never disagree; a total the user cleared leaves both.
    for (const char *field : totalFields) {
        if (total != 0 && (field == totalFields[0] || tag->contains(field)))
            setField(tag, field, QString::number(total));
        else if (total == 0 && totalModified)
            tag->removeFields(field);
    }
}

QString firstValue(const TagLib::Ogg::FieldListMap &fields, const char *name)
{
    const auto it = fields.find(name);
    if (it == fields.end() || it->second.isEmpty())
        return QString();
    return TagLibUtils::qString(it->second.front());
}

} // namespace

QVector<TagLib::FLAC::Picture *>
VorbisUtils::frontCovers(const TagLib::List<TagLib::FLAC::Picture *> &pictures)
{
    QVector<TagLib::FLAC::Picture *> result;
    for (TagLib::FLAC::Picture *picture : pictures) {
        if (picture->type() == TagLib::FLAC::Picture::FrontCover)
            result << picture;
    }
    return result;
}

bool VorbisUtils::isLegacyCover(const TagLib::FLAC::Picture *picture)
{
    return picture->type() == TagLib::FLAC::Picture::Other && picture->mimeType() == "image/";
}

const QMap<QString, QString> &VorbisUtils::initReadVorbisMap()
{
    static const QMap<QString, QString> map{
        {QStringLiteral("ALBUMARTIST"), QLatin1String(Tags::ALBUM_ARTIST)},
        {QStringLiteral("ALBUM ARTIST"), QLatin1String(Tags::ALBUM_ARTIST)},
        {QStringLiteral("ARTISTSORT"), QLatin1String(Tags::ARTIST_SORT)},
        {QStringLiteral("ALBUMARTISTSORT"), QLatin1String(Tags::ALBUM_ARTIST_SORT)},
        {QStringLiteral("COMPOSERSORT"), QLatin1String(Tags::COMPOSER_SORT)},
        // Written by this program too, so they must read back: otherwise an
        // existing composer or lyrics would look absent and be "added" again
        // on every run.
        {QStringLiteral("COMPOSER"), QLatin1String(Tags::COMPOSER)},
        {QStringLiteral("LYRICS"), QLatin1String(Tags::LYRICS)},
    };
    return map;
}

void VorbisUtils::load(TagLib::Ogg::XiphComment *tag, Tags *tags)
{
    const TagLib::Ogg::FieldListMap &fields = tag->fieldListMap();
    const QString trackNumber = firstValue(fields, "TRACKNUMBER");
    if (!trackNumber.isEmpty())
        TagLibUtils::parseTrackString(trackNumber.trimmed(), tags);
    // Some programs spell the totals the other way round.
    QString trackTotal = firstValue(fields, "TRACKTOTAL");
    if (trackTotal.isEmpty())
        trackTotal = firstValue(fields, "TOTALTRACKS");
    if (!trackTotal.isEmpty())
        tags->setTrackCount(trackTotal.trimmed().toInt());
    const QString discNumber = firstValue(fields, "DISCNUMBER");
    if (!discNumber.isEmpty())
        TagLibUtils::parseDiskString(discNumber.trimmed(), tags);
    QString discTotal = firstValue(fields, "DISCTOTAL");
    if (discTotal.isEmpty())
        discTotal = firstValue(fields, "TOTALDISCS");
    if (!discTotal.isEmpty())
        tags->setDiskCount(discTotal.trimmed().toInt());
    const QString compilation = firstValue(fields, "COMPILATION");
    if (!compilation.isEmpty())
        tags->setCompilation(compilation.trimmed().toInt() != 0);

    const QMap<QString, QString> &readMap = initReadVorbisMap();
    const QMetaObject *meta = tags->metaObject();
    for (const auto &field : fields) {
        const QString fieldName = TagLibUtils::qString(field.first);
        const QString property = readMap.value(fieldName, fieldName);
        const QByteArray name = property.toLatin1();
        const int index = meta->indexOfProperty(name.constData());
        if (index < 0 || !meta->property(index).isWritable())
            continue;
        for (const TagLib::String &value : field.second)
            tags->setProperty(name.constData(), TagLibUtils::qString(value));
    }
}

void VorbisUtils::save(TagLib::Ogg::XiphComment *tag, Fix *fix, bool withPicture)
{
    if (TagLibUtils::isTrackModified(fix))
        setNumbering(tag,
                     "TRACKNUMBER",
                     TagLibUtils::getWriteValue(fix, Tags::TRACK_NUMBER).toInt(),
                     {"TRACKTOTAL", "TOTALTRACKS"},
                     TagLibUtils::getWriteValue(fix, Tags::TRACK_COUNT).toInt(),
                     TagLibUtils::isModified(fix, Tags::TRACK_COUNT));
    if (TagLibUtils::isDiskModified(fix))
        setNumbering(tag,
                     "DISCNUMBER",
                     TagLibUtils::getWriteValue(fix, Tags::DISK_NUMBER).toInt(),
                     {"DISCTOTAL", "TOTALDISCS"},
                     TagLibUtils::getDiskCountToWrite(fix),
                     TagLibUtils::isModified(fix, Tags::DISK_COUNT));

    const struct
    {
        const char *field;
        const char *property;
    } texts[] = {
        {"GENRE", Tags::GENRE},
        {"ARTISTSORT", Tags::ARTIST_SORT},
        {"ALBUMARTISTSORT", Tags::ALBUM_ARTIST_SORT},
        {"COMPOSER", Tags::COMPOSER},
        {"COMPOSERSORT", Tags::COMPOSER_SORT},
        {"LYRICS", Tags::LYRICS},
    };
    for (const auto &text : texts) {
        if (!TagLibUtils::isModified(fix, text.property))
            continue;
        const QString value = TagLibUtils::getValue(fix, text.property).toString();
        if (value.isEmpty())
            tag->removeFields(text.field);
        else
            setField(tag, text.field, value);
    }
    if (TagLibUtils::isModified(fix, Tags::COMPILATION)) {
        const bool compilation = TagLibUtils::getValue(fix, Tags::COMPILATION).toBool();
        setField(tag, "COMPILATION", QLatin1String(compilation ? "1" : "0"));
    }
    if (TagLibUtils::isModified(fix, Tags::ALBUM_ARTIST)) {
        const QString value = TagLibUtils::getValue(fix, Tags::ALBUM_ARTIST).toString();
        if (value.isEmpty())
            tag->removeFields("ALBUMARTIST");
        else
            setField(tag, "ALBUMARTIST", value);
        // The spelling with a space would otherwise keep the old value alive
        // for readers that prefer it.
        tag->removeFields("ALBUM ARTIST");
    }
    if (TagLibUtils::isModified(fix, Tags::COVER_ART)) {
        const TagLib::ByteVector data = TagLibUtils::imageData(fix);
        if (!data.isEmpty()) {
            QVector<TagLib::FLAC::Picture *> replaced = frontCovers(tag->pictureList());
            for (TagLib::FLAC::Picture *picture : tag->pictureList()) {
                if (isLegacyCover(picture))
                    replaced << picture;
            }
            for (TagLib::FLAC::Picture *picture : replaced)
                tag->removePicture(picture, true);
            if (withPicture) {
                auto *picture = new TagLib::FLAC::Picture;
                picture->setData(data);
                picture->setType(TagLib::FLAC::Picture::FrontCover);
                picture->setMimeType(TagLibUtils::imageMimeType(data));
                picture->setDescription("Front Cover");
                tag->addPicture(picture);
            }
            tag->removeFields("COVERART");
        }
    }
}

TagLib::ByteVector VorbisUtils::getCover(TagLib::Ogg::XiphComment *tag)
{
    const TagLib::List<TagLib::FLAC::Picture *> pictures = tag->pictureList();
    for (TagLib::FLAC::Picture *picture : pictures) {
        if (picture->type() == TagLib::FLAC::Picture::FrontCover)
            return picture->data();
    }
    const TagLib::Ogg::FieldListMap &fields = tag->fieldListMap();
    const auto it = fields.find("COVERART");
    if (it != fields.end() && !it->second.isEmpty()) {
        const TagLib::String joined = it->second.toString(" ");
        return TagLib::ByteVector::fromBase64(joined.data(TagLib::String::Latin1));
    }
    for (TagLib::FLAC::Picture *picture : pictures) {
        if (isLegacyCover(picture))
            return picture->data();
    }
    return TagLib::ByteVector();
}
