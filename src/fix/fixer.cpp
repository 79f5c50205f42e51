#include "fix/fixer.h"

#include "base/log.h"
#include "base/loglevel.h"
#include "base/options.h"
#include "fix/trackremover.h"
#include "model/fix.h"
#include "model/run.h"
#include "model/tags.h"
#include "model/track.h"
#include "model/trackstatus.h"
#include "platform/applescriptutils.h"
#include "scan/steps.h"
#include "services/acoustid/fingerprintcache.h"
#include "tagfile/changejournal.h"
#include "tagfile/savejournal.h"
#include "tags/coverutils.h"
#include "tags/fixchanges.h"
#include "tags/genericformat.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <algorithm>

Fixer::Fixer(Run *run, Steps *steps, QObject *parent)
    : QObject(parent)
    , run(run)
    , steps(steps)
{
}

Fixer::~Fixer() = default;

QString Fixer::journalId() const
{
    return journalName;
}

QString Fixer::cleanUpScript(bool updateLibrary, bool removeMissing, bool anyFixed)
{
    const bool refresh = updateLibrary && anyFixed;
    if (refresh && removeMissing)
        return QStringLiteral("delete-refresh");
    if (removeMissing)
        return QStringLiteral("delete");
    if (refresh)
        return QStringLiteral("refresh");
    return QString();
}

void Fixer::start()
{
    // Saves are written in place and flushed to the disk in batches; the
    // run's last batch goes now, finished or stopped, so that nothing of this
    // run is replayed over a file another program changes afterwards.
    const auto flush = qScopeGuard([] { SaveJournal::flush(); });
    const QVector<Track *> work = run->getTracksWithStatus(TrackStatus::ReadyToFix) +
                                  run->getTracksWithStatus(TrackStatus::Duplicate);
    const int count = work.size();
    // A track ready to fix with nothing proposed changes nothing.
    const bool changes = std::any_of(work.cbegin(), work.cend(), [](Track *track) {
        return track->getStatus() == TrackStatus::Duplicate || track->getSelectedFix();
    });
    if (changes) {
        QString error;
        // A list of files or Apple Music's library has no one folder: the
        // journal names what the run was given.
        const QString source =
            run->getMusicLocation().isEmpty() ? run->getFileListPath() : run->getMusicLocation();
        journal = ChangeJournal::create(source, &error);
        if (journal)
            journalName = journal->info().id;
        else
            missingJournal = TrackRemover::journalFailure(error);
    }
    // The first file is in hand from the start; a stop is seen after each.
    for (int i = 0; i < count; ++i) {
        fixTrack(work.at(i));
        emit progress((i + 1) * 100 / count);
        if (stopped.loadAcquire())
            return;
    }
    if (stopped.loadAcquire())
        return;

    // Where there is no Music application to talk to, asking would only fail,
    // and the view would tell of a library update that never happens.
    if (AppleScriptUtils::isAvailable()) {
        const QString script =
            cleanUpScript(Options::updateLibrary(),
                          Options::removeMissingFiles(),
                          // The run's status groups follow through queued calls and
                          // may not have caught up with this thread yet.
                          std::any_of(work.cbegin(), work.cend(), [](const Track *track) {
                              return track->getStatus() == TrackStatus::Fixed;
                          }));
        if (!script.isEmpty()) {
            emit updatingITunes();
            AppleScriptUtils::runScriptWithName(script);
        }
    }
    if (steps)
        steps->finishCurrentStep();
    emit finished();
}

void Fixer::stop()
{
    stopped.storeRelease(1);
}

void Fixer::fixTrack(Track *track)
{
    TrackRemover remover(run);
    remover.setJournal(journal.get(), missingJournal);
    const TrackStatus::Code status = track->getStatus();
    if (status == TrackStatus::Duplicate) {
        remover.tracks.append(track);
    } else if (status == TrackStatus::ReadyToFix) {
        if (Fix *fix = track->getSelectedFix())
            saveTrack(track, fix);
    }
    remover.removeTracks();
}

void Fixer::saveTrack(Track *track, Fix *fix)
{
    const QString path = track->getPath();
    const TagChanges changes = FixChanges::of(fix);
    QString error;
    SaveResult result = SaveResult::refused(missingJournal);
    if (journal) {
        // The journal keeps the cover the save replaces, not the new one.
        TagChanges before = changes;
        if (changes.isCoverModified())
            before.setCover(true, CoverUtils::getBytesFromTags(path));
        result = journal->aboutToSave(path, before, &error)
                     ? GenericFormat::save(path, changes, track->getTags())
                     : SaveResult::refused(TrackRemover::journalFailure(error));
    }
    if (!result.isDone()) {
        const QString reason = result.reason();
        track->setMessage(reason);
        run->addLog(new Log(tr("Cannot save %1").arg(path) +
                                (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason),
                            LogLevel::Error,
                            track));
        track->setStatus(TrackStatus::ErrorFixing);
        return;
    }
    // An undo leaves alone a file that differs from what the save left.
    const Tags *tags = track->getTags();
    const GuardedSave::FileState after =
        tags ? GuardedSave::FileState{tags->fileSize, tags->fileModified}
             : GuardedSave::stateOf(path);
    if (!journal->saved(after, &error))
        run->addLog(
            new Log(tr("The undo journal cannot record the save of %1: %2").arg(path, error),
                    LogLevel::Warning,
                    track));
    // The audio is as it was: the next run needs no new fingerprint.
    FingerprintCache::refresh(path);
    track->setStatus(TrackStatus::Fixed);
}
