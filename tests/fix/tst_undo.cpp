/*
 * Checks that Undo, working from nothing but a journal id, takes back what a Fixer apply wrote:
 * tag saves, covers and duplicate moves. Before each test, init empties the music folder, the
 * removed-tracks folder and the journal folder, and builds a run rooted at the music folder.
 * addReadyTrack and addDuplicate fill the run, and apply runs a Fixer over it, optionally stopping
 * early, and returns the journal id. undo then runs a fresh Undo object, and Snapshot compares
 * each file's readable properties, front cover and audio hash with their state before the apply.
 * Counts and failures are read as soon as start returns, and finished records whether the signal
 * came.
 */
#include "fix/fixer.h"
#include "fix/trackremover.h"
#include "fix/undo.h"
#include "model/fix.h"
#include "model/run.h"
#include "model/tag.h"
#include "model/tagdefinition.h"
#include "model/tags.h"
#include "model/track.h"
#include "model/trackstatus.h"
#include "support/audiofixtures.h"
#include "support/modelbuilder.h"
#include "tagfile/audiopayload.h"
#include "tagfile/changejournal.h"
#include "tags/coverutils.h"
#include "tags/genericformat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

// What an apply writes over every file: each value a save can change.
QVariantMap newValues()
{
    // Sets every kind of value a save writes: text, numbers, a flag and identifier strings.
    return {
        {QStringLiteral("title"), QStringLiteral("New Title")},
        {QStringLiteral("artistString"), QStringLiteral("New Artist")},
        {QStringLiteral("albumString"), QStringLiteral("New Album")},
        {QStringLiteral("albumArtist"), QStringLiteral("New Album Artist")},
        {QStringLiteral("composer"), QStringLiteral("New Composer")},
        {QStringLiteral("genre"), QStringLiteral("Rock")},
        {QStringLiteral("lyrics"), QStringLiteral("New lyrics")},
        {QStringLiteral("comment"), QStringLiteral("New comment")},
        {QStringLiteral("trackNumber"), 7},
        {QStringLiteral("trackCount"), 9},
        {QStringLiteral("diskNumber"), 2},
        {QStringLiteral("diskCount"), 3},
        {QStringLiteral("year"), 2001},
        {QStringLiteral("compilation"), true},
        {QStringLiteral("recordingMbid"), QStringLiteral("0f3b8d1e-1111-4a5b-9c8d-000000000001")},
        {QStringLiteral("releaseMbid"), QStringLiteral("0f3b8d1e-1111-4a5b-9c8d-000000000002")},
        {QStringLiteral("artistMbids"), QStringLiteral("0f3b8d1e-1111-4a5b-9c8d-000000000003")},
        {QStringLiteral("acoustIdTrackId"), QStringLiteral("0f3b8d1e-1111-4a5b-9c8d-000000000004")},
    };
}

// A file tagged by hand, with a value for most of what an apply changes.
QVariantMap fullTags()
{
    // Leaves album artist, composer, lyrics and the disc fields unset, so the apply adds items the
    // undo must remove again.
    return {
        {QStringLiteral("title"), QStringLiteral("Old Title")},
        {QStringLiteral("artistString"), QStringLiteral("Old Artist")},
        {QStringLiteral("albumString"), QStringLiteral("Old Album")},
        {QStringLiteral("genre"), QStringLiteral("Jazz")},
        {QStringLiteral("comment"), QStringLiteral("Old comment")},
        {QStringLiteral("trackNumber"), 3},
        {QStringLiteral("trackCount"), 12},
        {QStringLiteral("year"), 1999},
        {QStringLiteral("recordingMbid"), QStringLiteral("9a9a9a9a-2222-4b5c-8d9e-000000000001")},
    };
}

// Everything of a file an undo must put back: each property a save can
// change, the front cover, and the audio.
struct Snapshot
{
    // Keyed by property-definition name; a value that counts as null is stored as an empty
    // QVariant.
    QVariantMap properties;
    QByteArray cover;
    // A hash of the audio data, which neither the apply nor the undo may change.
    QByteArray audio;
};

