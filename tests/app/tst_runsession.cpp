#include "app/runsession.h"
#include "base/log.h"
#include "base/loglevel.h"
#include "model/run.h"
#include "tagfile/changejournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// The session over a folder without music: a run that reads nothing and then
// waits to be stopped, which is all these tests need of a run.
class TestRunSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The run lock lies in the data folder named after the application.
        QCoreApplication::setOrganizationName(QStringLiteral("SorvanelTests"));
        QCoreApplication::setApplicationName(QStringLiteral("tst_runsession"));
        qRegisterMetaType<Run *>();
        QVERIFY(empty.isValid());
    }

    // Each run starts empty; the last one goes once the new one is
    // announced, and a start while a run works is that same run.
    void eachRunIsNew()
    {
        RunSession session;
        session.setSource(RunSource::folder(empty.path()));
        QSignalSpy started(&session, &RunSession::runStarted);
        QSignalSpy noMusic(&session, &RunSession::noMusicFound);
        QSignalSpy ended(&session, &RunSession::workerEnded);

        session.start();
        QCOMPARE(started.count(), 1);
        QPointer<Run> first = session.getRun();
        QCOMPARE(first->getMusicLocation(), QDir::cleanPath(empty.path()));
        QVERIFY(noMusic.wait(30000));
        first->addLog(new Log(QStringLiteral("kept until the next run"), LogLevel::Info));

        session.start();
        session.stop();
        QVERIFY(ended.wait(30000));
        QCOMPARE(started.count(), 1);
        QVERIFY(first);
        QVERIFY(!session.isWorking());

        session.start();
        QCOMPARE(started.count(), 2);
        QVERIFY(!first);
        QVERIFY(session.getRun()->getLogs().isEmpty());
        QCOMPARE(session.getRun()->countTracksWithStatus(0), 0);
        QTRY_COMPARE_WITH_TIMEOUT(noMusic.count(), 2, 30000);
        session.stop();
        QVERIFY(ended.wait(30000));
    }

    // A stopped run still ending holds the next one back until it has:
    // whenever the new run is announced, the last one's thread is over.
    void stoppedRunIsWaitedFor()
    {
        RunSession session;
        session.setSource(RunSource::folder(empty.path()));
        QSignalSpy started(&session, &RunSession::runStarted);
        QSignalSpy noMusic(&session, &RunSession::noMusicFound);
        QSignalSpy ended(&session, &RunSession::workerEnded);
        session.start();
        QVERIFY(noMusic.wait(30000));
        QPointer<Run> first = session.getRun();

        bool lastRunOver = false;
        connect(&session, &RunSession::runStarted, this, [&] {
            lastRunOver = session.getWorkerThread()->isFinished();
        });
        session.stop();
        session.start();
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 2, 30000);
        QVERIFY(lastRunOver);
        QVERIFY(!first);
        QTRY_COMPARE_WITH_TIMEOUT(noMusic.count(), 2, 30000);
        session.stop();
        QVERIFY(ended.wait(30000));
        QVERIFY(!session.isWorking());
    }

    // Two front ends at once would cut and close the same steps: the second
    // is told why it cannot run, and can once the first lets go.
    void oneSessionRunsAtATime()
    {
        RunSession window;
        window.setSource(RunSource::folder(empty.path()));
        QSignalSpy windowNoMusic(&window, &RunSession::noMusicFound);
        QSignalSpy windowEnded(&window, &RunSession::workerEnded);
        window.start();
        QVERIFY(windowNoMusic.wait(30000));

        RunSession shell;
        shell.setSource(RunSource::folder(empty.path()));
        QSignalSpy fatal(&shell, &RunSession::fatal);
        QSignalSpy shellStarted(&shell, &RunSession::runStarted);
        shell.start();
        QCOMPARE(fatal.count(), 1);
        QVERIFY2(fatal.first().first().toString().contains(QStringLiteral("Another run")),
                 qPrintable(fatal.first().first().toString()));
        QCOMPARE(shellStarted.count(), 0);
        QVERIFY(!shell.getRun());

        window.stop();
        QVERIFY(windowEnded.wait(30000));
        window.releaseLock();
        QSignalSpy shellNoMusic(&shell, &RunSession::noMusicFound);
        QSignalSpy shellEnded(&shell, &RunSession::workerEnded);
        shell.start();
        QCOMPARE(shellStarted.count(), 1);
        QVERIFY(shellNoMusic.wait(30000));
        shell.stop();
        QVERIFY(shellEnded.wait(30000));
    }

    // An undo is told as an apply is: its summary names what it left alone,
    // relative to the music folder, and so does the current run's log. It
    // holds the run lock as an apply does.
    void undoReportsWhatItLeftAlone()
    {
        QString error;
        std::unique_ptr<ChangeJournal> journal = ChangeJournal::create(empty.path(), &error);
        QVERIFY2(journal, qPrintable(error));
        // A duplicate moved away and then deleted from where it went.
        const QString source = empty.filePath(QStringLiteral("Pop/copy.mp3"));
        QVERIFY(
            journal->aboutToMove(source, empty.filePath(QStringLiteral("gone")), false, &error));
        QVERIFY(journal->moved(&error));
        const QString id = journal->info().id;

        RunSession session;
        session.setSource(RunSource::folder(empty.path()));
        QSignalSpy noMusic(&session, &RunSession::noMusicFound);
        QSignalSpy ended(&session, &RunSession::workerEnded);
        session.start();
        QVERIFY(noMusic.wait(30000));
        session.stop();
        QVERIFY(ended.wait(30000));

        RunSession other;
        QSignalSpy fatal(&other, &RunSession::fatal);
        QSignalSpy otherUndone(&other, &RunSession::undone);
        other.undo(id);
        QCOMPARE(fatal.count(), 1);
        QVERIFY(!other.isUndoing());

        QSignalSpy undone(&session, &RunSession::undone);
        session.undo(id);
        QVERIFY(session.isUndoing());
        QVERIFY(undone.wait(30000));
        QVERIFY(!session.isUndoing());
        const auto summary = undone.first().first().value<RunSession::UndoSummary>();
        QCOMPARE(summary.movedBack, 0);
        QCOMPARE(summary.restored, 0);
        QVERIFY(!summary.stopped);
        const QVector<QPair<QString, QString>> expected = {
            {QStringLiteral("Pop/copy.mp3"),
             QStringLiteral("it is no longer in the removed tracks folder")}};
        QCOMPARE(summary.failures, expected);
        QStringList errors;
        for (const Log *log : session.getRun()->getLogs()) {
            if (log && log->level == &LogLevel::Error)
                errors << log->message;
        }
        QCOMPARE(errors,
                 QStringList(QStringLiteral("Cannot undo %1: it is no longer in the removed "
                                            "tracks folder")
                                 .arg(source)));

        // Back at the start, another front end may take it back itself.
        session.releaseLock();
        other.undo(id);
        QVERIFY(otherUndone.wait(30000));
        QCOMPARE(fatal.count(), 1);
    }

private:
    QTemporaryDir empty;
};

QTEST_GUILESS_MAIN(TestRunSession)
#include "tst_runsession.moc"
