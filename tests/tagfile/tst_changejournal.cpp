/*
 * Tests the change journal through its public calls. aboutToSave/saved and aboutToMove/moved write
 * entries that stay undone until their second call. entries() and info() read a journal back,
 * list() summarises the journals on disk, open() reopens one by id, and undone() marks entries as
 * taken back. init() deletes the journal folder before every test, so counts from list() cover
 * only the journals the current test made.
 */
#include "tagfile/changejournal.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Declared as a metatype so that a Property can be a QTest data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(TagChanges::Property)

namespace {

// Equal as a value and as a type: a number that came back as text, or an
// empty text that came back as none, would be written differently by an undo.
void compareValue(const QVariant &actual, const QVariant &expected)
{
    // The checks run from least to most specific. QVariant equality alone can match values of
    // different types, and an invalid QVariant(), a null QString and "" must stay three different
    // values. The first three table rows cover exactly these three.
    QCOMPARE(actual.isValid(), expected.isValid());
    QCOMPARE(actual.userType(), expected.userType());
    QCOMPARE(actual.isNull(), expected.isNull());
    QCOMPARE(actual, expected);
}

void compareEntry(const ChangeJournal::Entry &entry,
                  const QString &path,
                  const TagChanges::Property &property,
                  bool coverModified,
                  const QByteArray &cover)
{
    // A QCOMPARE failure returns only from this helper, so callers check
    // QTest::currentTestFailed() afterwards.
    QCOMPARE(entry.type, ChangeJournal::Entry::Save);
    QCOMPARE(entry.path, path);
    QCOMPARE(entry.changes.properties().size(), 1);
    const TagChanges::Property read = entry.changes.properties().first();
    QCOMPARE(read.name, property.name);
    QCOMPARE(read.kind, property.kind);
    compareValue(read.oldValue, property.oldValue);
    compareValue(read.value, property.value);
    QCOMPARE(read.modified, property.modified);
    QCOMPARE(entry.changes.isCoverModified(), coverModified);
    QCOMPARE(entry.changes.cover(), cover);
}

QString journalFile(const QString &id)
{
    // A journal's file is "<folder>/<id>.jsonl". The tests use this to damage a journal, or to
    // check that it was removed.
    return ChangeJournal::folder() + QLatin1Char('/') + id + QStringLiteral(".jsonl");
}

} // namespace

class TestChangeJournal : public QObject
{
    Q_OBJECT

private slots:
    // init runs before every test function and before every data row, so each one starts with no
    // journals at all.
    void init() { QDir(ChangeJournal::folder()).removeRecursively(); }

    void keepsEveryKindOfValue_data()
    {
        QTest::addColumn<TagChanges::Property>("property");
        QTest::addColumn<bool>("coverModified");
        QTest::addColumn<QByteArray>("cover");

        using P = TagChanges::Property;
        // A 3004-byte binary cover. It has to come back byte for byte from a journal stored as
        // text.
        const QByteArray jpeg = QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(3000, '\x07');
        // The old value is an invalid QVariant: the file held no such value.
        QTest::addRow("a value the file did not hold") << P{QStringLiteral("album"),
                                                            TagChanges::Text,
                                                            QVariant(),
                                                            QStringLiteral("Abbey Road"),
                                                            true}
                                                       << false << QByteArray();
        // The old value is valid but is a null QString. It must stay different from the invalid
        // value in the row above.
        QTest::addRow("text the file did not hold") << P{QStringLiteral("lyrics"),
                                                         TagChanges::Text,
                                                         QVariant(QString()),
                                                         QStringLiteral("La la"),
                                                         true}
                                                    << false << QByteArray();
        // An empty but non-null string. This is the third case compareValue tells apart.
        QTest::addRow("empty text") << P{QStringLiteral("comment"),
                                         TagChanges::Text,
                                         QStringLiteral(""),
                                         QStringLiteral("Remastered"),
                                         true}
                                    << false << QByteArray();
        // Non-ASCII text, including accents and a dash, must survive encoding and decoding.
        QTest::addRow("text") << P{QStringLiteral("artist"),
                                   TagChanges::Text,
                                   QStringLiteral("Björk – Homogénic"),
                                   QStringLiteral("Björk"),
                                   true}
                              << false << QByteArray();
        // Zero must come back as the number 0, not as a null or missing value.
        QTest::addRow("number zero") << P{QStringLiteral("year"), TagChanges::Number, 0, 1969, true}
                                     << false << QByteArray();
        // An unchanged property with its modified flag false must keep both its value and the
        // flag.
        QTest::addRow("number kept beside its changed count")
            << P{QStringLiteral("trackNumber"), TagChanges::Number, 3, 3, false} << false
            << QByteArray();
        QTest::addRow("flag false")
            << P{QStringLiteral("compilation"), TagChanges::Flag, false, true, true} << false
            << QByteArray();
        QTest::addRow("flag true")
            << P{QStringLiteral("compilation"), TagChanges::Flag, true, false, true} << false
            << QByteArray();
        // The only property is unchanged, so the cover flag and its 3004 bytes are what is
        // checked.
        QTest::addRow("cover replaced") << P{QStringLiteral("title"),
                                             TagChanges::Text,
                                             QStringLiteral("Something"),
                                             QStringLiteral("Something"),
                                             false}
                                        << true << jpeg;
        // The cover flag is set with empty bytes. Both must come back exactly as they were: the
        // flag set and the bytes empty.
        QTest::addRow("cover added where there was none") << P{QStringLiteral("title"),
                                                               TagChanges::Text,
                                                               QStringLiteral("Something"),
                                                               QStringLiteral("Something"),
                                                               false}
                                                          << true << QByteArray();
    }