Snapshot snapshotOf(const QString &path)
{
    Snapshot snapshot;
    const std::unique_ptr<Tags> tags(GenericFormat::load(path));
    // A missing or unreadable file gives an empty snapshot.
    if (!tags)
        return snapshot;
    for (const TagDefinition *definition : Fix::allPropertyDefinitions()) {
        // Images are skipped here; the cover is compared as raw bytes instead.
        if (definition->type() == TagDefinition::ImageType)
            continue;
        const QString &name = definition->getName();
        // Reads each definition through the Tags object's Qt property of the same name.
        QVariant value = tags->property(name.toLatin1().constData());
        // Nothing and an empty text are the same to every reader.
        if (definition->isNull(value))
            value = QVariant();
        snapshot.properties.insert(name, value);
    }
    snapshot.cover = CoverUtils::getBytesFromTags(path);
    snapshot.audio = AudioPayload::hash(path);
    return snapshot;
}

struct Outcome
{
    // Files whose tags the undo put back.
    int restored = 0;
    // Moves the undo reversed; a folder moved whole counts once.
    int movedBack = 0;
    // Path and reason for each item the undo left alone.
    QVector<QPair<QString, QString>> failures;
    // Set only if Undo emits finished; a stopped undo leaves it false.
    bool finished = false;
};

// Takes the journal back with an object of its own, as after a restart.
Outcome undo(const QString &journalId)
{
    Undo undo(journalId);
    Outcome outcome;
    // Capturing outcome by reference works because undo, and with it the connection, ends before
    // this function returns.
    QObject::connect(&undo, &Undo::finished, [&outcome] { outcome.finished = true; });
    undo.start();
    outcome.restored = undo.restoredCount();
    outcome.movedBack = undo.movedBackCount();
    outcome.failures = undo.failures();
    return outcome;
}

} // namespace

// An apply taken back from its journal leaves the library as it was, apart
// from what another program changed since.
class TestUndo : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void restoresTagsAndCovers_data();
    void restoresTagsAndCovers();
    void movesDuplicatesBack();
    void leavesAloneWhatChangedSince();
    void undoesWhatAStoppedApplyDid();
    void stopIsSeenBetweenEntries();
    void saveACrashCaught_data();
    void saveACrashCaught();

private:
    // A real file of the format, tagged and covered as given, read into a
    // track ready to take newValues() and a new cover.
    Track *addReadyTrack(AudioFixtures::Format format,
                         const QString &name,
                         const QVariantMap &tags,
                         const QVector<AudioFixtures::Picture> &pictures);
    // Writes a small file whose contents are its own relative path, and adds it to the run as a
    // Duplicate.
    Track *addDuplicate(const QString &relative);
    // Applies the run, stopping after the given number of tracks when asked;
    // the journal it wrote.
    QString apply(int stopAfter = -1);

    QString music;
    Run *run = nullptr;
    // The QObject parent of tracks made by addReadyTrack, so they are deleted along with the test
    // object.
    QObject owner;
};

void TestUndo::init()
{
    const QString home = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    music = home + QStringLiteral("/Music");
    QDir(music).removeRecursively();
    QDir(TrackRemover::removedTracksFolder()).removeRecursively();
    QDir(ChangeJournal::folder()).removeRecursively();
    QVERIFY(QDir().mkpath(music));
    run = new Run(RunSource::folder(music));
}

void TestUndo::cleanup()
{
    delete run;
    run = nullptr;
}

Track *TestUndo::addReadyTrack(AudioFixtures::Format format,
                               const QString &name,
                               const QVariantMap &tags,
                               const QVector<AudioFixtures::Picture> &pictures)
{
    const QString path = AudioFixtures::make(format, music, name, tags, pictures);
    // A format the fixtures cannot produce gives an empty path; callers check for the null track.
    if (path.isEmpty())
        return nullptr;
    auto *track = new Track(&owner);
    // Tags are read back from the written file, so the track's old values match what is on disk.
    track->setTags(GenericFormat::load(path));
    auto *fix = new Fix(track);
    const QVariantMap values = newValues();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        fix->getTag(it.key())->setCustomValue(it.value());
    // A 40x40 green image, different from the 32x32 red cover given to "covered".
    fix->getTag(QLatin1String(Tags::COVER_ART))
        ->setCustomValue(AudioFixtures::makeImage(40, 40, Qt::green));
    track->addFix(fix);
    track->setSelectedFix(fix);
    // A selected fix and ReadyToFix status are what the Fixer acts on.
    track->setStatus(TrackStatus::ReadyToFix);
    run->addTrack(track);
    return track;
}

Track *TestUndo::addDuplicate(const QString &relative)
{
    const QString path = music + QLatin1Char('/') + relative;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Writing the relative path as contents lets movesDuplicatesBack tell each restored file by
    // its bytes.
    if (!file.open(QIODevice::WriteOnly) || file.write(relative.toUtf8()) < 0)
        return nullptr;
    file.close();
    Track *track = ModelBuilder::makeTrack(path, TrackStatus::Duplicate);
    run->addTrack(track);
    return track;
}

