/*
 * The fixer is run against a fresh Run of real tagged files made in a temporary folder. Each test
 * builds tracks that hold a selected Fix and the ReadyToFix status, then calls run, which starts
 * the fixer on its own QThread, waits for the thread to end and drains the queued signals into the
 * test's counters. The checks cover the statuses the fixer leaves on tracks, the bytes and
 * identity of the files, and the undo journal it writes. init gives every test a new Run in the
 * shared pointer current, cleared counters, no journals and no option overrides; cleanup deletes
 * that Run.
 */
#include "base/option.h"
#include "fix/fixer.h"
#include "model/fix.h"
#include "model/run.h"
#include "model/tag.h"
#include "model/tags.h"
#include "model/track.h"
#include "model/trackstatus.h"
#include "support/audiofixtures.h"
#include "support/osascriptstandin.h"
#include "tagfile/changejournal.h"
#include "tags/genericformat.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// The fixer writes the accepted changes into real files on its own thread, as
// the fix view runs it.
namespace {

// The run of the test under way.
Run *current = nullptr;

// The journals of the test's applies, made afresh for each test.
void removeJournals()
{
    // The journal folder can be a plain file, because unwritableJournalSavesNothing puts one
    // there. So both the file and the folder removal are tried, and whichever does not match what
    // is on disk does nothing.
    const QString folder = ChangeJournal::folder();
    QFile::remove(folder);
    QDir(folder).removeRecursively();
}

// What the file is as a program that changes it after the apply would
// change: its size and the time of its last change, in nanoseconds.
GuardedSave::FileState identityOf(const QString &path)
{
    struct stat info = {};
    // A path that cannot be stat'ed gives a default FileState.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    // Seconds are scaled to nanoseconds before the nanosecond part is added. For example, 12 s and
    // 5 ns give 12000000005.
    return {qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

} // namespace

class TestFixer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void writesReadyTracksAndKeepsAudio();
    void nothingToDo();
    void stopDuringSecondTrack();
    void cleanUpScript_data();
    void cleanUpScript();
    void unwritableFileEndsAsError_data();
    void unwritableFileEndsAsError();
    void hardLinkSurvivesSave();
    void journalKeepsWhatEachSaveFound();
    void unwritableJournalSavesNothing();

private:
    // A real file read into a track with a fix that retitles it.
    Track *addReadyTrack(const QString &name, const QString &newTitle, int variant = 0);
    // Runs the fixer on a thread of its own until it returns.
    void run(const std::function<void(Fixer *)> &prepare = {});

    // Every file of every test is made here. The Run's source folder is also this path, which
    // stopDuringSecondTrack expects to find as the journal's musicFolder.
    QTemporaryDir dir;
    // Tracks are made with owner as their parent.
    QObject owner;
    // Each value of Fixer::progress in the order it came; three tracks give 33, 66, 100.
    QList<int> progress;
    // The journal of the last apply.
    QString journalId;
    // Counts of the updatingITunes and finished signals that have been delivered so far.
    int updating = 0;
    int finished = 0;
};

void TestFixer::initTestCase()
{
    // Every test makes its files in dir, so nothing can run without it.
    QVERIFY(dir.isValid());
}

void TestFixer::init()
{
    progress.clear();
    journalId.clear();
    // Old journals are cleared so that ChangeJournal::list and journalId reflect only this test's
    // apply.
    removeJournals();
    updating = finished = 0;
    current = new Run(RunSource::folder(dir.path()));
    // Clears the per-run option overrides that cleanUpScript sets, so they do not carry into the
    // next test.
    Option::clearRunOverrides();
}

void TestFixer::cleanup()
{
    delete current;
    current = nullptr;
}

Track *TestFixer::addReadyTrack(const QString &name, const QString &newTitle, int variant)
{
    // The file starts titled Old by Ann. variant goes through to AudioFixtures::make as its last
    // argument; the tests pass different variants for files made in the same run.
    const QString path =
        AudioFixtures::make(AudioFixtures::Mp3Id3v24,
                            dir.path(),
                            name,
                            {{QStringLiteral("title"), QStringLiteral("Old")},
                             {QStringLiteral("artistString"), QStringLiteral("Ann")}},
                            {},
                            variant);
    // Callers that depend on the file wrap the result in QVERIFY.
    if (path.isEmpty())
        return nullptr;
    auto *track = new Track(&owner);
    // The tags are loaded from the file as written, so the fix is measured against what is on
    // disk.
    track->setTags(GenericFormat::load(path));
    // The Fix changes only the title. Selecting it and setting ReadyToFix is what makes the fixer
    // take the track, as the DontFix track in writesReadyTracksAndKeepsAudio shows.
    auto *fix = new Fix(track);
    fix->title = newTitle;
    track->addFix(fix);
    track->setSelectedFix(fix);
    track->setStatus(TrackStatus::ReadyToFix);
    current->addTrack(track);
    return track;
}

void TestFixer::run(const std::function<void(Fixer *)> &prepare)
{
    // The core files status moves through queued calls; let them land first.
    QCoreApplication::processEvents();
    // The thread lives on the stack. The started lambda captures it by reference, which holds up
    // only because run waits below until the thread has finished.
    QThread thread;
    // There is no parent because Qt cannot move an object that has a parent to another thread.
    auto *fixer = new Fixer(current, nullptr);
    fixer->moveToThread(&thread);
    // The fixer lives on the other thread, so these three slots run queued on the test's thread.
    // They land only while events are processed, either in the wait loop or by the last
    // processEvents call.
    connect(fixer, &Fixer::progress, this, [this](int value) { progress << value; });
    connect(fixer, &Fixer::updatingITunes, this, [this] { ++updating; });
    connect(fixer, &Fixer::finished, this, [this] { ++finished; });
    // With fixer as the context object, this lambda runs on the worker thread. start() does the
    // whole apply synchronously, so journalId is read only once it is complete, and quit then ends
    // the thread's event loop.
    connect(&thread, &QThread::started, fixer, [this, fixer, &thread] {
        fixer->start();
        journalId = fixer->journalId();
        thread.quit();
    });
    // The fixer is deleted once the thread has stopped, after journalId has been copied out of it.
    connect(&thread, &QThread::finished, fixer, &QObject::deleteLater);
    // prepare runs before the thread starts, so any connection it makes is already in place for
    // the first track.
    if (prepare)
        prepare(fixer);
    thread.start();
    // With nothing to do the thread ends before a spy would start listening.
    QTRY_VERIFY_WITH_TIMEOUT(thread.isFinished(), 120000);
    // Delivers queued signals that were emitted just before the thread ended.
    QCoreApplication::processEvents();
}

void TestFixer::writesReadyTracksAndKeepsAudio()
{
    Track *tracks[] = {addReadyTrack(QStringLiteral("a"), QStringLiteral("First"), 1),
                       addReadyTrack(QStringLiteral("b"), QStringLiteral("Second"), 2),
                       addReadyTrack(QStringLiteral("c"), QStringLiteral("Third"), 3)};
    QByteArray audio[3];
    for (int i = 0; i < 3; ++i) {
        QVERIFY(tracks[i]);
        // The audio hash is taken before the apply; the test requires that writing tags leaves the
        // audio bytes alone.
        audio[i] = AudioFixtures::getAudioHash(tracks[i]->getPath());
    }
    // Unchecked by the user: never written.
    Track *unchecked = addReadyTrack(QStringLiteral("d"), QStringLiteral("Fourth"), 4);
    unchecked->setStatus(TrackStatus::DontFix);
    // A snapshot of the unchecked file's properties; it is taken only if the file was made.
    const QByteArray untouched =
        QFile(unchecked->getPath()).exists()
            ? AudioFixtures::getProperties(unchecked->getPath()).join('\n').toUtf8()
            : QByteArray();

    run();
    // Progress is a whole-number percentage per finished track: 1×100/3 = 33, 2×100/3 = 66,
    // 3×100/3 = 100.
    QCOMPARE(progress, QList<int>({33, 66, 100}));
    // No Music application here: no library to update.
    QCOMPARE(updating, 0);
    QCOMPARE(finished, 1);
    const QString titles[] = {
        QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(tracks[i]->getStatus(), TrackStatus::Fixed);
        const QStringList properties = AudioFixtures::getProperties(tracks[i]->getPath());
        QVERIFY2(properties.contains(QStringLiteral("TITLE=") + titles[i]),
                 qPrintable(properties.join(' ')));
        QVERIFY2(properties.contains(QStringLiteral("ARTIST=Ann")),
                 qPrintable(properties.join(' ')));
        QCOMPARE(AudioFixtures::getAudioHash(tracks[i]->getPath()), audio[i]);
    }
    QCOMPARE(unchecked->getStatus(), TrackStatus::DontFix);
    QCOMPARE(AudioFixtures::getProperties(unchecked->getPath()).join('\n').toUtf8(), untouched);
}

void TestFixer::nothingToDo()
{
    // Ready to fix, but nothing was proposed for it.
    auto *track = new Track(&owner);
    // This track has no tags and no fix, yet it is marked ready.
    track->setStatus(TrackStatus::ReadyToFix);
    current->addTrack(track);
    run();
    // Even with nothing written, the fixer reports 100 and leaves the status unchanged.
    QVERIFY(progress == QList<int>{100});
    QCOMPARE(track->getStatus(), TrackStatus::ReadyToFix);
    QCOMPARE(finished, 1);

    // A second run with no tracks at all gives no progress values but still sends finished.
    delete current;
    current = new Run(RunSource::folder(dir.path()));
    progress.clear();
    finished = updating = 0;
    run();
    QVERIFY(progress.isEmpty());
    QCOMPARE(updating, 0);
    QCOMPARE(finished, 1);
    // Nothing was changed, so there is nothing to take back.
    QVERIFY(journalId.isEmpty());
    QVERIFY(ChangeJournal::list().isEmpty());
}

void TestFixer::stopDuringSecondTrack()
{
    Track *first = addReadyTrack(QStringLiteral("a"), QStringLiteral("First"));
    Track *second = addReadyTrack(QStringLiteral("b"), QStringLiteral("Second"));
    Track *third = addReadyTrack(QStringLiteral("c"), QStringLiteral("Third"));
    const QStringList before = AudioFixtures::getProperties(third->getPath());
    // The direct connection calls stop on the fixer's thread as soon as the second track changes
    // status, before the third track is started.
    run([second](Fixer *fixer) {
        // The stop comes while the second track is in hand.
        connect(
            second, &Track::statusChanged, fixer, [fixer] { fixer->stop(); }, Qt::DirectConnection);
    });
    QCOMPARE(first->getStatus(), TrackStatus::Fixed);
    QCOMPARE(second->getStatus(), TrackStatus::Fixed);
    QCOMPARE(third->getStatus(), TrackStatus::ReadyToFix);
    QCOMPARE(AudioFixtures::getProperties(third->getPath()), before);
    // A stopped apply does not send finished.
    QCOMPARE(finished, 0);
    QCOMPARE(updating, 0);
    // The journal holds what was done before the stop, and no more.
    const std::unique_ptr<ChangeJournal> journal = ChangeJournal::open(journalId);
    QVERIFY(journal);
    const QVector<ChangeJournal::Entry> entries = journal->entries();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.at(0).path, first->getPath());
    QCOMPARE(entries.at(1).path, second->getPath());
    QVERIFY(entries.at(0).done && entries.at(1).done);
    QCOMPARE(journal->info().files, 2);
    QCOMPARE(journal->info().musicFolder, dir.path());
}

