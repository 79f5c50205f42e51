/*
 * Checks how TrackRemover moves duplicate tracks of a run out of the music folder into the
 * removed-tracks folder in the home directory. Before each test, init wipes home/Music and the
 * removed-tracks folder and makes a fresh run rooted at the music folder, and cleanup deletes that
 * run. A test writes real files with makeFile and addTrack, hands duplicates to removers, and then
 * checks the file system, each track's status and message, the run's log and the change journal. A
 * lone file keeps its path relative to the music folder. A folder moved whole lands under a path
 * that starts with the music folder's own name.
 */
#include "base/log.h"
#include "base/loglevel.h"
#include "fix/trackremover.h"
#include "model/run.h"
#include "model/track.h"
#include "model/trackstatus.h"
#include "support/modelbuilder.h"
#include "tagfile/changejournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

namespace {

// The run of the test under way.
Run *current = nullptr;

} // namespace

// Duplicates leave the library for the removed-tracks folder in the home
// directory, where the user can look at them; nothing is ever overwritten, and
// nothing but this run's duplicates goes with them.
class TestTrackRemover : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fileBesideOtherMusicMovesAlone();
    void wholeDuplicateFolderMovesAtOnce();
    void uncheckedDuplicateKeepsFolderInPlace();
    void existingDestinationIsNeverOverwritten();
    void withoutFolderTreeFilesMoveOneByOne();
    void folderWithMusicOfAnotherStepStays();
    void destinationStaysInsideRemovedFolder_data();
    void destinationStaysInsideRemovedFolder();
    void failedMoveSaysWhy_data();
    void failedMoveSaysWhy();
    void movesAreJournalled();
    void moveTheJournalCannotRecordIsNotMade();

private:
    // A file with some bytes at music/relative.
    QString makeFile(const QString &relative, const QByteArray &content = "audio");
    Track *addTrack(const QString &relative, TrackStatus::Code status);
    // Joins a path onto the removed-tracks folder, not onto the music folder, so a folder move
    // must be asked for as removed("Music/...").
    QString removed(const QString &relative) const;
    // What the fixer does: one remover per duplicate track, in order, each
    // recording in the journal given.
    static void removeEach(const QVector<Track *> &tracks,
                           ChangeJournal *journal = nullptr,
                           const QString &missingJournal = QString());

    // Set by init from the home location, and the parent of both the music folder and the
    // removed-tracks folder.
    QString home;
    // home + "/Music", the root of the run that init builds.
    QString music;
};

