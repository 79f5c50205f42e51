#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// What "cmake --install" puts on a desktop: the program and its save helper,
// a desktop entry the application menus read, and the icon it names.
class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void installsWhatADesktopNeeds()
    {
        const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
        if (cmake.isEmpty())
            QSKIP("No cmake on the PATH");
        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(cmake,
                      {QStringLiteral("--install"),
                       QStringLiteral(SORVANEL_TEST_BINARY_DIR "/.."),
                       QStringLiteral("--prefix"),
                       prefix.path()});
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitCode() == 0, install.readAll().constData());

        const QDir root(prefix.path());
        for (const char *program : {"bin/sorvanel", "bin/sorvanel-saver"}) {
            const QFileInfo info(root.filePath(QLatin1String(program)));
            QVERIFY2(info.isFile() && info.isExecutable(), program);
        }

        const QString entry = root.filePath(QStringLiteral("share/applications/sorvanel.desktop"));
        QVERIFY(QFileInfo::exists(entry));
        QSettings desktop(entry, QSettings::IniFormat);
        desktop.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(desktop.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
        QCOMPARE(desktop.value(QStringLiteral("Name")).toString(), QStringLiteral("Sorvanel"));
        // The menu starts the installed program, with a folder when one is dropped.
        QCOMPARE(desktop.value(QStringLiteral("Exec")).toString(), QStringLiteral("sorvanel %f"));
        const QString icon = desktop.value(QStringLiteral("Icon")).toString();
        QCOMPARE(icon, QStringLiteral("sorvanel"));

        // The icon it names, in the theme's sizes, each the size its folder says.
        for (int size : {16, 32, 48, 128, 256}) {
            const QString path = root.filePath(
                QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(icon));
            const QImage image(path);
            QVERIFY2(!image.isNull(), qPrintable(path));
            QCOMPARE(image.size(), QSize(size, size));
        }
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