void TestFixer::cleanUpScript_data()
{
    QTest::addColumn<bool>("updateLibrary");
    QTest::addColumn<bool>("removeMissing");
    QTest::addColumn<bool>("anyFixed");
    QTest::addColumn<QStringList>("scripts");
    // The scripts are the calls OsascriptStandIn records, in order. Both options combine into one
    // delete-refresh. When nothing was fixed, the refresh is dropped while the delete is kept.
    QTest::addRow("both") << true << true << true << QStringList{"delete-refresh"};
    QTest::addRow("both, nothing fixed") << true << true << false << QStringList{"delete"};
    QTest::addRow("refresh") << true << false << true << QStringList{"refresh"};
    QTest::addRow("refresh, nothing fixed") << true << false << false << QStringList{};
    QTest::addRow("remove missing") << false << true << true << QStringList{"delete"};
    QTest::addRow("neither") << false << false << true << QStringList{};
}

void TestFixer::cleanUpScript()
{
    QFETCH(bool, updateLibrary);
    QFETCH(bool, removeMissing);
    QFETCH(bool, anyFixed);
    QFETCH(QStringList, scripts);
    OsascriptStandIn osascript;
    QVERIFY(osascript.isValid());
    // Run overrides of these two options decide which scripts the fixer runs; init clears them
    // again.
    Option::forKey(QStringLiteral("updateITunes"))->setRunOverride(updateLibrary);
    Option::forKey(QStringLiteral("missingFiles"))->setRunOverride(removeMissing);
    if (anyFixed)
        QVERIFY(addReadyTrack(QStringLiteral("a"), QStringLiteral("Fixed")));
    run();
    QCOMPARE(finished, 1);
    QCOMPARE(osascript.calls(), scripts);
    // The view tells of a library update only when there is one.
    QCOMPARE(updating, scripts.isEmpty() ? 0 : 1);
}

