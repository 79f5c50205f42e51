#include "app/commandline.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // A second launch hands its argument to the running instance, which was
    // started somewhere else: a relative path must name what the user meant
    // where they typed it.
    void absoluteArgument_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("expected");
        QTest::addRow("relative folder") << "Music"
                                         << "/home/ann/Music";
        QTest::addRow("relative with a trailing slash") << "Music/"
                                                        << "/home/ann/Music";
        QTest::addRow("parent folder") << "../bob/Music"
                                       << "/home/bob/Music";
        QTest::addRow("file list") << "lists/all.txt"
                                   << "/home/ann/lists/all.txt";
        QTest::addRow("absolute stays") << "/srv/music"
                                        << "/srv/music";
        QTest::addRow("option stays") << "--help"
                                      << "--help";
        QTest::addRow("nothing stays") << ""
                                       << "";
    }

    void absoluteArgument()
    {
        QFETCH(QString, argument);
        QFETCH(QString, expected);
        QCOMPARE(CommandLine::absoluteArgument(argument, QStringLiteral("/home/ann")), expected);
    }

    // The real program prints the usage and exits at once, before any window
    // or single-instance hand-off. What it prints tells the user which
    // program and which release this is, and how to start it: by the name the
    // program is installed under.
    void programHelp_data()
    {
        QTest::addColumn<bool>("display");
        QTest::addRow("with a display") << true;
        // Over a remote shell, or on a console, there is none.
        QTest::addRow("without a display") << false;
    }

    void programHelp()
    {
        QFETCH(bool, display);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!display) {
            for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
                environment.remove(QString::fromLatin1(name));
        }
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(SORVANEL_APP_BINARY), {QStringLiteral("--help")});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QStringList lines = output.split(QLatin1Char('\n'));
        const QString version = QStringLiteral(SORVANEL_PROJECT_VERSION);
        QVERIFY2(lines.first().split(QLatin1Char(' ')).contains(version), qPrintable(output));
        const QString executable = QFileInfo(QStringLiteral(SORVANEL_APP_BINARY)).fileName();
        QVERIFY2(lines.contains(QStringLiteral("Usage: %1 [directory]").arg(executable)),
                 qPrintable(output));
        // The window prints the same for an option it does not know.
        QCOMPARE(output, CommandLine::helpText());
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
