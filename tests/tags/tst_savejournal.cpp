#include "model/fix.h"
#include "model/tags.h"
#include "model/track.h"
#include "support/audiofixtures.h"
#include "support/filebytes.h"
#include "tags/genericformat.h"
#include "tags/savejournal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

namespace {

QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList(QStringList{QStringLiteral(".*.sorvanel-*")},
                                  QDir::Files | QDir::Hidden);
}

// A comment long enough that the tag outgrows its padding: the save then
// moves the whole stream and rewrites the file from its start to its end.
QString longComment()
{
    return QStringLiteral("A comment that does not fit the padding. ").repeated(400);
}

// The processes a process started, read before it is killed: its save
// helper goes on with the save in hand after its parent is gone.
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/children")));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : file.readAll().split(' ')) {
            if (child.trimmed().toLongLong() > 0)
                children << child.trimmed().toLongLong();
        }
    }
    return children;
}

// Until the child says its save begins.
bool waitForSaving(QProcess *child)
{
    while (!child->canReadLine()) {
        if (!child->waitForReadyRead(60000))
            return false;
    }
    return child->readLine() == "saving\n";
}

bool isGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace

class TestSaveJournal : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    // Saves a new title and comment through the format, in this process.
    bool save(const QString &path, const QString &title, const QString &comment)
    {
        GenericFormat format;
        Track track;
        track.setTags(format.load(path));
        if (!track.getTags())
            return false;
        Fix fix(&track);
        fix.title = title;
        fix.comment = comment;
        return !format.save(path, &fix);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY(SaveJournal::path().startsWith(QDir::homePath()) ||
                !qEnvironmentVariableIsEmpty("XDG_DATA_HOME"));
    }

    // A save killed at any moment leaves, once the journal is recovered, the
    // file exactly as it was or fully saved, and nothing beside it.
    void killedSaveIsRecovered()
    {
        const QString folder = dir.filePath(QStringLiteral("crash"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/large.flac");
        // A minute of noise: some 10 MB that FLAC cannot shrink much.
        QCOMPARE(QProcess::execute(QStringLiteral("ffmpeg"),
                                   {QStringLiteral("-v"),
                                    QStringLiteral("error"),
                                    QStringLiteral("-nostdin"),
                                    QStringLiteral("-y"),
                                    QStringLiteral("-f"),
                                    QStringLiteral("lavfi"),
                                    QStringLiteral("-i"),
                                    QStringLiteral("anoisesrc=colour=pink:duration=60"),
                                    QStringLiteral("-ac"),
                                    QStringLiteral("2"),
                                    path}),
                 0);
        {
            TagLib::FileRef ref(QFile::encodeName(path).constData());
            QVERIFY(!ref.isNull());
            TagLib::PropertyMap map;
            map.replace("TITLE", TagLib::String("Old Title"));
            ref.file()->setProperties(map);
            QVERIFY(ref.save());
        }
        const QByteArray original = FileBytes::read(path);
        QVERIFY(original.size() > 5 * 1024 * 1024);
        const QByteArray audio = AudioFixtures::getAudioHash(path);
        const QString title = QStringLiteral("Saved Title");
        const QStringList arguments = {
            QCoreApplication::applicationName(), path, title, longComment()};

        // How long one whole save takes.
        QProcess whole;
        whole.start(QStringLiteral(SAVE_CHILD), arguments);
        QVERIFY(waitForSaving(&whole));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(whole.waitForFinished(120000));
        const qint64 duration = timer.elapsed();
        QCOMPARE(whole.readAllStandardOutput(), QByteArray("saved\n"));
        const QByteArray saved = FileBytes::read(path);
        QVERIFY(saved.size() > original.size());
        QCOMPARE(AudioFixtures::getAudioHash(path), audio);

        const int points = 30;
        int untouched = 0;
        int complete = 0;
        for (int point = 0; point <= points; ++point) {
            QVERIFY(FileBytes::write(path, original));
            QProcess child;
            child.start(QStringLiteral(SAVE_CHILD), arguments);
            QVERIFY(waitForSaving(&child));
            // Spread over the whole save, and a little past its usual end.
            QThread::usleep(static_cast<unsigned long>(duration * 1100 * point / points));
            const QList<qint64> helpers = childrenOf(child.processId());
            child.kill();
            QVERIFY(child.waitForFinished());
            // An orphaned helper ends once its save does; it must not write
            // into the next round's copy.
            for (const qint64 helper : helpers)
                QTRY_VERIFY_WITH_TIMEOUT(isGone(helper), 60000);
            SaveJournal::recover();
            const QByteArray after = FileBytes::read(path);
            if (after == original) {
                ++untouched;
            } else {
                // Fully saved: the bytes of a whole save, which read back
                // with the new title.
                QVERIFY2(after == saved,
                         qPrintable(QStringLiteral("damaged after a kill at %1 of %2 ms")
                                        .arg(duration * 1100 * point / points / 1000)
                                        .arg(duration)));
                QVERIFY(
                    AudioFixtures::getProperties(path).contains(QStringLiteral("TITLE=") + title));
                ++complete;
            }
            QVERIFY2(leftovers(folder).isEmpty(),
                     qPrintable(leftovers(folder).join(QLatin1Char(' ')) +
                                QStringLiteral(" left after a kill at point %1").arg(point)));
        }
        qInfo("%d kills over a save of %lld ms: %d left the file as it was, %d fully saved",
              points + 1,
              duration,
              untouched,
              complete);
        // The kills fell before and after the point of no return.
        QVERIFY(untouched > 0);
        QVERIFY(complete > 0);
    }

    // The journal says what the save writes before the file is touched:
    // whether the write was cut short before its first byte or in the middle,
    // recovery completes it, and a file written in full stays as it is; a record cut short itself,
    // the crash came before the file was touched, and recovery leaves the file alone.
    void interruptedWriteIsCompleted_data()
    {
        QTest::addColumn<double>("written");
        QTest::addColumn<bool>("recordCutShort");
        QTest::addRow("nothing written") << 0.0 << false;
        QTest::addRow("half written") << 0.5 << false;
        QTest::addRow("all written") << 1.0 << false;
        QTest::addRow("record cut short") << 0.0 << true;
    }

    void interruptedWriteIsCompleted()
    {
        QFETCH(double, written);
        QFETCH(bool, recordCutShort);
        const QString name =
            QString::fromUtf8(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
        const QString path =
            AudioFixtures::make(AudioFixtures::Mp3Id3v24,
                                dir.path(),
                                name,
                                {{QStringLiteral("title"), QStringLiteral("Old Title")}});
        QVERIFY(!path.isEmpty());
        const QByteArray original = FileBytes::read(path);
        // What a whole save makes of the file, from a copy of it.
        const QString other = path + QStringLiteral(".other.mp3");
        QVERIFY(QFile::copy(path, other));
        QVERIFY(save(other, QStringLiteral("New Title"), longComment()));
        const QByteArray saved = FileBytes::read(other);
        QVERIFY(saved.size() > original.size());
        const QString copy =
            dir.filePath(QStringLiteral(".") + name + QStringLiteral(".mp3.sorvanel-save"));
        QVERIFY(FileBytes::write(copy, saved));

        QCOMPARE(
            SaveJournal::commit(
                path, copy, original.size(), saved.size(), {{0, saved.size()}}, saved.constData()),
            QString());
        if (recordCutShort) {
            QFile journal(SaveJournal::path());
            QVERIFY(journal.open(QIODevice::ReadWrite));
            // Into the record of what the save writes, which follows the
            // note of the copy.
            QVERIFY(journal.seek(4096 + 200));
            QVERIFY(journal.write("cut") == 3);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.write(saved.left(int(saved.size() * written))) >= 0);
        file.close();
        const QByteArray before = FileBytes::read(path);

        const QStringList lines = SaveJournal::recover();
        if (recordCutShort) {
            QCOMPARE(lines, QStringList());
            QCOMPARE(FileBytes::read(path), before);
        } else {
            // A write that had ended needs nothing more, and says nothing.
            const QStringList expected =
                written < 1 ? QStringList{QStringLiteral("An interrupted save of %1 was completed")
                                              .arg(path)}
                            : QStringList();
            QCOMPARE(lines, expected);
            QCOMPARE(FileBytes::read(path), saved);
            QCOMPARE(AudioFixtures::getAudioHash(path), AudioFixtures::getAudioHash(other));
            QVERIFY(!QFileInfo::exists(copy));
        }
        // Done once: a second start has nothing to do.
        QCOMPARE(SaveJournal::recover(), QStringList());
        QFile::remove(copy);
    }

    // A file another program changed since the interrupted save (its size is
    // neither the old nor the new one) keeps that program's bytes.
    void fileChangedSinceIsLeftAlone()
    {
        const QString path = AudioFixtures::make(
            AudioFixtures::Mp3Id3v24, dir.path(), QStringLiteral("changed-since"));
        QVERIFY(!path.isEmpty());
        const QByteArray original = FileBytes::read(path);
        const QByteArray other = original + QByteArray("more");
        QCOMPARE(SaveJournal::commit(
                     path, QString(), original.size(), original.size() + 100, {{0, 4}}, "ID3!"),
                 QString());
        QVERIFY(FileBytes::write(path, other));
        const QStringList lines = SaveJournal::recover();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().contains(QStringLiteral("changed since")),
                 qPrintable(lines.first()));
        QCOMPARE(FileBytes::read(path), other);
    }

    // Once a run's files are flushed, their saves leave the journal: a file
    // another program changes afterwards keeps that change at the next start.
    void flushedSavesAreNotWrittenAgain()
    {
        const QString path =
            AudioFixtures::make(AudioFixtures::Mp3Id3v24,
                                dir.path(),
                                QStringLiteral("flushed"),
                                {{QStringLiteral("title"), QStringLiteral("Old")}});
        QVERIFY(!path.isEmpty());
        QVERIFY(save(path, QStringLiteral("Saved"), QString()));
        SaveJournal::flush();
        QByteArray other = FileBytes::read(path);
        other.replace("Saved", "Other");
        QVERIFY(FileBytes::write(path, other));
        QCOMPARE(SaveJournal::recover(), QStringList());
        QCOMPARE(FileBytes::read(path), other);
    }
};

QTEST_GUILESS_MAIN(TestSaveJournal)
#include "tst_savejournal.moc"
