#include "tagfile/vorbisutils.h"

#include "tagfile/tagchanges.h"
#include "tagfile/tagkeys.h"
#include "tagfile/taglibutils.h"
#include "tagfile/tagnames.h"

#include <taglib/flacpicture.h>
#include <taglib/xiphcomment.h>

namespace {

void setField(TagLib::Ogg::XiphComment *tag, const char *name, const QString &value)
{
    tag->addField(name, TagLibUtils::tlString(value), true);
}

// One number and its total, as two fields, where the pair changes. Each
// field is written only when what it holds changes, so a number spelt "05"
// stays as it is when only the total changes.
QString fieldValue(const TagLib::Ogg::FieldListMap &fields, const char *name)
{
    const auto it = fields.find(name);
    if (it == fields.end() || it->second.isEmpty())
        return QString();
    return TagLibUtils::qString(it->second.front()).trimmed();
}

void setNumbering(TagLib::Ogg::XiphComment *tag,
                  const char *numberProperty,
                  int number,
                  bool numberModified,
                  const char *countProperty,
                  int total,
                  bool totalModified)
{
    const char *numberField = VorbisUtils::keys().item(numberProperty);
    const char *const(&totalFields)[2] = VorbisUtils::keys().forProperty(countProperty)->items;
    // A total in the number field ("5/12") goes with the number, and then
    // lives on in a total field of its own.
    const bool combined =
        VorbisUtils::firstValue(tag->fieldListMap(), numberField).contains(QLatin1Char('/'));
    // A number unknown to the file and the fix alike is not written as "0":
    // the file keeps what it has (a vinyl side such as "A1", say).
    const bool numberWritten = number != 0 && (numberModified || (combined && totalModified));
    if (numberWritten)
        setField(tag, numberField, QString::number(number));
    // A number taken away (an undo's, where the apply numbered the file).
    else if (numberModified && number <= 0)
        tag->removeFields(numberField);
    const bool totalWritten =
        totalModified || (numberWritten && combined && !tag->contains(totalFields[0]) &&
                          !tag->contains(totalFields[1]));
    if (!totalWritten)
        return;
    // The other spelling of the total stays in step where a file has it, so
    // the two never disagree; a total the user cleared leaves both.
    for (const char *field : totalFields) {
        if (total != 0 && (field == totalFields[0] || tag->contains(field)))
            setField(tag, field, QString::number(total));
        else if (total == 0)
            tag->removeFields(field);
    }
}

void replaceFields(TagLib::Ogg::XiphComment *tag,
                   const TagLib::String &name,
                   const TagLib::StringList &values)
{
    tag->removeFields(name);
    for (const TagLib::String &value : values)
        tag->addField(name, value, false);
}

} // namespace

const TagKeys &VorbisUtils::keys()
{
    static const TagKeys keys{
        {TagNames::TRACK_NUMBER, "TRACKNUMBER", {"TRACKNUMBER"}},
        {TagNames::TRACK_COUNT, nullptr, {"TRACKTOTAL", "TOTALTRACKS"}},
        {TagNames::DISK_NUMBER, "DISCNUMBER", {"DISCNUMBER"}},
        {TagNames::DISK_COUNT, nullptr, {"DISCTOTAL", "TOTALDISCS"}},
        {TagNames::COMPILATION, "COMPILATION", {"COMPILATION"}},
        {TagNames::ALBUM_ARTIST, "ALBUMARTIST", {"ALBUMARTIST", "ALBUM ARTIST"}},
        {TagNames::ARTIST_SORT, "ARTISTSORT", {"ARTISTSORT"}},
        {TagNames::ALBUM_ARTIST_SORT, "ALBUMARTISTSORT", {"ALBUMARTISTSORT"}},
        {TagNames::COMPOSER_SORT, "COMPOSERSORT", {"COMPOSERSORT"}},
        {TagNames::COMPOSER, "COMPOSER", {"COMPOSER"}},
        {TagNames::LYRICS, "LYRICS", {"LYRICS"}},
    };
    return keys;
}

QString VorbisUtils::firstValue(const TagLib::Ogg::FieldListMap &fields, const char *property)
{
    const TagKeys::Key *entry = keys().forProperty(property);
    if (!entry)
        return QString();
    const QString value = fieldValue(fields, entry->items[0]);
    return value.isEmpty() && entry->items[1] ? fieldValue(fields, entry->items[1]) : value;
}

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

void VorbisUtils::save(TagLib::Ogg::XiphComment *tag, const TagChanges &changes, bool withPicture)
{
    if (changes.isTrackModified())
        setNumbering(tag,
                     TagNames::TRACK_NUMBER,
                     changes.writeValue(TagNames::TRACK_NUMBER).toInt(),
                     changes.isModified(TagNames::TRACK_NUMBER),
                     TagNames::TRACK_COUNT,
                     changes.writeValue(TagNames::TRACK_COUNT).toInt(),
                     changes.isModified(TagNames::TRACK_COUNT));
    if (changes.isDiskModified())
        setNumbering(tag,
                     TagNames::DISK_NUMBER,
                     changes.writeValue(TagNames::DISK_NUMBER).toInt(),
                     changes.isModified(TagNames::DISK_NUMBER),
                     TagNames::DISK_COUNT,
                     changes.writeValue(TagNames::DISK_COUNT).toInt(),
                     changes.isModified(TagNames::DISK_COUNT));

    if (changes.isModified(TagNames::COVER_ART)) {
        const TagLib::ByteVector data = TagLibUtils::toByteVector(changes.cover());
        QVector<TagLib::FLAC::Picture *> replaced = frontCovers(tag->pictureList());
        for (TagLib::FLAC::Picture *picture : tag->pictureList()) {
            if (isLegacyCover(picture))
                replaced << picture;
        }
        for (TagLib::FLAC::Picture *picture : replaced)
            tag->removePicture(picture, true);
        if (withPicture && !data.isEmpty()) {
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

void VorbisUtils::setProperty(TagLib::Ogg::XiphComment *tag,
                              const TagLib::String &key,
                              const TagLib::StringList &values)
{
    if (TagKeys::isNumbering(key))
        return;
    // TagLib and some players take a description field for the comment
    // where there is no comment field; cleared, neither may read back.
    if (key == "COMMENT" && values.isEmpty())
        tag->removeFields("DESCRIPTION");
    // Readers that prefer another spelling (the album artist's with a
    // space) would otherwise keep showing the old value.
    const TagKeys::Key *entry = keys().forKey(key);
    if (entry && entry->items[1])
        tag->removeFields(entry->items[1]);
    replaceFields(tag, key, values);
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
