#include "tags/genericformat.h"

#include "model/fix.h"
#include "model/tag.h"
#include "model/tagdefinition.h"
#include "model/tags.h"
#include "tags/coverutils.h"
#include "tags/guardedsave.h"
#include "tags/propertymaputils.h"
#include "tags/tagfamilies.h"
#include "tags/tagfamily.h"
#include "tags/taglibutils.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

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

// TagLib opens some files that hold no audio at all (any text file named
// .mp3 is taken for an MPEG stream without frames); those are not music.
bool hasAudio(const TagLib::FileRef &ref)
{
    const TagLib::AudioProperties *audio = ref.audioProperties();
    return audio &&
           (audio->sampleRate() > 0 || audio->channels() > 0 || audio->lengthInMilliseconds() > 0);
}

// TagLib does not check its writes: when a write fails for want of room it
// reports success and leaves the file cut short. So a save starts only with
// room for the most it can add: the cover (twice in a FLAC file that keeps an
// ID3v2 tag too), the texts, as UTF-16 and twice, and an allowance for frame
// headers and padding.
qint64 roomNeeded(Fix *fix, qint64 coverSize)
{
    qint64 needed = 1024 * 1024 + 2 * coverSize;
    for (Tag *tag : fix->getTags()) {
        if (tag->getDefinition()->type() != TagDefinition::ImageType && tag->isModified())
            needed += 4 * tag->getValue().toString().size();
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

// One format object serves every thread.
thread_local QString lastSaveError;

bool fail(const QString &path, const QString &error)
{
    qWarning() << "Cannot save" << path << "(" << error << ")";
    lastSaveError = error;
    return true;
}

} // namespace

Tags *GenericFormat::load(const QString &path)
{
    // Records loaded here read their covers from their files the same way,
    // when they describe them and again whenever one is shown.
    static const bool coverReaderSet = [] {
        Tags::setCoverArtReader(&CoverUtils::getBytesFromTags);
        return true;
    }();
    Q_UNUSED(coverReaderSet)

    return read(TagLibUtils::openFile(path), path);
}

Tags *GenericFormat::read(const TagLib::FileRef &ref, const QString &path)
{
    if (ref.isNull() || !hasAudio(ref))
        return nullptr;

    auto *tags = new Tags;
    tags->path = path;
    const GuardedSave::FileState state = GuardedSave::stateOf(path);
    tags->fileSize = state.size;
    tags->fileModified = state.modified;
    if (TagLib::Tag *tag = ref.tag()) {
        tags->title = TagLibUtils::qString(tag->title());
        tags->setArtistString(TagLibUtils::qString(tag->artist()));
        tags->setAlbumString(TagLibUtils::qString(tag->album()));
        tags->setGenre(TagLibUtils::qString(tag->genre()));
        tags->trackNumber = static_cast<int>(tag->track());
        tags->setYear(static_cast<int>(tag->year()));
        tags->comment = TagLibUtils::qString(tag->comment());
    }
    tags->length = ref.audioProperties()->lengthInSeconds();
    if (const TagFamily *family = TagFamilies::forFile(ref.file()))
        family->load(ref.file(), tags);
    return tags;
}

bool GenericFormat::save(const QString &path, Fix *fix)
{
    lastSaveError.clear();
    if (!fix)
        return fail(path, QStringLiteral("there is nothing to save"));
    if (!isWritable(path))
        return fail(path, QStringLiteral("the file is read-only"));
    const qint64 coverSize =
        TagLibUtils::isModified(fix, Tags::COVER_ART) ? TagLibUtils::imageData(fix).size() : 0;
    if (coverSize > maximumCoverSize)
        return fail(path, QStringLiteral("the cover is too large"));
    const QFileInfo info(QFile::decodeName(TagLibUtils::fileName(path)));
    if (!info.isFile())
        return fail(path, QStringLiteral("it is not a file"));
    const qint64 needed = roomNeeded(fix, coverSize);
    // The copy, the journal's record of what changes, and what the save adds.
    if (!hasFreeSpace(info, 2 * info.size() + needed))
        return fail(path, QStringLiteral("there is not enough free space"));
    if (!isWithinFileSizeLimit(info, needed))
        return fail(path, QStringLiteral("the file size limit leaves too little room"));
    GuardedSave::AudioShape shape;
    {
        const TagLib::FileRef ref = TagLibUtils::openFile(path);
        if (ref.isNull() || !hasAudio(ref))
            return fail(path, QStringLiteral("it is not music"));
        // TagLib opens what it may not write read-only; nothing is touched then.
        if (ref.file()->readOnly())
            return fail(path, QStringLiteral("the file cannot be written"));
        shape = GuardedSave::shapeOf(ref);
    }
    const QString error = GuardedSave::save(path, fix, needed, shape);
    return error.isEmpty() ? false : fail(path, error);
}

QString GenericFormat::lastError() const
{
    return lastSaveError;
}

bool GenericFormat::saveInProcess(const QString &path, Fix *fix)
{
    if (!fix)
        return true;
    TagLib::FileRef ref = TagLibUtils::openFile(path);
    if (ref.isNull() || !hasAudio(ref))
        return true;
    TagLib::File *file = ref.file();
    // TagLib opens what it may not write read-only; nothing is touched then.
    if (file->readOnly()) {
        qWarning() << "Taglib cannot save" << path;
        return true;
    }

    const TagFamily *family = TagFamilies::forFile(file);
    TagLib::PropertyMap map = file->properties();
    // TagLib's generic view, which a load reads, takes a field the main tag
    // lacks from a tag behind it: an old ID3v1 tag (or RIFF INFO list) behind
    // an ID3v2 or APE tag that holds nothing but a gain value, say. A save
    // starts from the main tag's property map alone, and writing that map
    // also clears the older tag; so what was read is carried over first.
    if (family)
        PropertyMapUtils::addGenericFields(map, family->tagsInReadOrder(file));
    PropertyMapUtils::applyModifications(map, fix);
    file->setProperties(map);
    if (family) {
        family->save(file, fix);
        family->saveLegacyTags(file, fix);
        family->saveCover(file, fix);
    }

    if (!(family ? family->writeFile(file) : file->save())) {
        qWarning() << "Taglib cannot save" << path;
        return true;
    }
    return false;
}
