#include "model/fix.h"
#include "model/tags.h"
#include "model/track.h"
#include "support/audiofixtures.h"
#include "support/filebytes.h"
#include "support/signalencoder.h"
#include "tagfile/savejournal.h"
#include "tags/genericformat.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

#include <cstring>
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
// Without a space at its end, which a tag read back does not keep.
QString longComment()
{
    return QStringLiteral("A comment that does not fit the padding. ").repeated(400).trimmed();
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

// What a save from original to saved writes in place.
QVector<SaveJournal::Region> changedRegions(const QByteArray &original, const QByteArray &saved)
{
    return SaveJournal::regionsBetween(reinterpret_cast<const uchar *>(original.constData()),
                                       original.size(),
                                       reinterpret_cast<const uchar *>(saved.constData()),
                                       saved.size());
}

qint64 writtenBytes(const QVector<SaveJournal::Region> &regions)
{
    qint64 total = 0;
    for (const SaveJournal::Region &region : regions)
        total += region.length;
    return total;
}

// The first count of the bytes a save writes, written as the save writes
// them: region by region, in order, the file growing as they pass its end.
bool writePrefix(const QString &path,
                 const QByteArray &saved,
                 const QVector<SaveJournal::Region> &regions,
                 qint64 count)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    for (const SaveJournal::Region &region : regions) {
        const qint64 length = qMin(count, region.length);
        if (length <= 0)
            break;
        if (!file.seek(region.offset) ||
            file.write(saved.constData() + region.offset, length) != length)
            return false;
        count -= length;
    }
    return true;
}

// What another program does to the file after the crash, before the next
// start.
enum class Meddling { None, Changed, Appended };

} // namespace

Q_DECLARE_METATYPE(Meddling)