QString TestUndo::apply(int stopAfter)
{
    Fixer fixer(run, nullptr);
    int done = 0;
    // With the default of -1 nothing is connected and the apply runs to its end.
    if (stopAfter >= 0)
        connect(&fixer, &Fixer::progress, &fixer, [&] {
            // Counts progress signals. With stopAfter 1 the fixer stops after the first, so the
            // second track stays ReadyToFix.
            if (++done == stopAfter)
                fixer.stop();
        });
    fixer.start();
    // The journal id is returned even after a stop, so the partial apply can be undone.
    return fixer.journalId();
}

void TestUndo::restoresTagsAndCovers_data()
{
    QTest::addColumn<AudioFixtures::Format>("format");
    for (const AudioFixtures::Format format : {AudioFixtures::Mp3Id3v24,
                                               AudioFixtures::Flac,
                                               AudioFixtures::M4a,
                                               AudioFixtures::OggVorbis,
                                               AudioFixtures::Wma,
                                               AudioFixtures::WavPack})
        QTest::addRow("%s", qPrintable(AudioFixtures::getName(format))) << format;
}

// One file had a cover and most tags; the other had a title alone, so the
// apply added items the undo must take away again.
void TestUndo::restoresTagsAndCovers()
{
    QFETCH(AudioFixtures::Format, format);
    // Has a cover and most tags, so the undo must replace values and the picture.
    Track *covered = addReadyTrack(format,
                                   QStringLiteral("covered"),
                                   fullTags(),
                                   {{3, AudioFixtures::makeImage(32, 32, Qt::red)}});
    // Has only a title, so every other value and the cover come from the apply and must be
    // removed.
    Track *bare =
        addReadyTrack(format, QStringLiteral("bare"), {{QStringLiteral("title"), "Bare"}}, {});
    QVERIFY(covered && bare);
    const Snapshot coveredBefore = snapshotOf(covered->getPath());
    const Snapshot bareBefore = snapshotOf(bare->getPath());
    QVERIFY(!coveredBefore.cover.isEmpty());
    QVERIFY(bareBefore.cover.isEmpty());
    QVERIFY(!coveredBefore.audio.isEmpty());

    const QString journal = apply();
    QVERIFY(!journal.isEmpty());
    QCOMPARE(covered->getStatus(), TrackStatus::Fixed);
    QCOMPARE(bare->getStatus(), TrackStatus::Fixed);
    // Every new value reached the file that had none of them.
    const Snapshot applied = snapshotOf(bare->getPath());
    const QVariantMap values = newValues();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        QCOMPARE(applied.properties.value(it.key()).toString(), it.value().toString());
    QVERIFY(!applied.cover.isEmpty());

    const Outcome outcome = undo(journal);
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.failures, (QVector<QPair<QString, QString>>()));
    // One restore per tagged file.
    QCOMPARE(outcome.restored, 2);
    for (const auto &pair : {qMakePair(covered, coveredBefore), qMakePair(bare, bareBefore)}) {
        const Snapshot after = snapshotOf(pair.first->getPath());
        QCOMPARE(after.properties, pair.second.properties);
        QCOMPARE(after.cover, pair.second.cover);
        QCOMPARE(after.audio, pair.second.audio);
    }
}

void TestUndo::movesDuplicatesBack()
{
    QVERIFY(QDir(music).mkpath(QStringLiteral("Pop")));
    // The keeper holds Pop in place: copy.mp3 moves alone while Copies, with CD2 inside, moves
    // whole.
    QVERIFY(addReadyTrack(AudioFixtures::Mp3Id3v24, QStringLiteral("Pop/keep"), fullTags(), {}));
    Track *single = addDuplicate(QStringLiteral("Pop/copy.mp3"));
    Track *first = addDuplicate(QStringLiteral("Pop/Copies/1.mp3"));
    Track *second = addDuplicate(QStringLiteral("Pop/Copies/CD2/2.mp3"));
    QVERIFY(single && first && second);

    const QString journal = apply();
    QCOMPARE(single->getStatus(), TrackStatus::Removed);
    QCOMPARE(second->getStatus(), TrackStatus::Removed);
    QVERIFY(!QFileInfo::exists(music + QStringLiteral("/Pop/Copies")));

    const Outcome outcome = undo(journal);
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.failures, (QVector<QPair<QString, QString>>()));
    // The single file and the folder moved whole.
    QCOMPARE(outcome.movedBack, 2);
    // The keeper's tag save.
    QCOMPARE(outcome.restored, 1);
    for (const char *relative : {"Pop/copy.mp3", "Pop/Copies/1.mp3", "Pop/Copies/CD2/2.mp3"}) {
        QFile file(music + QLatin1Char('/') + QLatin1String(relative));
        QVERIFY2(file.open(QIODevice::ReadOnly), relative);
        QCOMPARE(file.readAll(), QByteArray(relative));
    }
}

