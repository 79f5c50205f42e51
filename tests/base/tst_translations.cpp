/*
 * Checks the program's English translation in two ways. One test runs lupdate over the sources,
 * keeping only the texts with a count, into a temporary .ts file. It reads that file and the
 * shipped English .ts with readEntries and requires each extracted key to have a finished English
 * entry with two non-empty forms. The other test is data-driven: it asks
 * QCoreApplication::translate for chosen texts and counts through the translator that initTestCase
 * installs, which must run first.
 */
#include "base/translations.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

// One message as read from a .ts file. The default value, with no forms and not finished, is what
// a lookup of an absent key yields.
struct Entry
{
    // The numerusform texts in file order; this stays empty for a message whose translation has no
    // numerus forms.
    QStringList forms;
    // True only when the translation element carries no type attribute, so a translation marked,
    // for example, unfinished counts as not done.
    bool finished = false;
};

// The counted texts of a .ts file by context, source text and comment.
QMap<QString, Entry> readEntries(const QString &path, QString *error)
{
    // On an open failure the map comes back empty with error set, so callers must check error and
    // not only the size. error must not be null.
    QMap<QString, Entry> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return entries;
    }
    QXmlStreamReader xml(&file);
    QString context, source, comment;
    Entry entry;
    while (!xml.atEnd()) {
        xml.readNext();
        // The name is taken before readElementText, which moves the reader on to the element's end
        // tag.
        const QStringRef name = xml.name();
        if (xml.isStartElement()) {
            if (name == QLatin1String("name"))
                context = xml.readElementText();
            else if (name == QLatin1String("message")) {
                // Each message starts from empty source, comment and entry, so nothing carries
                // over from the message before it; a message without a comment gets an empty one.
                source.clear();
                comment.clear();
                entry = Entry();
            } else if (name == QLatin1String("source"))
                source = xml.readElementText();
            else if (name == QLatin1String("comment"))
                comment = xml.readElementText();
            else if (name == QLatin1String("translation"))
                entry.finished = xml.attributes().value(QLatin1String("type")).isEmpty();
            else if (name == QLatin1String("numerusform"))
                entry.forms << xml.readElementText();
        } else if (xml.isEndElement() && name == QLatin1String("message")) {
            // The key joins context, source and comment with '|', for example "Worker|Found %n
            // track(s)|". Two messages with the same key leave only the later one.
            entries.insert(context + QLatin1Char('|') + source + QLatin1Char('|') + comment, entry);
        }
    }
    // On malformed XML the messages read before the fault are still returned, with error set.
    if (xml.hasError())
        *error = xml.errorString();
    return entries;
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    // Every readsAsEnglish row depends on this translator being in place in the QCoreApplication
    // that the test main creates.
    void initTestCase() { QVERIFY(Translations::install(QCoreApplication::instance())); }

    // A counted text added to the code without its English forms would read
    // "1 track(s)": every one lupdate finds has a singular and a plural.
    void everyCountedTextHasEnglishForms()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString found = dir.filePath(QStringLiteral("found.ts"));
        QProcess lupdate;
        // Merged channels let readAll put lupdate's messages, errors included, into the failure
        // text.
        lupdate.setProcessChannelMode(QProcess::MergedChannels);
        lupdate.start(QStringLiteral(SORVANEL_LUPDATE),
                      {QStringLiteral("-pluralonly"),
                       QStringLiteral("-locations"),
                       QStringLiteral("none"),
                       QStringLiteral(SORVANEL_SOURCE_DIR "/src"),
                       QStringLiteral("-ts"),
                       found});
        // Waits up to 240 seconds, since lupdate parses the whole source tree.
        QVERIFY2(lupdate.waitForFinished(240000), "lupdate did not finish");
        QVERIFY2(lupdate.exitCode() == 0, lupdate.readAll().constData());

        QString error;
        const QMap<QString, Entry> counted = readEntries(found, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // An extraction that finds almost nothing, such as one run on the wrong folder, would pass
        // the loop below for want of keys; this floor makes it fail instead.
        QVERIFY(counted.size() >= 10);
        const QMap<QString, Entry> english =
            readEntries(QStringLiteral(SORVANEL_SOURCE_DIR "/translations/sorvanel_en.ts"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        QStringList missing;
        for (auto it = counted.cbegin(); it != counted.cend(); ++it) {
            // A key absent from the English file gives a default Entry, which is not finished and
            // has no forms, so it is reported as missing.
            const Entry entry = english.value(it.key());
            // English needs exactly a singular and a plural. A count of forms other than two, or
            // an empty form, leaves the text unfilled.
            const bool filled =
                entry.finished && entry.forms.size() == 2 && !entry.forms.contains(QString());
            if (!filled)
                missing << it.key();
        }
        QVERIFY2(missing.isEmpty(),
                 qPrintable(QStringLiteral("Without English forms: ") +
                            missing.join(QStringLiteral("; "))));
    }

    void readsAsEnglish_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");

        QTest::addRow("one track found") << "Worker"
                                         << "Found %n track(s)" << 1 << "Found 1 track";
        QTest::addRow("two tracks found") << "Worker"
                                          << "Found %n track(s)" << 2 << "Found 2 tracks";
        // English uses the plural for zero, so 0 must read "tracks".
        QTest::addRow("no track found") << "Worker"
                                        << "Found %n track(s)" << 0 << "Found 0 tracks";
        // Only %n is replaced by translate; %1 is left in the expected text for the caller's own
        // arg().
        QTest::addRow("one duplicate moved") << "FixView"
                                             << "%n duplicate track(s) were moved to %1." << 1
                                             << "1 duplicate track was moved to %1.";
        QTest::addRow("two duplicates moved") << "FixView"
                                              << "%n duplicate track(s) were moved to %1." << 2
                                              << "2 duplicate tracks were moved to %1.";
        QTest::addRow("one track of a status")
            << "StatisticsView"
            << "%1: <b>%n</b> track(s)" << 1 << "%1: <b>1</b> track";
        QTest::addRow("one unreadable name")
            << "Worker"
            << "Skipped %n file(s) or folder(s) whose names cannot be read" << 1
            << "Skipped 1 file or folder whose name cannot be read";
        QTest::addRow("an incomplete album of one")
            << "TrackListModel"
            << "Incomplete: %1 of %n track(s)" << 1 << "Incomplete: %1 of 1 track";
    }

    // Through the translator the program installs, as a user reads them.
    void readsAsEnglish()
    {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(int, count);
        QFETCH(QString, expected);
        // With the disambiguation set to nullptr, this matches the English entry whose comment is
        // empty. The count n picks the form and replaces %n, so count 2 turns "Found %n track(s)"
        // into "Found 2 tracks".
        QCOMPARE(QCoreApplication::translate(
                     context.toUtf8().constData(), source.toUtf8().constData(), nullptr, count),
                 expected);
    }
};

// Creates the QCoreApplication that initTestCase hands to Translations::install.
QTEST_GUILESS_MAIN(TestTranslations)
#include "tst_translations.moc"