void TestFixer::unwritableFileEndsAsError_data()
{
    QTest::addColumn<QString>("what");
    QTest::addRow("read-only") << "read-only";
    QTest::addRow("vanished since it was read") << "vanished";
    QTest::addRow("changed by another program since it was read") << "changed";
}

void TestFixer::unwritableFileEndsAsError()
{
    QFETCH(QString, what);
    Track *spoilt = addReadyTrack(QStringLiteral("spoilt"), QStringLiteral("New"), 1);
    Track *open = addReadyTrack(QStringLiteral("open"), QStringLiteral("New"), 2);
    const QString path = spoilt->getPath();
    QFile file(path);
    if (what == QLatin1String("read-only")) {
        // Only read bits remain, so writing is refused for the owner and everyone else.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    } else if (what == QLatin1String("vanished")) {
        QVERIFY(file.remove());
    } else {
        // Another tagger wrote into it a moment later.
        QVERIFY(file.open(QIODevice::Append));
        // Appending 512 bytes changes the size and the modification time is pushed 5 s ahead, so
        // neither matches what the track was read with.
        QVERIFY(file.write(QByteArray(512, '\0')) == 512);
        file.close();
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5),
                                 QFileDevice::FileModificationTime));
        file.close();
    }
    QByteArray before;
    // For the vanished case the open fails and before stays empty.
    if (file.open(QIODevice::ReadOnly)) {
        before = file.readAll();
        file.close();
    }

    run();
    // The damaged file ends as ErrorFixing with a message, while the other track is still written.
    QCOMPARE(spoilt->getStatus(), TrackStatus::ErrorFixing);
    QVERIFY(!spoilt->getMessage().isEmpty());
    // The file is as the other program or the user left it.
    if (what == QLatin1String("vanished")) {
        QVERIFY(!QFileInfo::exists(path));
    } else {
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }
    // The run went on.
    QCOMPARE(open->getStatus(), TrackStatus::Fixed);
    QCOMPARE(finished, 1);
}