void TestUndo::leavesAloneWhatChangedSince()
{
    // Each file is written in a different format.
    Track *edited = addReadyTrack(AudioFixtures::Flac, QStringLiteral("edited"), fullTags(), {});
    Track *kept = addReadyTrack(AudioFixtures::Mp3Id3v23, QStringLiteral("kept"), fullTags(), {});
    Track *gone = addReadyTrack(AudioFixtures::M4a, QStringLiteral("gone"), fullTags(), {});
    Track *taken = addDuplicate(QStringLiteral("taken.mp3"));
    Track *lost = addDuplicate(QStringLiteral("lost.mp3"));
    QVERIFY(edited && kept && gone && taken && lost);
    const Snapshot keptBefore = snapshotOf(kept->getPath());
    const QString journal = apply();

    // Another program retags one file and deletes another; something new
    // takes a duplicate's place, and another duplicate is deleted.
    TagChanges other;
    // Another program changes the title after the apply, which makes the file differ from what the
    // journal expects.
    other.addProperty({QStringLiteral("title"),
                       TagChanges::Text,
                       QStringLiteral("New Title"),
                       QStringLiteral("Mine"),
                       true});
    QVERIFY(GenericFormat::save(edited->getPath(), other, nullptr).isDone());
    const Snapshot editedByOther = snapshotOf(edited->getPath());
    QVERIFY(QFile::remove(gone->getPath()));
    QFile newcomer(taken->getPath());
    QVERIFY(newcomer.open(QIODevice::WriteOnly));
    newcomer.close();
    // lost.mp3 sat at the top of the music folder beside other files, so it moved alone to this
    // path.
    QVERIFY(QFile::remove(TrackRemover::removedTracksFolder() + QStringLiteral("/lost.mp3")));

    const Outcome outcome = undo(journal);
    QVERIFY(outcome.finished);
    // Only kept is unchanged since the apply, so only it is restored.
    QCOMPARE(outcome.restored, 1);
    QCOMPARE(outcome.movedBack, 0);
    // The reverse of the order the tracks were added, as an undo that starts from the journal's
    // newest entry would meet them.
    const QVector<QPair<QString, QString>> expected = {
        {lost->getPath(), QStringLiteral("it is no longer in the removed tracks folder")},
        {taken->getPath(), QStringLiteral("its old place is taken")},
        {gone->getPath(), QStringLiteral("the file is gone")},
        {edited->getPath(), QStringLiteral("it was changed after the changes were applied")},
    };
    QCOMPARE(outcome.failures, expected);
    QCOMPARE(snapshotOf(kept->getPath()).properties, keptBefore.properties);
    // The other program's edit survives the undo.
    QCOMPARE(snapshotOf(edited->getPath()).properties, editedByOther.properties);
    // The newcomer in a duplicate's old place is left empty, not overwritten.
    QVERIFY(QFileInfo(taken->getPath()).size() == 0);
}