class TestSaveJournal : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    // Saves a new title and comment through the format, in this process.
    bool save(const QString &path, const QString &title, const QString &comment)
    {
        Track track;
        track.setTags(GenericFormat::load(path));
        if (!track.getTags())
            return false;
        Fix fix(&track);
        fix.title = title;
        fix.comment = comment;
        return GenericFormat::save(path, &fix).isDone();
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
        QVERIFY(SignalEncoder::encode(QStringLiteral("anoisesrc=colour=pink:duration=60"),
                                      path,
                                      {QStringLiteral("-ac"), QStringLiteral("2")}));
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

        // Kills spread over the whole save, and a little past its usual end. On a
        // busy machine a save may take longer than the one timed: the kills then
        // go on, each a quarter later than the last, until one comes after the
        // point of no return (or twenty times the timed save has passed).
        const int points = 30;
        const qint64 endMicroseconds = qMax<qint64>(1000, duration * 1100);
        int untouched = 0;
        int complete = 0;
        int point = 0;
        for (qint64 delay = 0; point <= points || (complete == 0 && delay <= 20 * endMicroseconds);
             ++point) {
            delay = point <= points ? endMicroseconds * point / points : delay * 5 / 4;
            QVERIFY(FileBytes::write(path, original));
            QProcess child;
            child.start(QStringLiteral(SAVE_CHILD), arguments);
            QVERIFY(waitForSaving(&child));
            QThread::usleep(static_cast<unsigned long>(delay));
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
                                        .arg(delay / 1000)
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
              point,
              duration,
              untouched,
              complete);
        // The kills fell before and after the point of no return.
        QVERIFY(untouched > 0);
        QVERIFY(complete > 0);
    }

    // A crash while the journal's record of a save is flushed came before the
    // file was touched: recovery leaves the file alone.
    void cutShortRecordLeavesFileAlone()
    {
        const QString path =
            AudioFixtures::make(AudioFixtures::Mp3Id3v24,
                                dir.path(),
                                QStringLiteral("record-cut-short"),
                                {{QStringLiteral("title"), QStringLiteral("Old Title")}});
        QVERIFY(!path.isEmpty());
        const QByteArray original = FileBytes::read(path);
        const QString other = path + QStringLiteral(".other.mp3");
        QVERIFY(QFile::copy(path, other));
        QVERIFY(save(other, QStringLiteral("New Title"), longComment()));
        const QByteArray saved = FileBytes::read(other);
        QCOMPARE(SaveJournal::commit(path,
                                     QString(),
                                     original.size(),
                                     saved.size(),
                                     changedRegions(original, saved),
                                     saved.constData(),
                                     original.constData()),
                 QString());
        QFile journal(SaveJournal::path());
        QVERIFY(journal.open(QIODevice::ReadWrite));
        // Into the record of what the save writes, which follows the note of
        // the copy.
        QVERIFY(journal.seek(4096 + 200));
        QVERIFY(journal.write("cut") == 3);
        journal.close();

        QCOMPARE(SaveJournal::recover(), QStringList());
        QCOMPARE(FileBytes::read(path), original);
    }

    // A write into the file cut short anywhere (the process killed in the
    // middle of it) leaves the save's new bytes up to that point and the old
    // ones after it, whatever size that gives the file: recovery completes
    // the save, byte for byte, and a write that had ended needs nothing and
    // says nothing. Bytes that neither the save nor the file before it held
    // were written by another program after the crash: the file keeps them.
    void cutWriteIsCompleted_data()
    {
        QTest::addColumn<AudioFixtures::Format>("format");
        QTest::addColumn<QString>("commentBefore");
        QTest::addColumn<QString>("commentAfter");
        // Where the write stopped, among the save's bytes in the order it
        // writes them: a share of them, and some bytes more or less.
        QTest::addColumn<double>("share");
        QTest::addColumn<int>("shift");
        // Whether a shrinking file was cut to its new size too.
        QTest::addColumn<bool>("truncated");
        QTest::addColumn<Meddling>("meddling");

        struct Kind
        {
            const char *name;
            AudioFixtures::Format format;
            QString before;
            QString after;
        };
        // The tag at the end of a WavPack file grows the file where it ends.
        // A tag that loses most of its text gives the room back, and one that
        // outgrows its padding moves the audio behind it: both rewrite the
        // file from the tag on. A tag edited within its padding changes one
        // block.
        const Kind kinds[] = {
            {"tag at the end grows",
             AudioFixtures::WavPack,
             QStringLiteral("Short."),
             longComment()},
            {"tag shrinks", AudioFixtures::Flac, longComment(), QStringLiteral("Short.")},
            {"tag outgrows its padding",
             AudioFixtures::Mp3Id3v24,
             QStringLiteral("Short."),
             longComment()},
            {"tag edited in its padding",
             AudioFixtures::Mp3Id3v24,
             QStringLiteral("Short."),
             QStringLiteral("Other.")},
        };
        struct Cut
        {
            const char *name;
            double share;
            int shift;
            bool truncated;
        };
        const Cut cuts[] = {
            {"nothing written", 0, 0, false},
            {"first bytes", 0, 5, false},
            {"halfway", 0.5, 77, false},
            {"last bytes", 1, -5, false},
            {"not yet cut to size", 1, 0, false},
            {"written in full", 1, 0, true},
        };
        for (const Kind &kind : kinds) {
            for (const Cut &cut : cuts)
                QTest::addRow("%s, %s", kind.name, cut.name)
                    << kind.format << kind.before << kind.after << cut.share << cut.shift
                    << cut.truncated << Meddling::None;
            QTest::addRow("%s, changed by another program", kind.name)
                << kind.format << kind.before << kind.after << 0.5 << 77 << false
                << Meddling::Changed;
            QTest::addRow("%s, added to by another program", kind.name)
                << kind.format << kind.before << kind.after << 0.5 << 77 << false
                << Meddling::Appended;
        }
    }

    void cutWriteIsCompleted()
    {
        QFETCH(AudioFixtures::Format, format);
        QFETCH(QString, commentBefore);
        QFETCH(QString, commentAfter);
        QFETCH(double, share);
        QFETCH(int, shift);
        QFETCH(bool, truncated);
        QFETCH(Meddling, meddling);
        const QString name = QString::fromUtf8(QTest::currentDataTag())
                                 .remove(QLatin1Char(','))
                                 .replace(QLatin1Char(' '), QLatin1Char('-'));
        const QString path = AudioFixtures::make(format,
                                                 dir.path(),
                                                 name,
                                                 {{QStringLiteral("title"), QStringLiteral("Old")},
                                                  {QStringLiteral("comment"), commentBefore}});
        QVERIFY(!path.isEmpty());
        const QByteArray original = FileBytes::read(path);
        // What a whole save makes of the file, from a copy of it.
        const QString other = path + QStringLiteral(".other.") + QFileInfo(path).suffix();
        QVERIFY(QFile::copy(path, other));
        QVERIFY(save(other, QStringLiteral("New"), commentAfter));
        const QByteArray saved = FileBytes::read(other);
        const QVector<SaveJournal::Region> regions = changedRegions(original, saved);
        const qint64 total = writtenBytes(regions);
        const QString copy = QFileInfo(path).dir().filePath(
            QLatin1Char('.') + QFileInfo(path).fileName() + QStringLiteral(".sorvanel-save"));
        QVERIFY(FileBytes::write(copy, saved));

        QCOMPARE(SaveJournal::commit(path,
                                     copy,
                                     original.size(),
                                     saved.size(),
                                     regions,
                                     saved.constData(),
                                     original.constData()),
                 QString());
        const qint64 cut = qBound<qint64>(0, qint64(total * share) + shift, total);
        QVERIFY(writePrefix(path, saved, regions, cut));
        if (truncated)
            QVERIFY(QFile::resize(path, saved.size()));
        if (meddling == Meddling::Changed) {
            // Over old bytes that the save writes over too: the last ones.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(
                qMin<qint64>(original.size(), regions.last().offset + regions.last().length) - 23));
            QCOMPARE(file.write("another program's bytes"), qint64(23));
        } else if (meddling == Meddling::Appended) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            QCOMPARE(file.write("more"), qint64(4));
        }
        const QByteArray before = FileBytes::read(path);

        const QStringList lines = SaveJournal::recover();
        if (meddling != Meddling::None) {
            QCOMPARE(lines,
                     QStringList{QStringLiteral("An interrupted save of %1 was not completed: "
                                                "the file has been changed since")
                                     .arg(path)});
            QCOMPARE(FileBytes::read(path), before);
        } else {
            const QStringList expected =
                before == saved
                    ? QStringList()
                    : QStringList{
                          QStringLiteral("An interrupted save of %1 was completed").arg(path)};
            QCOMPARE(lines, expected);
            QCOMPARE(FileBytes::read(path), saved);
            QCOMPARE(AudioFixtures::getAudioHash(path), AudioFixtures::getAudioHash(other));
        }
        QVERIFY(!QFileInfo::exists(copy));
        // Done once: a second start has nothing to do.
        QCOMPARE(SaveJournal::recover(), QStringList());
    }

    // Two saves of one file in the same log, the second cut short: the first
    // was written in full before the second began, and the second's record
    // tells what the file must become.
    void laterSaveOfSameFileIsCompleted()
    {
        const QString path =
            AudioFixtures::make(AudioFixtures::Mp3Id3v24,
                                dir.path(),
                                QStringLiteral("saved-twice"),
                                {{QStringLiteral("title"), QStringLiteral("Old")}});
        QVERIFY(!path.isEmpty());
        const QByteArray original = FileBytes::read(path);
        const QString other = path + QStringLiteral(".other.mp3");
        QVERIFY(QFile::copy(path, other));
        QVERIFY(save(other, QStringLiteral("First"), QString()));
        const QByteArray first = FileBytes::read(other);
        QVERIFY(save(other, QStringLiteral("Second"), longComment()));
        const QByteArray second = FileBytes::read(other);

        const QVector<SaveJournal::Region> firstRegions = changedRegions(original, first);
        QCOMPARE(SaveJournal::commit(path,
                                     QString(),
                                     original.size(),
                                     first.size(),
                                     firstRegions,
                                     first.constData(),
                                     original.constData()),
                 QString());
        QVERIFY(writePrefix(path, first, firstRegions, writtenBytes(firstRegions)));
        const QVector<SaveJournal::Region> secondRegions = changedRegions(first, second);
        QCOMPARE(SaveJournal::commit(path,
                                     QString(),
                                     first.size(),
                                     second.size(),
                                     secondRegions,
                                     second.constData(),
                                     first.constData()),
                 QString());
        QVERIFY(writePrefix(path, second, secondRegions, writtenBytes(secondRegions) - 5));

        QCOMPARE(SaveJournal::recover(),
                 QStringList{QStringLiteral("An interrupted save of %1 was completed").arg(path)});
        QCOMPARE(FileBytes::read(path), second);
    }

    // A record an earlier version of the journal left at its crash holds no
    // sums of the old bytes: a file of the old or the new size is completed
    // as that version would have completed it.
    void olderRecordIsCompleted()
    {
        const QString path =
            AudioFixtures::make(AudioFixtures::Mp3Id3v24,
                                dir.path(),
                                QStringLiteral("older-record"),
                                {{QStringLiteral("title"), QStringLiteral("Old")}});
        QVERIFY(!path.isEmpty());
        const QByteArray original = FileBytes::read(path);
        const QString other = path + QStringLiteral(".other.mp3");
        QVERIFY(QFile::copy(path, other));
        QVERIFY(save(other, QStringLiteral("New"), longComment()));
        const QByteArray saved = FileBytes::read(other);
        const QVector<SaveJournal::Region> regions = changedRegions(original, saved);

        QByteArray meta;
        QDataStream stream(&meta, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_5_15);
        stream << path << QString() << qint64(original.size()) << qint64(saved.size())
               << quint32(regions.size());
        for (const SaveJournal::Region &region : regions)
            stream << region.offset << region.length;
        QByteArray body(4, '\0');
        qToBigEndian(quint32(meta.size()), body.data());
        body += meta;
        for (const SaveJournal::Region &region : regions)
            body += saved.mid(int(region.offset), int(region.length));
        uchar head[40] = {};
        std::memcpy(head, "SVJ2", 4);
        qToBigEndian(quint32(2), head + 4);
        qToBigEndian(quint64(body.size()), head + 8);
        std::memcpy(
            head + 16, QCryptographicHash::hash(body, QCryptographicHash::Md5).constData(), 16);
        qToBigEndian(quint64(1), head + 32);
        const QByteArray header(reinterpret_cast<const char *>(head), sizeof head);
        QVERIFY(QDir().mkpath(QFileInfo(SaveJournal::path()).absolutePath()));
        QFile journal(SaveJournal::path());
        QVERIFY(journal.open(QIODevice::ReadWrite));
        // The log of saves follows the note of the copy.
        QVERIFY(journal.seek(4096));
        QCOMPARE(journal.write(header + body), qint64(header.size() + body.size()));
        journal.close();
        // Not past the old end: the file keeps its old size.
        QVERIFY(writePrefix(path, saved, regions, original.size() / 2));

        QCOMPARE(SaveJournal::recover(),
                 QStringList{QStringLiteral("An interrupted save of %1 was completed").arg(path)});
        QCOMPARE(FileBytes::read(path), saved);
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