QString TestTrackRemover::makeFile(const QString &relative, const QByteArray &content)
{
    const QString path = music + QLatin1Char('/') + relative;
    // Creates any missing subfolders of relative, so a call such as "Pop/Copies/CD2/3.mp3" builds
    // the whole chain first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed open or a short write ends the whole test binary, because every later check assumes
    // the file is on disk.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

Track *TestTrackRemover::addTrack(const QString &relative, TrackStatus::Code status)
{
    // The track points at the file just written, and carries the status the test asks for.
    Track *track = ModelBuilder::makeTrack(makeFile(relative), status);
    // Needs the run that init created; the remover only treats a file as the run's music once the
    // run holds its track.
    current->addTrack(track);
    return track;
}

QString TestTrackRemover::removed(const QString &relative) const
{
    return TrackRemover::removedTracksFolder() + QLatin1Char('/') + relative;
}

void TestTrackRemover::removeEach(const QVector<Track *> &tracks,
                                  ChangeJournal *journal,
                                  const QString &missingJournal)
{
    // Runs one remover per track, so a folder swept away by an earlier track's remover leaves
    // later tracks already Removed.
    for (Track *track : tracks) {
        // Anything not Duplicate is skipped, including tracks already marked Removed by a folder
        // move. Passing a DontRemove or ReadyToFix track is therefore harmless.
        if (track->getStatus() != TrackStatus::Duplicate)
            continue;
        TrackRemover remover(current);
        // The journal is set before removeTracks, so the remover knows where to record its move,
        // or why it has no journal, before it touches anything.
        remover.setJournal(journal, missingJournal);
        remover.tracks.append(track);
        remover.removeTracks();
    }
}

void TestTrackRemover::init()
{
    home = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    music = home + QStringLiteral("/Music");
    // Leftovers from an earlier test would otherwise hold folders in place or fill destination
    // names.
    QDir(music).removeRecursively();
    // An earlier test's file left here would make a move fail with "already holds a file of that
    // name".
    QDir(TrackRemover::removedTracksFolder()).removeRecursively();
    QVERIFY(QDir().mkpath(music));
    // A folder source gives the remover a folder tree it can sweep whole.
    current = new Run(RunSource::folder(music));
}

void TestTrackRemover::cleanup()
{
    // Also frees the run that withoutFolderTreeFilesMoveOneByOne puts in place of the one from
    // init.
    delete current;
    current = nullptr;
}

void TestTrackRemover::fileBesideOtherMusicMovesAlone()
{
    // Pins the destination to a fixed folder name directly under the home directory.
    QCOMPARE(TrackRemover::removedTracksFolder(), home + QStringLiteral("/Removed by Sorvanel"));
    Track *duplicate = addTrack(QStringLiteral("Pop/a.mp3"), TrackStatus::Duplicate);
    // The keeper shares Pop with the duplicate, so Pop cannot go whole and a.mp3 lands alone at
    // removed("Pop/a.mp3").
    Track *keeper = addTrack(QStringLiteral("Pop/b.mp3"), TrackStatus::ReadyToFix);
    removeEach({duplicate});
    QCOMPARE(duplicate->getStatus(), TrackStatus::Removed);
    QVERIFY(QFileInfo::exists(removed(QStringLiteral("Pop/a.mp3"))));
    QVERIFY(!QFileInfo::exists(music + QStringLiteral("/Pop/a.mp3")));
    QVERIFY(QFileInfo::exists(keeper->getPath()));
    QCOMPARE(keeper->getStatus(), TrackStatus::ReadyToFix);
}

void TestTrackRemover::wholeDuplicateFolderMovesAtOnce()
{
    // keep.mp3 holds Pop in place, while Copies holds nothing but duplicates and a cover image.
    addTrack(QStringLiteral("Pop/keep.mp3"), TrackStatus::ReadyToFix);
    Track *first = addTrack(QStringLiteral("Pop/Copies/1.mp3"), TrackStatus::Duplicate);
    Track *second = addTrack(QStringLiteral("Pop/Copies/2.mp3"), TrackStatus::Duplicate);
    // A disc folder below it goes with it.
    Track *nested = addTrack(QStringLiteral("Pop/Copies/CD2/3.mp3"), TrackStatus::Duplicate);
    // A file that is not music does not hold the folder back; it leaves with the duplicates.
    makeFile(QStringLiteral("Pop/Copies/cover.jpg"));

    // One remover given only the first track moves the whole Copies folder, and marks all three of
    // its tracks Removed.
    TrackRemover remover(current);
    remover.tracks.append(first);
    remover.removeTracks();
    // The folder path starts with the music folder's own name.
    const QString moved = removed(QStringLiteral("Music/Pop/Copies"));
    QVERIFY(QFileInfo(moved).isDir());
    QVERIFY(QFileInfo::exists(moved + QStringLiteral("/CD2/3.mp3")));
    QVERIFY(QFileInfo::exists(moved + QStringLiteral("/cover.jpg")));
    QVERIFY(!QFileInfo::exists(music + QStringLiteral("/Pop/Copies")));
    for (Track *track : {first, second, nested})
        QCOMPARE(track->getStatus(), TrackStatus::Removed);

    // Their turn comes: nothing more moves, and nothing is reported as failed.
    removeEach({second, nested});
    QCOMPARE(second->getStatus(), TrackStatus::Removed);
    QCOMPARE(nested->getStatus(), TrackStatus::Removed);
    QVERIFY(QFileInfo::exists(music + QStringLiteral("/Pop/keep.mp3")));
}

void TestTrackRemover::uncheckedDuplicateKeepsFolderInPlace()
{
    Track *first = addTrack(QStringLiteral("Pop/Copies/1.mp3"), TrackStatus::Duplicate);
    // A DontRemove track in Copies stops the folder from moving, so 1.mp3 and 3.mp3 leave one by
    // one under their relative paths.
    Track *kept = addTrack(QStringLiteral("Pop/Copies/2.mp3"), TrackStatus::DontRemove);
    Track *third = addTrack(QStringLiteral("Pop/Copies/3.mp3"), TrackStatus::Duplicate);
    removeEach({first, kept, third});
    QVERIFY(QFileInfo::exists(removed(QStringLiteral("Pop/Copies/1.mp3"))));
    QVERIFY(QFileInfo::exists(removed(QStringLiteral("Pop/Copies/3.mp3"))));
    QVERIFY(QFileInfo::exists(kept->getPath()));
    QCOMPARE(kept->getStatus(), TrackStatus::DontRemove);
    QCOMPARE(first->getStatus(), TrackStatus::Removed);
    QCOMPARE(third->getStatus(), TrackStatus::Removed);
}

void TestTrackRemover::existingDestinationIsNeverOverwritten()
{
    Track *duplicate = addTrack(QStringLiteral("Pop/a.mp3"), TrackStatus::Duplicate);
    addTrack(QStringLiteral("Pop/b.mp3"), TrackStatus::ReadyToFix);
    // Removed in an earlier run.
    QVERIFY(QDir().mkpath(removed(QStringLiteral("Pop"))));
    // The same QFile is opened again after the removal, to read back that its content was not
    // replaced.
    QFile earlier(removed(QStringLiteral("Pop/a.mp3")));
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();

    removeEach({duplicate});
    // The move is refused rather than the earlier file being overwritten; the track reports the
    // error and keeps its file.
    QCOMPARE(duplicate->getStatus(), TrackStatus::ErrorFixing);
    QVERIFY(!duplicate->getMessage().isEmpty());
    QVERIFY(QFileInfo::exists(duplicate->getPath()));
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("earlier"));
}