// The apply stops after its first file; a journal read by a new object takes
// back that file alone, and a second undo finds nothing left to do.
void TestUndo::undoesWhatAStoppedApplyDid()
{
    Track *first = addReadyTrack(AudioFixtures::OggVorbis, QStringLiteral("a"), fullTags(), {});
    Track *second = addReadyTrack(AudioFixtures::Flac, QStringLiteral("b"), fullTags(), {});
    QVERIFY(first && second);
    const Snapshot firstBefore = snapshotOf(first->getPath());
    const Snapshot secondBefore = snapshotOf(second->getPath());

    const QString journal = apply(1);
    QCOMPARE(first->getStatus(), TrackStatus::Fixed);
    QCOMPARE(second->getStatus(), TrackStatus::ReadyToFix);
    // The stopped apply still left a journal, and it is the only one listed.
    QCOMPARE(ChangeJournal::list().value(0).id, journal);
    // Nothing has been undone yet.
    QVERIFY(!ChangeJournal::list().value(0).undone);

    const Outcome outcome = undo(journal);
    QVERIFY(outcome.finished);
    QCOMPARE(outcome.restored, 1);
    QVERIFY(outcome.failures.isEmpty());
    QCOMPARE(snapshotOf(first->getPath()).properties, firstBefore.properties);
    QCOMPARE(snapshotOf(second->getPath()).properties, secondBefore.properties);
    // After the undo, the journal is marked as undone.
    QVERIFY(ChangeJournal::list().value(0).undone);

    const Snapshot undone = snapshotOf(first->getPath());
    // An unchanged modification time shows the second undo did not rewrite the file.
    const QDateTime modified = QFileInfo(first->getPath()).lastModified();
    const Outcome again = undo(journal);
    QVERIFY(again.finished);
    QCOMPARE(again.restored, 0);
    QCOMPARE(again.movedBack, 0);
    QVERIFY(again.failures.isEmpty());
    QCOMPARE(snapshotOf(first->getPath()).properties, undone.properties);
    QCOMPARE(QFileInfo(first->getPath()).lastModified(), modified);
}

// Told to stop before it starts, an undo still finishes the entry in hand,
// the newest, and leaves the rest for the next undo.
void TestUndo::stopIsSeenBetweenEntries()
{
    Track *first = addReadyTrack(AudioFixtures::Mp3Id3v24, QStringLiteral("a"), fullTags(), {});
    Track *second = addReadyTrack(AudioFixtures::Mp3Id3v24, QStringLiteral("b"), fullTags(), {});
    QVERIFY(first && second);
    const Snapshot firstBefore = snapshotOf(first->getPath());
    const QString journal = apply();

    Undo stopped(journal);
    QSignalSpy finished(&stopped, &Undo::finished);
    // The stop comes before start, yet one entry is still taken back before the stop is seen.
    stopped.stop();
    stopped.start();
    // A stopped undo does not emit finished.
    QCOMPARE(finished.count(), 0);
    QCOMPARE(stopped.restoredCount(), 1);
    // The newest entry belongs to b, so a still has the applied title.
    QCOMPARE(snapshotOf(first->getPath()).properties.value(QStringLiteral("title")).toString(),
             QStringLiteral("New Title"));

    const Outcome rest = undo(journal);
    QVERIFY(rest.finished);
    // Only the entry left over from the stopped undo remains.
    QCOMPARE(rest.restored, 1);
    QCOMPARE(snapshotOf(first->getPath()).properties, firstBefore.properties);
}

void TestUndo::saveACrashCaught_data()
{
    QTest::addColumn<bool>("written");
    QTest::addRow("before the save") << false;
    QTest::addRow("after the save") << true;
}

// The journal says a save was about to be made, and no more: the file tells
// whether it was.
void TestUndo::saveACrashCaught()
{
    QFETCH(bool, written);
    // No pictures are given, so the file has no cover.
    const QString path =
        AudioFixtures::make(AudioFixtures::Mp3Id3v24, music, QStringLiteral("crash"), fullTags());
    QVERIFY(!path.isEmpty());
    const Snapshot before = snapshotOf(path);
    TagChanges changes;
    changes.addProperty({QStringLiteral("title"),
                         TagChanges::Text,
                         QStringLiteral("Old Title"),
                         QStringLiteral("New Title"),
                         true});
    QString error;
    std::unique_ptr<ChangeJournal> journal = ChangeJournal::create(music, &error);
    QVERIFY2(journal, qPrintable(error));
    // Records the intended save in the journal, the only trace a crash would leave.
    QVERIFY(journal->aboutToSave(path, changes, &error));
    // Only the "after the save" row actually writes the file.
    if (written)
        QVERIFY(GenericFormat::save(path, changes, nullptr).isDone());

    const Outcome outcome = undo(journal->info().id);
    QVERIFY(outcome.finished);
    QVERIFY(outcome.failures.isEmpty());
    // A save that never happened is neither restored nor reported as a failure.
    QCOMPARE(outcome.restored, written ? 1 : 0);
    QCOMPARE(snapshotOf(path).properties, before.properties);
    // Read back through a new journal object: the entry is marked undone in both rows.
    QVERIFY(ChangeJournal::open(journal->info().id)->entries().first().undone);
}

QTEST_GUILESS_MAIN(TestUndo)
#include "tst_undo.moc"
