#include "app/core.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void messageSetsTheSource_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("musicLocation");
        QTest::addColumn<QString>("fileList");
        QTest::addRow("file list") << "/tmp/list.txt" << "" << "/tmp/list.txt";
        QTest::addRow("upper-case suffix is not a list") << "/tmp/LIST.TXT" << "" << "";
        QTest::addRow("missing folder") << "/no/such/folder" << "" << "";
        QTest::addRow("option") << "--verbose" << "" << "";
    }

    void messageSetsTheSource()
    {
        QFETCH(QString, message);
        QFETCH(QString, musicLocation);
        QFETCH(QString, fileList);
        Core::instance()->setITunesLibrary(true);
        Core::instance()->setFileListPath(QString());
        MainWindow window;
        window.messageReceived(message);
        QCOMPARE(Core::instance()->getMusicLocation(), musicLocation);
        QCOMPARE(Core::instance()->getFileListPath(), fileList);
    }

    void messageWithFolder()
    {
        QTemporaryDir dir;
        MainWindow window;
        window.messageReceived(dir.path());
        QCOMPARE(Core::instance()->getMusicLocation(), dir.path());
        QVERIFY(!Core::instance()->isITunesLibrary());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
