#include "app/commandline.h"

#include <QProcess>
#include <QTest>

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void helpText()
    {
        QCOMPARE(CommandLine::helpText(),
                 QStringLiteral("Sorvanel 2.2.1\n\nUsage: sorvanel [directory]\n"));
    }

    // The real program prints the usage and exits at once, before any window
    // or single-instance hand-off.
    void programHelp()
    {
        QProcess process;
        process.start(QStringLiteral(SORVANEL_APP_BINARY), {QStringLiteral("--help")});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(process.readAllStandardOutput(),
                 QByteArray("Sorvanel 2.2.1\n\nUsage: sorvanel [directory]\n"));
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