void TestTrackRemover::withoutFolderTreeFilesMoveOneByOne()
{
    // A file list or the Apple Music library: no folder tree to sweep.
    delete current;
    current = new Run(RunSource::fileList(home + QStringLiteral("/list.txt")));
    Run *core = current;
    // With no root folder there is no tree to sweep, so every duplicate must move as a single
    // file.
    QVERIFY(!core->getRootFolder());
    Track *first =
        ModelBuilder::makeTrack(makeFile(QStringLiteral("Copies/1.mp3")), TrackStatus::Duplicate);
    Track *second =
        ModelBuilder::makeTrack(makeFile(QStringLiteral("Copies/2.mp3")), TrackStatus::Duplicate);
    core->addTrack(first);
    core->addTrack(second);
    removeEach({first, second});
    QCOMPARE(first->getStatus(), TrackStatus::Removed);
    QCOMPARE(second->getStatus(), TrackStatus::Removed);
    QVERIFY(!QFileInfo::exists(first->getPath()));
    // The emptied Copies folder stays behind, because only the files were moved.
    QVERIFY(QFileInfo::exists(music + QStringLiteral("/Copies")));
}

void TestTrackRemover::folderWithMusicOfAnotherStepStays()
{
    // This step read one album of the artist's folder; the other album,
    // in a later step, was never read, and must not leave with the duplicates.
    Track *first = addTrack(QStringLiteral("Artist/Live/1.mp3"), TrackStatus::Duplicate);
    // Live will hold nothing but these two duplicates.
    Track *second = addTrack(QStringLiteral("Artist/Live/2.mp3"), TrackStatus::Duplicate);
    // This file is not a track of the run, yet it must keep Artist in place; Live alone moves, to
    // removed("Music/Artist/Live").
    const QString later = makeFile(QStringLiteral("Artist/Studio/1.mp3"));
    removeEach({first, second});
    QVERIFY(QFileInfo::exists(later));
    // The duplicates' own folder held nothing else: it moves whole.
    QVERIFY(QFileInfo::exists(removed(QStringLiteral("Music/Artist/Live/1.mp3"))));
    QCOMPARE(first->getStatus(), TrackStatus::Removed);
    QCOMPARE(second->getStatus(), TrackStatus::Removed);

    // And a folder with an unread music file among its duplicates stays.
    Track *third = addTrack(QStringLiteral("Other/1.mp3"), TrackStatus::Duplicate);
    // An unread music file, unlike cover.jpg in wholeDuplicateFolderMovesAtOnce, blocks the folder
    // move. 1.mp3 then moves alone to removed("Other/1.mp3").
    const QString unread = makeFile(QStringLiteral("Other/2.flac"));
    removeEach({third});
    QVERIFY(QFileInfo::exists(unread));
    QVERIFY(QFileInfo::exists(removed(QStringLiteral("Other/1.mp3"))));
}

