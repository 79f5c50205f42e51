/*
 * Tests that AppleScriptUtils runs its bundled scripts and scripts read from files through
 * osascript, giving back the script's standard output as raw bytes and reporting trouble through
 * an optional error message and a logged warning. Each test makes its own OsascriptStandIn for its
 * scope only, which records the scripts it ran by their first-line name and can be given a track
 * library or a forced failure. A missing resource, an osascript that cannot be started and one
 * that exits with an error all return an empty QByteArray.
 */
#include "platform/applescriptutils.h"
#include "support/osascriptstandin.h"

#include <QTemporaryDir>
#include <QtTest>

class TestAppleScriptUtils : public QObject
{
    Q_OBJECT

private slots:
    void scriptsAreResources_data();
    void scriptsAreResources();
    void listingComesFromTheLibrary_data();
    void listingComesFromTheLibrary();
    void missingResource();
    void withoutOsascript();
    void failingOsascript();
    void readScriptFromFile_data();
    void readScriptFromFile();
    void runScriptFromFile();
};

void TestAppleScriptUtils::scriptsAreResources_data()
{
    // Each row runs one script that must exist among the bundled resources under this name.
    QTest::addColumn<QString>("name");
    QTest::addRow("list-tracks") << QStringLiteral("list-tracks");
    QTest::addRow("delete") << QStringLiteral("delete");
    QTest::addRow("refresh") << QStringLiteral("refresh");
    QTest::addRow("delete-refresh") << QStringLiteral("delete-refresh");
}

void TestAppleScriptUtils::scriptsAreResources()
{
    QFETCH(QString, name);
    OsascriptStandIn osascript;
    QVERIFY(osascript.isValid());

    QString errorMessage;
    // The returned bytes are ignored; success is judged by an empty error message and by the
    // recorded call.
    AppleScriptUtils::runScriptWithName(name, &errorMessage);
    QVERIFY2(errorMessage.isEmpty(), qPrintable(errorMessage));
    // The stand-in knows each script by the name on its first line, so this
    // also proves the whole text reached osascript.
    QCOMPARE(osascript.calls(), QStringList{name});
}

void TestAppleScriptUtils::listingComesFromTheLibrary_data()
{
    QTest::addColumn<QStringList>("library");
    QTest::addColumn<QByteArray>("output");

    // The listing holds the library's colon paths joined by '|' and ends in one newline, so one
    // track has no separator and an empty library gives just "\n".
    QTest::addRow("one track, no separator")
        << QStringList{QStringLiteral("Macintosh HD:Users:me:Music:a b.mp3")}
        << QByteArray("Macintosh HD:Users:me:Music:a b.mp3\n");
    QTest::addRow("two tracks") << QStringList{QStringLiteral("HD:a.mp3"),
                                               QStringLiteral("HD:Müsik:b.flac")}
                                << QByteArray("HD:a.mp3|HD:M\xc3\xbcsik:b.flac\n");
    QTest::addRow("empty library") << QStringList() << QByteArray("\n");
}

void TestAppleScriptUtils::listingComesFromTheLibrary()
{
    QFETCH(QStringList, library);
    QFETCH(QByteArray, output);
    OsascriptStandIn osascript;
    QVERIFY(osascript.isValid());
    osascript.setLibrary(library);
    // The overload without an error message must return the same output.
    QCOMPARE(AppleScriptUtils::runScriptWithName(QStringLiteral("list-tracks")), output);
}

void TestAppleScriptUtils::missingResource()
{
    OsascriptStandIn osascript;
    QString errorMessage;
    // ignoreMessage also makes the test fail if this warning is never logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error running script:.*no-such-script"));
    QCOMPARE(AppleScriptUtils::runScriptWithName(QStringLiteral("no-such-script"), &errorMessage),
             QByteArray());
    QVERIFY(!errorMessage.isEmpty());
    // A script that cannot be found is never handed to osascript.
    QVERIFY(osascript.calls().isEmpty());
}

void TestAppleScriptUtils::withoutOsascript()
{
    {
        OsascriptStandIn osascript;
        QVERIFY(AppleScriptUtils::isAvailable());
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", OsascriptStandIn::pathWithout(QStringLiteral("osascript")));
    QVERIFY(!AppleScriptUtils::isAvailable());

    QString errorMessage;
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("Error running script:.*could not be started"));
    const QByteArray output =
        AppleScriptUtils::runScriptWithName(QStringLiteral("list-tracks"), &errorMessage);
    // PATH is put back before any check, because a failing QCOMPARE returns at once and would
    // leave it stripped.
    qputenv("PATH", path);

    QCOMPARE(output, QByteArray());
    QVERIFY2(errorMessage.contains(QLatin1String("osascript could not be started")),
             qPrintable(errorMessage));
}

void TestAppleScriptUtils::failingOsascript()
{
    OsascriptStandIn osascript;
    // Exit code 1 with this text on error output; the message must carry the text and the warning
    // the code.
    osascript.setFailure(1, QStringLiteral("Not authorized to send Apple events to Music."));
    QString errorMessage;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error running script:.*code 1"));
    QCOMPARE(AppleScriptUtils::runScriptWithName(QStringLiteral("refresh"), &errorMessage),
             QByteArray());
    QVERIFY2(errorMessage.contains(QLatin1String("Not authorized")), qPrintable(errorMessage));
    // The script still ran exactly once before failing.
    QCOMPARE(osascript.calls(), QStringList{QStringLiteral("refresh")});
}

void TestAppleScriptUtils::readScriptFromFile_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::addRow("plain") << QByteArray("tell application \"Music\"\nend tell\n")
                           << QStringLiteral("tell application \"Music\"\nend tell\n");
    QTest::addRow("utf-8") << QByteArray("-- caf\xc3\xa9") << QStringLiteral("-- café");
    // The explicit length 12 keeps the bytes after the NUL, which the plain char-pointer
    // constructor would drop; reading must stop at the NUL.
    QTest::addRow("stops at NUL") << QByteArray("before\0after", 12) << QStringLiteral("before");
    QTest::addRow("empty") << QByteArray() << QString();
}

void TestAppleScriptUtils::readScriptFromFile()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("script.applescript"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QCOMPARE(AppleScriptUtils::readScriptFromFile(path), text);
    // A file that does not exist yields an empty string rather than an error.
    QCOMPARE(AppleScriptUtils::readScriptFromFile(dir.filePath(QStringLiteral("missing"))),
             QString());
}

void TestAppleScriptUtils::runScriptFromFile()
{
    OsascriptStandIn osascript;
    osascript.setLibrary({QStringLiteral("HD:one.mp3")});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mine.applescript"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The "-- list-tracks" first line names the script, so this file gets the library listing like
    // the bundled one.
    file.write("-- list-tracks\nget something\n");
    file.close();
    QCOMPARE(AppleScriptUtils::runScriptFromFile(path), QByteArray("HD:one.mp3\n"));
}

QTEST_GUILESS_MAIN(TestAppleScriptUtils)
#include "tst_applescriptutils.moc"