void TestFixer::hardLinkSurvivesSave()
{
    Track *track = addReadyTrack(QStringLiteral("linked"), QStringLiteral("New"));
    const QString link = dir.filePath(QStringLiteral("other-name.mp3"));
    // A second name for the same inode; the link count is now 2.
    QVERIFY(::link(QFile::encodeName(track->getPath()).constData(),
                   QFile::encodeName(link).constData()) == 0);
    struct stat before = {};
    QVERIFY(::stat(QFile::encodeName(track->getPath()).constData(), &before) == 0);
    run();
    QCOMPARE(track->getStatus(), TrackStatus::Fixed);
    struct stat after = {};
    QVERIFY(::stat(QFile::encodeName(track->getPath()).constData(), &after) == 0);
    // The inode and link count are unchanged, so the save wrote into the existing file. Replacing
    // the file with a new one would have split the two names.
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_nlink, before.st_nlink);
    // Both names read the new title.
    QVERIFY(AudioFixtures::getProperties(link).contains(QStringLiteral("TITLE=New")));
}

void TestFixer::journalKeepsWhatEachSaveFound()
{
    const QVector<AudioFixtures::Format> formats = {
        AudioFixtures::Mp3Id3v24, AudioFixtures::Flac, AudioFixtures::M4a};
    // The new cover is 64×64 and each old cover is 32+i wide, so every cover differs from the
    // others and from the new one.
    const QByteArray newCover = AudioFixtures::makeImage(64, 64, Qt::green);
    QVector<Track *> tracks;
    QVector<QByteArray> oldCovers;
    QVector<std::shared_ptr<Tags>> before;
    for (int i = 0; i < formats.size(); ++i) {
        const AudioFixtures::Format format = formats.at(i);
        oldCovers << AudioFixtures::makeImage(32 + i, 32, Qt::red);
        const QString path =
            AudioFixtures::make(format,
                                dir.path(),
                                QStringLiteral("journal-") + AudioFixtures::getName(format),
                                {{QStringLiteral("title"), QStringLiteral("Old")},
                                 {QStringLiteral("artistString"), QStringLiteral("Ann")},
                                 {QStringLiteral("trackNumber"), 3},
                                 {QStringLiteral("trackCount"), 12},
                                 {QStringLiteral("compilation"), true}},
                                {{3, oldCovers.last()}});
        QVERIFY(!path.isEmpty());
        // A separate load of the file, kept to compare the journal's old values against.
        before << std::shared_ptr<Tags>(GenericFormat::load(path));
        QVERIFY(before.last());
        auto *track = new Track(&owner);
        track->setTags(GenericFormat::load(path));
        auto *fix = new Fix(track);
        fix->title = QStringLiteral("New");
        fix->trackNumber = 4;
        // The cover is changed through the tag's custom value rather than a field of the Fix.
        fix->getTag(QLatin1String(Tags::COVER_ART))->setCustomValue(newCover);
        track->addFix(fix);
        track->setSelectedFix(fix);
        track->setStatus(TrackStatus::ReadyToFix);
        current->addTrack(track);
        tracks << track;
    }

    run();
    QCOMPARE(finished, 1);
    QVERIFY(!journalId.isEmpty());
    // Read as after a restart, by a journal of its own.
    const std::unique_ptr<ChangeJournal> journal = ChangeJournal::open(journalId);
    QVERIFY(journal);
    const QVector<ChangeJournal::Entry> entries = journal->entries();
    QCOMPARE(entries.size(), tracks.size());
    for (int i = 0; i < tracks.size(); ++i) {
        const QString path = tracks.at(i)->getPath();
        const ChangeJournal::Entry &entry = entries.at(i);
        QCOMPARE(tracks.at(i)->getStatus(), TrackStatus::Fixed);
        QCOMPARE(entry.type, ChangeJournal::Entry::Save);
        QCOMPARE(entry.path, path);
        QVERIFY(entry.done);
        QVERIFY(!entry.undone);
        // The journal records the file's size and modification time after its save, measured the
        // same way identityOf measures them.
        QCOMPARE(entry.after.size, identityOf(path).size);
        QCOMPARE(entry.after.modified, identityOf(path).modified);
        // The cover it had, not the one it got.
        QVERIFY(entry.changes.isCoverModified());
        // The changes keep the old cover, and value and writeValue give the new title.
        QCOMPARE(entry.changes.cover(), oldCovers.at(i));
        QCOMPARE(entry.changes.value(Tags::TITLE).toString(), QStringLiteral("New"));
        QVERIFY(entry.changes.isModified(Tags::TITLE));
        QVERIFY(entry.changes.isModified(Tags::TRACK_NUMBER));
        QVERIFY(!entry.changes.isModified(Tags::ARTIST_STRING));
        // Every value as the file held it before the apply.
        const QVector<TagChanges::Property> properties = entry.changes.properties();
        const QSet<QString> names = {QStringLiteral("title"),
                                     QStringLiteral("artistString"),
                                     QStringLiteral("trackNumber"),
                                     QStringLiteral("trackCount"),
                                     QStringLiteral("compilation")};
        // Only the five properties set when the file was made are counted, and each one must be
        // present with its value from before the apply.
        int found = 0;
        for (const TagChanges::Property &property : properties) {
            if (!names.contains(property.name))
                continue;
            ++found;
            // Looked up as a Qt property of the Tags object loaded before the apply.
            QCOMPARE(property.oldValue, before.at(i)->property(qPrintable(property.name)));
        }
        QCOMPARE(found, names.size());
        QCOMPARE(entry.changes.writeValue(Tags::TITLE).toString(), QStringLiteral("New"));
        QCOMPARE(before.at(i)->title, QStringLiteral("Old"));
        QCOMPARE(before.at(i)->trackNumber, 3);
        QCOMPARE(before.at(i)->getTrackCount(), 12);
    }
}