void TestTrackRemover::destinationStaysInsideRemovedFolder_data()
{
    QTest::addColumn<QString>("relativeTarget");
    // What a path with parent steps (a line of a file list), or a link planted
    // in the removed folder, could make of the destination.
    QTest::addRow("parent folders") << "link/../../outside/x.mp3";
    // The path itself is plain; the planted link inside the removed folder points outside it.
    QTest::addRow("link out of the removed folder") << "link/x.mp3";
}

void TestTrackRemover::destinationStaysInsideRemovedFolder()
{
    QFETCH(QString, relativeTarget);
    const QString outside = home + QStringLiteral("/outside");
    // Emptied first, so the count of files found there afterwards only reflects this run.
    QDir(outside).removeRecursively();
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(QDir().mkpath(TrackRemover::removedTracksFolder()));
    // Creates a symbolic link named link inside the removed-tracks folder, pointing at
    // home/outside.
    QVERIFY(QFile::link(outside, removed(QStringLiteral("link"))));

    // The track's path relative to the music folder is relativeTarget, as
    // written; a keeper beside it makes it move on its own.
    const QString path = music + QLatin1Char('/') + relativeTarget;
    // For the first row the cleaned path is home/outside/x.mp3, whose folder already exists. For
    // the second row it is music/link/x.mp3, and its real folder music/link is created here.
    QDir().mkpath(QFileInfo(QDir::cleanPath(path)).absolutePath());
    addTrack(QStringLiteral("link/keeper.mp3"), TrackStatus::ReadyToFix);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("audio");
    file.close();
    Track *track = ModelBuilder::makeTrack(path, TrackStatus::Duplicate);
    current->addTrack(track);
    removeEach({track});
    QVERIFY(QFileInfo::exists(path));
    // Nothing arrived outside the removed-tracks folder (the first row's file
    // is itself there: a move onto itself would have been taken for done).
    QCOMPARE(QDir(outside).entryList(QDir::Files).size(),
             QFileInfo(path).canonicalPath() == QFileInfo(outside).canonicalFilePath() ? 1 : 0);
    QCOMPARE(track->getStatus(), TrackStatus::ErrorFixing);
    QCOMPARE(track->getMessage(), QStringLiteral("its path would lead out of Removed by Sorvanel"));
}

void TestTrackRemover::failedMoveSaysWhy_data()
{
    // A keyword that chooses which obstacle the test sets up.
    QTest::addColumn<QString>("obstacle");
    // The exact message the track must carry.
    QTest::addColumn<QString>("reason");
    QTest::addRow("name taken in the removed folder")
        << "taken"
        << "Removed by Sorvanel already holds a file of that name";
    QTest::addRow("file gone since it was read") << "gone"
                                                 << "the file is no longer there";
    QTest::addRow("removed folder cannot be written") << "locked"
                                                      << "Removed by Sorvanel cannot be written";
}

void TestTrackRemover::failedMoveSaysWhy()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, reason);
    Track *duplicate = addTrack(QStringLiteral("Pop/a.mp3"), TrackStatus::Duplicate);
    addTrack(QStringLiteral("Pop/b.mp3"), TrackStatus::ReadyToFix);
    const QString folder = TrackRemover::removedTracksFolder();
    // The folder must exist before chattr can mark it, or before the "taken" row can fill it.
    QVERIFY(QDir().mkpath(folder));
    // Even root cannot write into a folder the file system marks immutable.
    const auto unlock = qScopeGuard([folder] {
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
    });
    if (obstacle == QLatin1String("taken")) {
        QVERIFY(QDir().mkpath(removed(QStringLiteral("Pop"))));
        QFile earlier(removed(QStringLiteral("Pop/a.mp3")));
        // Opening for writing leaves an empty file of the same name, which is enough to occupy the
        // destination.
        QVERIFY(earlier.open(QIODevice::WriteOnly));
    } else if (obstacle == QLatin1String("gone")) {
        QVERIFY(QFile::remove(duplicate->getPath()));
    } else {
        // chattr may fail, for example without privileges or on a file system without the
        // attribute. Its result is ignored, and the writability check below decides.
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder});
        if (QFileInfo(folder).isWritable())
            QSKIP("No folder can be made read-only here");
    }

    removeEach({duplicate});
    QCOMPARE(duplicate->getStatus(), TrackStatus::ErrorFixing);
    QCOMPARE(duplicate->getMessage(), reason);
    // The whole story is in the log, as a save that failed tells it.
    const QString entry = QStringLiteral("Cannot move %1 to %2: %3")
                              .arg(music + QStringLiteral("/Pop/a.mp3"), folder, reason);
    bool logged = false;
    for (const Log *log : current->getLogs())
        logged = logged || (log->message == entry && log->level == &LogLevel::Error &&
                            log->object == duplicate);
    QVERIFY2(logged, qPrintable(entry));
}

