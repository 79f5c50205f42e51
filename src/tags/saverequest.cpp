/*
 * Turns a fix into a flat request that another process can decode and turn back into an equivalent
 * fix. fromFix copies each non-image tag's name, old value, new value and modified flag, and takes
 * the cover as the bytes imageData would embed. encode and decode stream these fields with
 * QDataStream behind a fixed magic number, so both must keep the same field order and stream
 * version. makeFix seeds a track with the old values first and then replays the changes onto a new
 * fix.
 */
#include "tags/saverequest.h"

#include "model/fix.h"
#include "model/tag.h"
#include "model/tagdefinition.h"
#include "model/tags.h"
#include "model/track.h"
#include "tags/taglibutils.h"

#include <QDataStream>
#include <QIODevice>

namespace {

const quint32 magic = 0x53564531; // "SVE1"

bool isImage(const TagDefinition *definition)
{
    return definition->type() == TagDefinition::ImageType;
}

} // namespace

SaveRequest SaveRequest::fromFix(Fix *fix)
{
    SaveRequest request;
    for (Tag *tag : fix->getTags()) {
        const TagDefinition *definition = tag->getDefinition();
        if (isImage(definition)) {
            // Image tags are not stored as properties; if a fix has several, the last one seen
            // sets the flag and the cover.
            request.coverModified = tag->isModified();
            // Made once here, as the in-process save would make it: the
            // image the user chose or the album's, JPEG or PNG.
            if (request.coverModified)
                request.cover = TagLibUtils::toByteArray(TagLibUtils::imageData(fix));
            continue;
        }
        request.properties.append(
            {definition->getName(), tag->getOldValue(), tag->getValue(), tag->isModified()});
    }
    return request;
}

QByteArray SaveRequest::encode() const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_15);
    // The property count is written as a fixed-width quint32 so that decode can read it before the
    // list.
    stream << magic << path << growthLimit << coverModified << cover << quint32(properties.size());
    for (const Property &property : properties)
        stream << property.name << property.oldValue << property.value << property.modified;
    return bytes;
}

bool SaveRequest::decode(const QByteArray &bytes, SaveRequest *request)
{
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_5_15);
    quint32 check = 0;
    quint32 count = 0;
    stream >> check;
    if (check != magic)
        return false;
    stream >> request->path >> request->growthLimit >> request->coverModified >> request->cover >>
        count;
    // A failed read or a count above 1000 is refused before any property is read. Fields already
    // read by this point stay in request even when false is returned.
    if (stream.status() != QDataStream::Ok || count > 1000)
        return false;
    request->properties.clear();
    for (quint32 i = 0; i < count; ++i) {
        Property property;
        stream >> property.name >> property.oldValue >> property.value >> property.modified;
        request->properties.append(property);
    }
    return stream.status() == QDataStream::Ok;
}

std::unique_ptr<Fix> SaveRequest::makeFix(Track *track) const
{
    auto *old = new Tags;
    old->path = path;
    // The old values go into the track before the Fix is built, so the fix compares each change
    // against them as the file's current content.
    for (const Property &property : properties)
        old->setProperty(property.name.toLatin1().constData(), property.oldValue);
    track->setTags(old);
    auto fix = std::make_unique<Fix>(track);
    for (const Property &property : properties) {
        Tag *tag = fix->getTag(property.name);
        if (!tag)
            continue;
        if (property.modified) {
            tag->setCustomValue(property.value);
        } else {
            // An unmodified property is pinned to Unchanged so that the rebuilt fix proposes no
            // change the original did not.
            tag->setStatus(Tag::Unchanged);
        }
    }
    // The cover is handled apart from the properties because fromFix never stored image tags in
    // that list.
    for (Tag *tag : fix->getTags()) {
        if (!isImage(tag->getDefinition()))
            continue;
        if (coverModified)
            tag->setCustomValue(cover);
        else
            tag->setStatus(Tag::Unchanged);
    }
    return fix;
}