void TestFixer::unwritableJournalSavesNothing()
{
    Track *tracks[] = {addReadyTrack(QStringLiteral("a"), QStringLiteral("First"), 1),
                       addReadyTrack(QStringLiteral("b"), QStringLiteral("Second"), 2)};
    QStringList before;
    for (Track *track : tracks) {
        QVERIFY(track);
        before << AudioFixtures::getProperties(track->getPath()).join('\n');
    }
    // A file where the folder of journals should be: no journal can be made,
    // not even by root.
    QDir().mkpath(QFileInfo(ChangeJournal::folder()).absolutePath());
    QFile blocker(ChangeJournal::folder());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    run();
    QCOMPARE(finished, 1);
    // No journal was made, so there is no id.
    QVERIFY(journalId.isEmpty());
    for (int i = 0; i < 2; ++i) {
        // Each track fails with the journal's message and its file keeps its properties, so no
        // save happens without a journal.
        QCOMPARE(tracks[i]->getStatus(), TrackStatus::ErrorFixing);
        QVERIFY2(tracks[i]->getMessage().startsWith(
                     QStringLiteral("the undo journal cannot be written: ")),
                 qPrintable(tracks[i]->getMessage()));
        QCOMPARE(AudioFixtures::getProperties(tracks[i]->getPath()).join('\n'), before.at(i));
    }
    // Removes the blocking file so that later tests can write journals.
    removeJournals();
}

QTEST_GUILESS_MAIN(TestFixer)
#include "tst_fixer.moc"