    void keepsEveryKindOfValue()
    {
        QFETCH(TagChanges::Property, property);
        QFETCH(bool, coverModified);
        QFETCH(QByteArray, cover);

        QString error;
        std::unique_ptr<ChangeJournal> journal =
            ChangeJournal::create(QStringLiteral("/music"), &error);
        QVERIFY2(journal, qPrintable(error));
        TagChanges changes;
        changes.addProperty(property);
        changes.setCover(coverModified, cover);
        const QString path = QStringLiteral("/music/Beatles/01 Come Together.mp3");
        // Records the entry before the save. It is marked done only by saved(), as the torn-line
        // test shows for an entry that got no saved().
        QVERIFY2(journal->aboutToSave(path, changes, &error), qPrintable(error));
        // A time in nanoseconds, beyond what a double holds exactly.
        const GuardedSave::FileState after{4242, 1765670400123456789};
        QVERIFY2(journal->saved(after, &error), qPrintable(error));

        const QString id = journal->info().id;
        // Read by the object that wrote it, then by a new one as after a
        // restart.
        const std::unique_ptr<ChangeJournal> reopened = ChangeJournal::open(id);
        // The same checks run on the writing object and on a fresh open of the file. reopened may
        // be null, so it is checked inside the loop.
        for (const ChangeJournal *reader : {journal.get(), reopened.get()}) {
            QVERIFY(reader);
            const QVector<ChangeJournal::Entry> entries = reader->entries();
            QCOMPARE(entries.size(), 1);
            compareEntry(entries.first(), path, property, coverModified, cover);
            // compareEntry's failed QCOMPAREs return only from compareEntry, so the test stops
            // here instead of going on to report more failures.
            if (QTest::currentTestFailed())
                return;
            QVERIFY(entries.first().done);
            QVERIFY(!entries.first().undone);
            QCOMPARE(entries.first().after.size, after.size);
            QCOMPARE(entries.first().after.modified, after.modified);
        }
    }

    void countsWhatWasDoneAndTakenBack()
    {
        QString error;
        std::unique_ptr<ChangeJournal> journal =
            ChangeJournal::create(QStringLiteral("/music/Library"), &error);
        QVERIFY2(journal, qPrintable(error));
        // The timestamp is taken just after create(), so the journal's recorded date must be
        // within a minute of it.
        const QDateTime started = QDateTime::currentDateTime();
        TagChanges changes;
        // An empty set of changes still makes a save entry, and it counts in info().files once
        // saved.
        QVERIFY(journal->aboutToSave(QStringLiteral("/music/Library/a.flac"), changes, &error));
        QVERIFY(journal->saved({100, 200}, &error));
        // The third argument marks the move as a folder move, which the test checks below as
        // entries.at(1).folder.
        QVERIFY(journal->aboutToMove(QStringLiteral("/music/Library/Old Album"),
                                     QStringLiteral("/music/Duplicates/Old Album"),
                                     true,
                                     &error));
        QVERIFY(journal->moved(&error));
        // Stopped before this move was made.
        QVERIFY(journal->aboutToMove(QStringLiteral("/music/Library/b.mp3"),
                                     QStringLiteral("/music/Duplicates/b.mp3"),
                                     false,
                                     &error));

        const QVector<ChangeJournal::Entry> entries = journal->entries();
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries.at(1).type, ChangeJournal::Entry::Move);
        QCOMPARE(entries.at(1).path, QStringLiteral("/music/Library/Old Album"));
        QCOMPARE(entries.at(1).destination, QStringLiteral("/music/Duplicates/Old Album"));
        QVERIFY(entries.at(1).folder);
        QVERIFY(entries.at(1).done);
        QVERIFY(!entries.at(2).folder);
        QVERIFY(!entries.at(2).done);

        // list() counts only finished entries. There are two move entries but moves is 1, because
        // the last move never got moved().
        const QVector<ChangeJournal::Info> list = ChangeJournal::list();
        QCOMPARE(list.size(), 1);
        QCOMPARE(list.first().musicFolder, QStringLiteral("/music/Library"));
        QVERIFY(qAbs(list.first().date.secsTo(started)) < 60);
        QCOMPARE(list.first().files, 1);
        QCOMPARE(list.first().moves, 1);
        QVERIFY(!list.first().undone);

