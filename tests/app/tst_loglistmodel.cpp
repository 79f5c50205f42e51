/*
 * Tests that LogListModel, built over a Run, folds a repeated warning or error of the same words
 * and level into one row ending in "(N times)", while information entries each get their own row.
 * In repeatsAreCounted the entries are added to the Run from another thread, and the rows are read
 * once a final "end" entry has appeared. aCountChangeRedrawsItsRow checks that a repeat changes
 * its existing row in place rather than adding one. QAbstractItemModelTester checks the model's
 * consistency in the first test.
 */
#include "app/loglistmodel.h"
#include "base/log.h"
#include "base/loglevel.h"
#include "model/run.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

// The run's log as the review lists it: a failure met again and again is one
// line that says how many times.
class TestLogListModel : public QObject
{
    Q_OBJECT

private slots:
    // Each added entry is a level letter, a colon and the words: E selects Error, W selects
    // Warning and any other letter selects Info, and mid(2) drops the first two characters. The
    // expected rows leave out the "end" entry that the test adds itself.
    void repeatsAreCounted_data()
    {
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QStringList>("rows");
        const QString refused =
            QStringLiteral("AcoustID could not be reached (Connection refused)");
        QTest::addRow("one failure")
            << QStringList{QStringLiteral("E:") + refused} << QStringList{refused};
        QTest::addRow("the same failure three times")
            << QStringList{QStringLiteral("I:Started"),
                           QStringLiteral("E:") + refused,
                           QStringLiteral("E:") + refused,
                           QStringLiteral("E:") + refused}
            << QStringList{QStringLiteral("Started"), refused + QStringLiteral(" (3 times)")};
        // Repeats need not be next to each other: the second refusal joins the first row even with
        // a warning in between, so four entries make two rows, each "(2 times)".
        QTest::addRow("two failures in turn")
            << QStringList{QStringLiteral("E:") + refused,
                           QStringLiteral("W:Skipped a.mp3"),
                           QStringLiteral("E:") + refused,
                           QStringLiteral("W:Skipped a.mp3")}
            << QStringList{refused + QStringLiteral(" (2 times)"),
                           QStringLiteral("Skipped a.mp3 (2 times)")};
        // The same words at another level are another entry.
        QTest::addRow("same words, another level")
            << QStringList{QStringLiteral("W:Slow answer"), QStringLiteral("E:Slow answer")}
            << QStringList{QStringLiteral("Slow answer"), QStringLiteral("Slow answer")};
        // News of the run's course is told each time.
        QTest::addRow("information is not counted")
            << QStringList{QStringLiteral("I:Started"), QStringLiteral("I:Started")}
            << QStringList{QStringLiteral("Started"), QStringLiteral("Started")};
    }

    void repeatsAreCounted()
    {
        QFETCH(QStringList, added);
        QFETCH(QStringList, rows);
        Run run;
        LogListModel model(&run);
        QAbstractItemModelTester tester(&model);
        // Entries come from the worker's thread, as in a run.
        QThread adder;
        // A plain object moved to the adder thread makes the queued lambda run on that thread;
        // deleteLater on finished frees it there once the thread stops.
        QObject *context = new QObject;
        context->moveToThread(&adder);
        connect(&adder, &QThread::finished, context, &QObject::deleteLater);
        adder.start();
        // run is captured by reference; this holds because the thread is quit and joined before
        // run goes out of scope.
        QMetaObject::invokeMethod(context, [&run, added] {
            for (const QString &entry : added) {
                const LogLevel &level = entry.startsWith(QLatin1Char('E'))   ? LogLevel::Error
                                        : entry.startsWith(QLatin1Char('W')) ? LogLevel::Warning
                                                                             : LogLevel::Info;
                run.addLog(new Log(entry.mid(2), level));
            }
            // Last, so that the model has heard of every other entry when it
            // shows this one.
            run.addLog(new Log(QStringLiteral("end"), LogLevel::Info));
        });
        // One more row than expected, for "end". QTRY_COMPARE processes events between checks,
        // which gives notifications from the other thread time to arrive.
        QTRY_COMPARE(model.rowCount(), rows.size() + 1);
        // The thread is stopped and joined before the rows are read, so nothing is still adding
        // entries.
        adder.quit();
        adder.wait();
        QStringList shown;
        for (int row = 0; row < rows.size(); ++row)
            shown << model.index(row).data().toString();
        QCOMPARE(shown, rows);
        // The run's own list has as many entries as the model has rows, so repeats are folded in
        // the run as well: the three-times case adds five logs and keeps three.
        QCOMPARE(run.getLogs().size(), rows.size() + 1);
    }

    void aCountChangeRedrawsItsRow()
    {
        Run run;
        LogListModel model(&run);
        run.addLog(new Log(QStringLiteral("Started"), LogLevel::Info));
        run.addLog(new Log(QStringLiteral("Refused"), LogLevel::Error));
        QTRY_COMPARE(model.rowCount(), 2);
        // The spy starts only after the first two rows exist, so it records only the change caused
        // by the repeat.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        run.addLog(new Log(QStringLiteral("Refused"), LogLevel::Error));
        QVERIFY(changed.wait(5000));
        // The first argument of dataChanged is the top-left index; row 1 is the "Refused" row.
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
        QCOMPARE(model.index(1).data().toString(), QStringLiteral("Refused (2 times)"));
        // Still two rows: the repeat inserted nothing.
        QCOMPARE(model.rowCount(), 2);
    }
};

QTEST_GUILESS_MAIN(TestLogListModel)
#include "tst_loglistmodel.moc"
