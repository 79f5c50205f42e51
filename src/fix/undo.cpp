#include "fix/undo.h"

#include "fix/trackremover.h"
#include "model/tags.h"
#include "services/acoustid/fingerprintcache.h"
#include "tagfile/changejournal.h"
#include "tagfile/guardedsave.h"
#include "tagfile/saveresult.h"
#include "tagfile/tagnames.h"
#include "tags/coverutils.h"
#include "tags/genericformat.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <memory>

namespace {

enum class Held { Written, Old, Neither };

// What a file whose save was not known to be done holds: what the save
// wrote, what it had before, or neither (another program changed it). The
// journal keeps the cover as it was, not as written: a cover that is not the
// old one counts as written.
Held heldBy(const Tags *tags, const QString &path, const TagChanges &changes)
{
    bool written = true;
    bool old = true;
    for (const TagChanges::Property &property : changes.properties()) {
        if (!property.modified)
            continue;
        written = written && GenericFormat::holds(tags, property.name, property.value);
        old = old && GenericFormat::holds(tags, property.name, property.oldValue);
    }
    if (changes.isCoverModified()) {
        const bool oldCover = CoverUtils::getBytesFromTags(path) == changes.cover();
        written = written && !oldCover;
        old = old && oldCover;
    }
    if (old)
        return Held::Old;
    return written ? Held::Written : Held::Neither;
}

// The save that takes one back: each changed property from what was written
// to what was there. A number and its count are written together, so the
// other of a pair the apply left as it was goes along as the file holds it.
TagChanges reversed(const TagChanges &changes, const Tags *now)
{
    TagChanges back;
    QStringList named;
    for (const TagChanges::Property &property : changes.properties()) {
        named << property.name;
        if (property.modified)
            back.addProperty(
                {property.name, property.kind, property.value, property.oldValue, true});
        else
            back.addProperty(
                {property.name, property.kind, property.oldValue, property.oldValue, false});
    }
    for (const char *pairName : {TagNames::TRACK_NUMBER,
                                 TagNames::TRACK_COUNT,
                                 TagNames::DISK_NUMBER,
                                 TagNames::DISK_COUNT}) {
        const QString name = QLatin1String(pairName);
        if (named.contains(name))
            continue;
        const QVariant value = now->property(pairName);
        back.addProperty({name, TagChanges::Number, value, value, false});
    }
    if (changes.isCoverModified())
        back.setCover(true, changes.cover());
    return back;
}

bool sameState(const GuardedSave::FileState &a, const GuardedSave::FileState &b)
{
    return a.size == b.size && a.modified == b.modified;
}

} // namespace

Undo::Undo(const QString &journalId, QObject *parent)
    : QObject(parent)
    , journalId(journalId)
{
}

Undo::~Undo() = default;

void Undo::start()
{
    const std::unique_ptr<ChangeJournal> journal = ChangeJournal::open(journalId);
    if (!journal) {
        leftAlone.append({journalId, tr("the journal cannot be read")});
        emit finished();
        return;
    }
    folder = journal->info().musicFolder;
    const QVector<ChangeJournal::Entry> entries = journal->entries();
    const int count = entries.size();
    // Newest first: a file saved twice goes back through the same states.
    for (int seen = 0; seen < count; ++seen) {
        const int index = count - 1 - seen;
        const ChangeJournal::Entry &entry = entries.at(index);
        if (!entry.undone) {
            const QString reason = entry.type == ChangeJournal::Entry::Save ? takeBackSave(entry)
                                                                            : takeBackMove(entry);
            if (reason.isEmpty()) {
                QString error;
                if (!journal->undone(index, &error))
                    qWarning() << "Cannot mark as undone" << entry.path << "(" << error << ")";
            } else {
                leftAlone.append({entry.path, reason});
            }
        }
        emit progress((seen + 1) * 100 / count);
        if (stopped.loadAcquire())
            return;
    }
    emit finished();
}

void Undo::stop()
{
    stopped.storeRelease(1);
}

QString Undo::takeBackSave(const ChangeJournal::Entry &entry)
{
    const QString &path = entry.path;
    if (!QFileInfo::exists(path))
        return tr("the file is gone");
    const QString changedSince = tr("it was changed after the changes were applied");
    if (entry.done && !sameState(GuardedSave::stateOf(path), entry.after))
        return changedSince;
    const std::unique_ptr<Tags> now(GenericFormat::load(path));
    if (!now)
        return tr("it can no longer be read as music");
    // The apply stopped or crashed around this save: the file tells whether
    // it was made.
    if (!entry.done) {
        const Held held = heldBy(now.get(), path, entry.changes);
        if (held == Held::Old)
            return QString();
        if (held == Held::Neither)
            return changedSince;
    }
    // The record read now guards the save: a file changed from here on is
    // not written.
    const SaveResult result =
        GenericFormat::save(path, reversed(entry.changes, now.get()), now.get());
    if (!result.isDone())
        return result.reason().isEmpty() ? tr("it cannot be saved") : result.reason();
    // The audio is as it was: the next run needs no new fingerprint.
    FingerprintCache::refresh(path);
    ++restored;
    return QString();
}

QString Undo::takeBackMove(const ChangeJournal::Entry &entry)
{
    const bool atDestination = QFileInfo::exists(entry.destination);
    const bool atSource = QFileInfo::exists(entry.path);
    // A move about to be made that never was.
    if (!entry.done && !atDestination && atSource)
        return QString();
    if (!atDestination)
        return tr("it is no longer in the removed tracks folder");
    if (atSource)
        return tr("its old place is taken");
    const QString parent = QFileInfo(entry.path).absolutePath();
    if (!QDir().mkpath(parent))
        return tr("%1 cannot be made").arg(parent);
    QString error;
    if (!TrackRemover::moveWithoutReplacing(entry.destination, entry.path, &error))
        return error;
    ++movedBack;
    return QString();
}