        std::unique_ptr<ChangeJournal> reopened = ChangeJournal::open(list.first().id);
        QVERIFY(reopened);
        // Undoing entry 1 alone leaves the journal not undone. Once entry 0 is undone as well,
        // every finished entry has been taken back and info().undone turns true. Entry 2 was never
        // done and stays not undone.
        QVERIFY(reopened->undone(1, &error));
        QVERIFY(!reopened->info().undone);
        QVERIFY(reopened->undone(0, &error));
        QVERIFY(reopened->info().undone);
        QVERIFY(reopened->entries().at(0).undone);
        QVERIFY(!reopened->entries().at(2).undone);
    }

    void passesOverALineTornByACrash()
    {
        QString error;
        std::unique_ptr<ChangeJournal> journal =
            ChangeJournal::create(QStringLiteral("/music"), &error);
        QVERIFY2(journal, qPrintable(error));
        TagChanges changes;
        changes.addProperty({QStringLiteral("title"),
                             TagChanges::Text,
                             QStringLiteral("Old"),
                             QStringLiteral("New"),
                             true});
        QVERIFY(journal->aboutToSave(QStringLiteral("/music/a.mp3"), changes, &error));
        QVERIFY(journal->saved({10, 20}, &error));
        QVERIFY(journal->aboutToSave(QStringLiteral("/music/b.mp3"), changes, &error));
        const QString id = journal->info().id;
        // Resetting the pointer destroys the journal before the torn fragment is appended, so the
        // fragment follows everything it wrote.
        journal.reset();
        // The record of the second save's end, cut off as the crash came.
        QFile file(journalFile(id));
        QVERIFY(file.open(QIODevice::Append));
        // Half a JSON record with no line end, as left by a write cut short by a crash.
        file.write("{\"type\":\"saved\",\"ent");
        file.close();

        std::unique_ptr<ChangeJournal> reopened = ChangeJournal::open(id);
        QVERIFY(reopened);
        QVector<ChangeJournal::Entry> entries = reopened->entries();
        QCOMPARE(entries.size(), 2);
        QVERIFY(entries.at(0).done);
        QCOMPARE(entries.at(0).changes.properties().first().oldValue.toString(),
                 QStringLiteral("Old"));
        QVERIFY(!entries.at(1).done);
        QCOMPARE(reopened->info().files, 1);
        // What is recorded after it is not lost in the torn line.
        QVERIFY(reopened->undone(0, &error));
        QVERIFY(ChangeJournal::open(id)->entries().at(0).undone);
    }

    void keepsTheLastTen()
    {
        QString error;
        QStringList made;
        // Makes eleven journals, one more than list() keeps.
        for (int i = 0; i < 11; ++i) {
            std::unique_ptr<ChangeJournal> journal =
                ChangeJournal::create(QStringLiteral("/music/%1").arg(i), &error);
            QVERIFY2(journal, qPrintable(error));
            made << journal->info().id;
        }
        const QVector<ChangeJournal::Info> list = ChangeJournal::list();
        // Newest first: the last one made (/music/10) comes first, and the oldest (/music/0) is
        // gone from the list and from disk.
        QCOMPARE(list.size(), 10);
        QCOMPARE(list.first().musicFolder, QStringLiteral("/music/10"));
        QCOMPARE(list.last().musicFolder, QStringLiteral("/music/1"));
        QVERIFY(!ChangeJournal::open(made.first()));
        QVERIFY(!QFile::exists(journalFile(made.first())));
    }

    void opensOnlyItsOwnJournals_data()
    {
        QTest::addColumn<QString>("id");

        // Would resolve to the x.jsonl file written next to the journal folder below.
        QTest::addRow("outside its folder") << QStringLiteral("../x");
        QTest::addRow("a path") << QStringLiteral("/tmp/x");
        // A well-formed id that names no journal.
        QTest::addRow("no such journal") << QStringLiteral("20260101-120000-000");
        QTest::addRow("empty") << QString();
    }

    void opensOnlyItsOwnJournals()
    {
        QFETCH(QString, id);
        QString error;
        // A journal of its own exists, and a file beside the folder that a
        // name with ".." would reach.
        QVERIFY(ChangeJournal::create(QStringLiteral("/music"), &error));
        QFile outside(ChangeJournal::folder() + QStringLiteral("/../x.jsonl"));
        QVERIFY(outside.open(QIODevice::WriteOnly));
        // A line that looks like a journal header, so only the check on where the file lies can
        // keep open() and list() away from it.
        outside.write("{\"type\":\"journal\",\"date\":\"\",\"musicFolder\":\"/\"}\n");
        outside.close();

        QVERIFY(!ChangeJournal::open(id));
        QCOMPARE(ChangeJournal::list().size(), 1);
        // init only clears the journal folder, so the file beside it has to be removed here.
        outside.remove();
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestChangeJournal)
#include "tst_changejournal.moc"
