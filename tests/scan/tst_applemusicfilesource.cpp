/*
 * Tests AppleMusicFileSource. parseListing turns a listing of '|'-separated, colon-separated
 * entries whose first part is the volume into absolute paths. scan() runs the "list-tracks" script
 * through osascript and finishes before it returns. OsascriptStandIn supplies the script's output
 * and records its calls; withoutOsascript takes osascript off the PATH instead.
 */
#include "scan/applemusicfilesource.h"
#include "support/osascriptstandin.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

QStringList pathsOf(const QList<QFileInfo> &files)
{
    QStringList paths;
    for (const QFileInfo &info : files)
        paths.append(info.filePath());
    return paths;
}

} // namespace

class TestAppleMusicFileSource : public QObject
{
    Q_OBJECT

private slots:
    void parseListing_data();
    void parseListing();
    void scanThroughTheBridge();
    void emptyLibrary();
    void withoutOsascript();
};

void TestAppleMusicFileSource::parseListing_data()
{
    QTest::addColumn<QString>("listing");
    QTest::addColumn<QStringList>("paths");

    // Trace: the volume before the first colon is dropped and every later colon becomes a slash,
    // giving "/Users/me/Music/a b.mp3".
    QTest::addRow("classic path") << QStringLiteral("Macintosh HD:Users:me:Music:a b.mp3")
                                  << QStringList{QStringLiteral("/Users/me/Music/a b.mp3")};
    // Nothing follows the volume, so no path results.
    QTest::addRow("volume and colon alone") << QStringLiteral("Macintosh HD:") << QStringList();
    QTest::addRow("several, empty parts dropped")
        << QStringLiteral("HD:a.mp3||HD:Music:b.m4a|")
        << QStringList{QStringLiteral("/a.mp3"), QStringLiteral("/Music/b.m4a")};
    QTest::addRow("osascript's closing newline")
        << QStringLiteral("HD:Music:a.mp3|HD:Music:b.mp3\n")
        << QStringList{QStringLiteral("/Music/a.mp3"), QStringLiteral("/Music/b.mp3")};
    // An entry without a colon names no file and is dropped.
    QTest::addRow("missing value")
        << QStringLiteral("missing value|HD:x.mp3") << QStringList{QStringLiteral("/x.mp3")};
    QTest::addRow("accents") << QStringLiteral("HD:Musique:Café:été.flac")
                             << QStringList{QStringLiteral("/Musique/Café/été.flac")};
}

void TestAppleMusicFileSource::parseListing()
{
    QFETCH(QString, listing);
    QFETCH(QStringList, paths);
    QCOMPARE(pathsOf(AppleMusicFileSource::parseListing(listing)), paths);
}

void TestAppleMusicFileSource::scanThroughTheBridge()
{
    OsascriptStandIn osascript;
    QVERIFY(osascript.isValid());
    osascript.setLibrary({QStringLiteral("Macintosh HD:Users:me:Music:One:01 a.mp3"),
                          QStringLiteral("Macintosh HD:Users:me:Music:One:02 b.mp3"),
                          QStringLiteral("Macintosh HD:Users:me:Music:Two:c.flac")});

    AppleMusicFileSource source;
    QSignalSpy finished(&source, &FileSource::scanFinished);
    source.scan();
    // Counted right after scan(), with no wait: the scan has finished by the time it returns.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(pathsOf(source.getFiles()),
             (QStringList{QStringLiteral("/Users/me/Music/One/01 a.mp3"),
                          QStringLiteral("/Users/me/Music/One/02 b.mp3"),
                          QStringLiteral("/Users/me/Music/Two/c.flac")}));
    QVERIFY(source.getErrorMessage().isEmpty());
    // A single invocation: the whole library comes from one listing.
    QCOMPARE(osascript.calls(), QStringList{QStringLiteral("list-tracks")});
}

void TestAppleMusicFileSource::emptyLibrary()
{
    // With no library set the listing comes back empty, as the expected warning shows.
    OsascriptStandIn osascript;
    AppleMusicFileSource source;
    QSignalSpy finished(&source, &FileSource::scanFinished);
    QTest::ignoreMessage(QtWarningMsg, "list-tracks gave empty output");
    source.scan();
    QCOMPARE(finished.count(), 1);
    QVERIFY(source.getFiles().isEmpty());
}

void TestAppleMusicFileSource::withoutOsascript()
{
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", OsascriptStandIn::pathWithout(QStringLiteral("osascript")));
    AppleMusicFileSource source;
    QSignalSpy finished(&source, &FileSource::scanFinished);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Error running script:"));
    QTest::ignoreMessage(QtWarningMsg, "list-tracks gave empty output");
    source.scan();
    // Restored before the checks, since a failing QCOMPARE returns at once and would leave PATH
    // changed for later tests.
    qputenv("PATH", path);
    QCOMPARE(finished.count(), 1);
    QVERIFY(source.getFiles().isEmpty());
    // The error names the program that could not run.
    QVERIFY(source.getErrorMessage().contains(QLatin1String("osascript")));
}

QTEST_GUILESS_MAIN(TestAppleMusicFileSource)
#include "tst_applemusicfilesource.moc"