void TestTrackRemover::movesAreJournalled()
{
    Track *single = addTrack(QStringLiteral("Pop/a.mp3"), TrackStatus::Duplicate);
    addTrack(QStringLiteral("Pop/b.mp3"), TrackStatus::ReadyToFix);
    // Rock/keep holds Rock in place, so Rock/Copies, holding only duplicates, moves whole.
    addTrack(QStringLiteral("Rock/keep.mp3"), TrackStatus::ReadyToFix);
    Track *first = addTrack(QStringLiteral("Rock/Copies/1.mp3"), TrackStatus::Duplicate);
    Track *second = addTrack(QStringLiteral("Rock/Copies/2.mp3"), TrackStatus::Duplicate);
    QString error;
    // The test owns the journal; each remover gets only a raw pointer to it.
    const std::unique_ptr<ChangeJournal> journal = ChangeJournal::create(music, &error);
    QVERIFY2(journal, qPrintable(error));

    // second's remover finds its track already Removed by the folder move and records nothing, so
    // three tracks give two entries.
    removeEach({single, first, second}, journal.get());
    for (Track *track : {single, first, second})
        QCOMPARE(track->getStatus(), TrackStatus::Removed);
    // The folder, which goes first, is one entry: undone, it comes back
    // whole.
    const QVector<ChangeJournal::Entry> entries = journal->entries();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(int(entries.at(0).type), int(ChangeJournal::Entry::Move));
    QCOMPARE(entries.at(0).path, music + QStringLiteral("/Rock/Copies"));
    QCOMPARE(entries.at(0).destination, removed(QStringLiteral("Music/Rock/Copies")));
    QVERIFY(entries.at(0).folder);
    QVERIFY(entries.at(0).done);
    QCOMPARE(int(entries.at(1).type), int(ChangeJournal::Entry::Move));
    QCOMPARE(entries.at(1).path, music + QStringLiteral("/Pop/a.mp3"));
    QCOMPARE(entries.at(1).destination, removed(QStringLiteral("Pop/a.mp3")));
    QVERIFY(!entries.at(1).folder);
    QVERIFY(entries.at(1).done);
    QCOMPARE(journal->info().moves, 2);
}

void TestTrackRemover::moveTheJournalCannotRecordIsNotMade()
{
    Track *duplicate = addTrack(QStringLiteral("Pop/a.mp3"), TrackStatus::Duplicate);
    addTrack(QStringLiteral("Pop/b.mp3"), TrackStatus::ReadyToFix);
    // The reason is the prefix "the undo journal cannot be written: " followed by the system's
    // words.
    const QString reason = TrackRemover::journalFailure(QStringLiteral("Not a directory"));
    QCOMPARE(reason, QStringLiteral("the undo journal cannot be written: Not a directory"));

    // With no journal and a reason for its absence, the remover must refuse the move and report
    // that reason as the track's message.
    removeEach({duplicate}, nullptr, reason);
    QCOMPARE(duplicate->getStatus(), TrackStatus::ErrorFixing);
    QCOMPARE(duplicate->getMessage(), reason);
    QVERIFY(QFileInfo::exists(duplicate->getPath()));
    QVERIFY(!QFileInfo::exists(removed(QStringLiteral("Pop/a.mp3"))));
}

QTEST_GUILESS_MAIN(TestTrackRemover)
#include "tst_trackremover.moc"
