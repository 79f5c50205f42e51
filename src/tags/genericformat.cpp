#include "tags/genericformat.h"

#include "base/fileutils.h"
#include "model/fix.h"
#include "model/identifiertagdefinition.h"
#include "model/tagdefinition.h"
#include "model/tags.h"
#include "model/track.h"
#include "tagfile/guardedsave.h"
#include "tagfile/identifierkeys.h"
#include "tagfile/openfile.h"
#include "tagfile/propertymaputils.h"
#include "tagfile/tagchanges.h"
#include "tagfile/tagfamilies.h"
#include "tagfile/tagfamily.h"
#include "tagfile/taglibutils.h"
#include "tags/coverutils.h"
#include "tags/fixchanges.h"
#include "tags/tagreader.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <memory>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/statvfs.h>
#endif

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

namespace {

// A FLAC metadata block ends at 16 MiB, and common players give up on an APE
// tag of that size; TagLib writes a bigger picture all the same and leaves a
// file those programs cannot read. No real cover comes near this.
const qint64 maximumCoverSize = 15 * 1024 * 1024;

// A file the user marked read-only stays untouched, also when the program
// runs with privileges that would let it write anyway.
bool isWritable(const QString &path)
{
    const QFileInfo info(QFile::decodeName(TagLibUtils::fileName(path)));
    const QFile::Permissions writeBits = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    return info.isWritable() && (info.permissions() & writeBits);
}

// TagLib does not check its writes: when a write fails for want of room it
// reports success and leaves the file cut short. So a save starts only with
// room for the most it can add: the cover (twice in a FLAC file that keeps an
// ID3v2 tag too), the texts, as UTF-16 and twice, and an allowance for frame
// headers and padding.
qint64 roomNeeded(const TagChanges &changes, qint64 coverSize)
{
    qint64 needed = 1024 * 1024 + 2 * coverSize;
    for (const TagChanges::Property &property : changes.properties()) {
        if (property.modified)
            needed += 4 * property.value.toString().size();
    }
    return needed;
}

// Asked of the file system directly: QStorageInfo reads and parses the whole
// mount table on every call, which took longer than the rest of a save.
bool hasFreeSpace(const QFileInfo &file, qint64 needed)
{
#ifdef Q_OS_UNIX
    struct statvfs storage
    {
    };
    // Where the system cannot tell, saving is not held back.
    if (::statvfs(QFile::encodeName(file.absolutePath()).constData(), &storage) != 0)
        return true;
    return qint64(storage.f_bavail) * qint64(storage.f_frsize) >= needed;
#else
    const QStorageInfo storage(file.absolutePath());
    const qint64 available = storage.bytesAvailable();
    return !storage.isValid() || available < 0 || available >= needed;
#endif
}

// A limit on the size of the files this process may write (ulimit -f) cuts a
// save short just as a full disk does.
bool isWithinFileSizeLimit(const QFileInfo &file, qint64 needed)
{
#ifdef Q_OS_UNIX
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return true;
    return static_cast<rlim_t>(file.size() + needed) <= limit.rlim_cur;
#else
    Q_UNUSED(file)
    Q_UNUSED(needed)
    return true;
#endif
}

// A field's values in the first tag that has it (TagLibUtils::joinValues).
QString text(const QVector<TagLib::PropertyMap> &fields, const char *key)
{
    return TagLibUtils::joinValues(PropertyMapUtils::firstValues(fields, key));
}

// A number or date field holds one value.
QString firstText(const QVector<TagLib::PropertyMap> &fields, const char *key)
{
    for (const TagLib::String &value : PropertyMapUtils::firstValues(fields, key)) {
        const QString text = TagLibUtils::qString(value).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

// Properties TagLib's generic view writes in every file it opens; files
// without a tag family of their own keep nothing else.
bool isGenericProperty(const QString &name)
{
    static const QStringList names = {QLatin1String(Tags::TITLE),
                                      QLatin1String(Tags::ARTIST_STRING),
                                      QLatin1String(Tags::ALBUM_STRING),
                                      QLatin1String(Tags::GENRE),
                                      QLatin1String(Tags::TRACK_NUMBER),
                                      QLatin1String(Tags::YEAR),
                                      QLatin1String(Tags::COMMENT)};
    return names.contains(name);
}

const TagDefinition *definitionNamed(const QString &name)
{
    for (const TagDefinition *definition : Fix::allPropertyDefinitions()) {
        if (definition->getName() == name)
            return definition;
    }
    return nullptr;
}

// Compares what the copy reads back with what the save was to write.
QString checkTags(const Tags *saved, const TagChanges &changes, bool family)
{
    for (const TagChanges::Property &property : changes.properties()) {
        if (!property.modified || (!family && !isGenericProperty(property.name)))
            continue;
        if (!GenericFormat::holds(saved, property.name, property.value))
            return QStringLiteral("the saved copy reads back %1 \"%2\" instead of \"%3\"")
                .arg(property.name,
                     saved->property(property.name.toLatin1().constData()).toString(),
                     property.value.toString());
    }
    return {};
}

SaveResult fail(const QString &path, const QString &error)
{
    qWarning() << "Cannot save" << path << "(" << error << ")";
    return SaveResult::refused(error);
}

Tags *
readRecord(const TagLib::FileRef &ref, const QString &path, const GuardedSave::FileState &state)
{
    if (!TagLibUtils::hasAudio(ref))
        return nullptr;

    auto *tags = new Tags;
    tags->path = path;
    tags->fileSize = state.size;
    tags->fileModified = state.modified;
    // A record starts as disk 1 of 1, which is what a fix may propose; a
    // file that says nothing of its disk has none.
    tags->diskNumber = 0;
    tags->setDiskCount(0);

    // Each field from the first of the file's tags that has it, as TagLib's
    // generic view takes it, but with all of its values rather than the
    // first or a run of them joined by spaces, and with the comment a user
    // wrote rather than the first comment frame of whatever kind.
    TagLib::File *file = ref.file();
    const TagFamily *family = TagFamilies::forFile(file);
    QVector<TagLib::PropertyMap> fields;
    for (TagLib::Tag *tag :
         family ? family->tagsInReadOrder(file) : QVector<TagLib::Tag *>{ref.tag()}) {
        if (tag)
            fields << PropertyMapUtils::readFields(tag);
    }
    tags->title = text(fields, "TITLE");
    tags->setArtistString(text(fields, "ARTIST"));
    tags->setAlbumString(text(fields, "ALBUM"));
    tags->setGenre(text(fields, "GENRE"));
    TagReader::parseTrackString(firstText(fields, "TRACKNUMBER"), tags);
    tags->setYear(TagLibUtils::parseYear(firstText(fields, "DATE")));
    tags->comment = text(fields, "COMMENT");
    // What is no identifier in an identifier's key stays in the file as it
    // is, but names nothing.
    for (const IdentifierKeys::Key &identifier : IdentifierKeys::all())
        tags->setProperty(identifier.property,
                          IdentifierTagDefinition::identifiersIn(text(fields, identifier.key)));
    tags->length = ref.audioProperties()->lengthInSeconds();
    if (family) {
        TagReader::load(file, *family, tags);
        // TagLib parsed the picture with the tag; describing it costs a hash
        // and a look at its header, where asking later cost opening and
        // parsing the whole file again for every question.
        const TagLib::ByteVector cover = family->cover(file);
        if (!cover.isEmpty())
            tags->setCoverArt(
                CoverArt::fromFile(path, QByteArray::fromRawData(cover.data(), int(cover.size()))));
    }
    return tags;
}

} // namespace

Tags *GenericFormat::load(const QString &path, bool *blank)
{
    // Records loaded here read their covers' bytes from their files the same
    // way, whenever one is shown or written.
    static const bool coverReaderSet = [] {
        Tags::setCoverArtReader(&CoverUtils::getBytesFromTags);
        return true;
    }();
    Q_UNUSED(coverReaderSet)

    if (blank)
        *blank = false;
    const std::unique_ptr<OpenFile> file = OpenFile::open(path);
    if (!file)
        return nullptr;
    if (blank && FileUtils::isBlank(file->descriptor())) {
        *blank = true;
        return nullptr;
    }
    // The reference does not own the stream, which outlives it here.
    const TagLib::FileRef ref(file.get(), true, TagLib::AudioProperties::Average);
    return readRecord(ref, path, GuardedSave::stateOf(file->descriptor()));
}

Tags *GenericFormat::read(const TagLib::FileRef &ref, const QString &path)
{
    return readRecord(ref, path, GuardedSave::stateOf(path));
}

bool GenericFormat::holds(const Tags *tags, const QString &name, const QVariant &value)
{
    const TagDefinition *definition = definitionNamed(name);
    if (!definition)
        return true;
    QVariant actual = tags->property(name.toLatin1().constData());
    QVariant expected = value;
    // Values read back are trimmed, so a value typed with a space around it
    // comes back without; that is the same value.
    if (expected.type() == QVariant::String && actual.type() == QVariant::String) {
        expected = expected.toString().trimmed();
        actual = actual.toString().trimmed();
    }
    // Text the user typed for an identifier is written as it is, but only an
    // identifier reads back as one.
    if (dynamic_cast<const IdentifierTagDefinition *>(definition))
        expected = IdentifierTagDefinition::identifiersIn(expected.toString());
    if (definition->isNull(expected) && definition->isNull(actual))
        return true;
    return !definition->isModified(expected, actual);
}

SaveResult GenericFormat::save(const QString &path, Fix *fix)
{
    if (!fix)
        return fail(path, QStringLiteral("there is nothing to save"));
    return save(path, FixChanges::of(fix), fix->getTrack() ? fix->getTrack()->getTags() : nullptr);
}

SaveResult GenericFormat::save(const QString &path, const TagChanges &changes, Tags *read)
{
    if (!isWritable(path))
        return fail(path, QStringLiteral("the file is read-only"));
    const qint64 coverSize = changes.isCoverModified() ? changes.cover().size() : 0;
    if (coverSize > maximumCoverSize)
        return fail(path, QStringLiteral("the cover is too large"));
    const QFileInfo info(QFile::decodeName(TagLibUtils::fileName(path)));
    if (!info.isFile())
        return fail(path, QStringLiteral("it is not a file"));
    const qint64 needed = roomNeeded(changes, coverSize);
    // The copy, the journal's record of what changes, and what the save adds.
    if (!hasFreeSpace(info, 2 * info.size() + needed))
        return fail(path, QStringLiteral("there is not enough free space"));
    if (!isWithinFileSizeLimit(info, needed))
        return fail(path, QStringLiteral("the file size limit leaves too little room"));
    GuardedSave::AudioShape shape;
    {
        const TagLib::FileRef ref = TagLibUtils::openFile(path);
        if (!TagLibUtils::hasAudio(ref))
            return fail(path, QStringLiteral("it is not music"));
        // TagLib opens what it may not write read-only; nothing is touched then.
        if (ref.file()->readOnly())
            return fail(path, QStringLiteral("the file cannot be written"));
        shape = GuardedSave::shapeOf(ref);
    }
    GuardedSave::FileState state;
    if (read)
        state = {read->fileSize, read->fileModified};
    const auto readBack = [&](const TagLib::FileRef &copy, const QString &copyPath) {
        const std::unique_ptr<Tags> tags(GenericFormat::read(copy, copyPath));
        if (!tags)
            return QStringLiteral("the saved copy no longer reads as music");
        return checkTags(tags.get(), changes, shape.family);
    };
    const SaveResult result =
        GuardedSave::save(path, changes, read ? &state : nullptr, needed, shape, readBack);
    // After a save the record knows the file as the save left it.
    if (read) {
        read->fileSize = state.size;
        read->fileModified = state.modified;
    }
    return result.isDone() ? result : fail(path, result.reason());
}
