/*
 * Checks the DataUtils text helpers with data tables. normalizeTag builds a compact match key,
 * normalizeString gives a lower-cased string without punctuation that keeps word spacing,
 * normalizeChars folds a fixed set of lower-case accented letters, and simplify swaps one quote
 * character. It also checks the sha1 and md5 hex digests and that the files path sits under the
 * cache location.
 */
#include "base/datautils.h"

#include <QHash>
#include <QStandardPaths>
#include <QtTest>

class TestDataUtils : public QObject
{
    Q_OBJECT

private slots:
    void normalizeTag_data();
    void normalizeTag();
    void normalizeString_data();
    void normalizeString();
    void normalizeChars_data();
    void normalizeChars();
    void accentTableIsExactlyTheListedLetters();
    void simplify_data();
    void simplify();
    void digests_data();
    void digests();
    void filesPathIsUnderTheCacheLocation();
};

// Expected keys are lower-case and drop accents, whether composed or decomposed. A leading article
// is dropped once, and only when white space follows it, and "and" and "&" are removed as words.
// Only letters and digits from any script are kept, including those outside the BMP.
void TestDataUtils::normalizeTag_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");

    QTest::addRow("leading article") << QStringLiteral("The Beatles") << QStringLiteral("beatles");
    QTest::addRow("article needs a space")
        << QStringLiteral("Theatre") << QStringLiteral("theatre");
    QTest::addRow("article alone is kept") << QStringLiteral("The") << QStringLiteral("the");
    QTest::addRow("article removed once") << QStringLiteral("the the") << QStringLiteral("the");
    QTest::addRow("article after odd white space")
        << QStringLiteral(" \tThe\u00a0 Beatles\n") << QStringLiteral("beatles");
    QTest::addRow("composed accent") << QStringLiteral("Beyoncé") << QStringLiteral("beyonce");
    QTest::addRow("umlaut") << QStringLiteral("Motörhead") << QStringLiteral("motorhead");
    QTest::addRow("upper-case accent folds after lower-casing")
        << QStringLiteral("BEYONCÉ") << QStringLiteral("beyonce");
    QTest::addRow("decomposed accent")
        << QStringLiteral("Beyonce\u0301") << QStringLiteral("beyonce");
    QTest::addRow("punctuation") << QStringLiteral("AC/DC") << QStringLiteral("acdc");
    QTest::addRow("spaced and") << QStringLiteral("Rock and Roll") << QStringLiteral("rockroll");
    QTest::addRow("ampersand") << QStringLiteral("Rock & Roll") << QStringLiteral("rockroll");
    QTest::addRow("and inside a word") << QStringLiteral("Andy") << QStringLiteral("andy");
    // Only one of the two "and" words is removed; the other stays and runs into its neighbours,
    // which gives xandy.
    QTest::addRow("and right after a removed and")
        << QStringLiteral("x and and y") << QStringLiteral("xandy");
    QTest::addRow("cyrillic") << QStringLiteral("ДДТ: Группа 2") << QStringLiteral("ддтгруппа2");
    QTest::addRow("cjk") << QStringLiteral("坂本 龍一・1996") << QStringLiteral("坂本龍一1996");
    QTest::addRow("letters beyond the BMP kept, emoji dropped")
        << QStringLiteral("𠮷野家 💛") << QStringLiteral("𠮷野家");
    QTest::addRow("empty") << QString() << QString();
}

void TestDataUtils::normalizeTag()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QCOMPARE(DataUtils::normalizeTag(text), key);
}

// White space runs collapse to one space while a removed dash leaves the two spaces around it, so
// collapsing comes before punctuation removal. A spaced ampersand becomes "and" but a bare one is
// dropped, and decomposed combining marks survive.
void TestDataUtils::normalizeString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalized");

    QTest::addRow("apostrophe") << QStringLiteral("Guns N' Roses")
                                << QStringLiteral("guns n roses");
    QTest::addRow("removal leaves two spaces")
        << QStringLiteral("Hello - World") << QStringLiteral("hello  world");
    QTest::addRow("spaced ampersand")
        << QStringLiteral("Tom & Jerry") << QStringLiteral("tom and jerry");
    QTest::addRow("bare ampersand") << QStringLiteral("Tom&Jerry") << QStringLiteral("tomjerry");
    QTest::addRow("decomposed accent keeps its mark")
        << QStringLiteral("Beyonce\u0301") << QStringLiteral("beyonce\u0301");
    QTest::addRow("composed accent")
        << QStringLiteral("Café del Mar") << QStringLiteral("cafe del mar");
    // Underscores and digits are kept as word characters, while the brackets go.
    QTest::addRow("underscore and digits")
        << QStringLiteral("Track_01 (Live)") << QStringLiteral("track_01 live");
    QTest::addRow("white space collapsed")
        << QStringLiteral("  Abbey \t Road ") << QStringLiteral("abbey road");
    QTest::addRow("cyrillic and cjk") << QStringLiteral("Кино: Группа крови / 坂本龍一")
                                      << QStringLiteral("кино группа крови  坂本龍一");
    QTest::addRow("empty") << QString() << QString();
}

void TestDataUtils::normalizeString()
{
    QFETCH(QString, text);
    QFETCH(QString, normalized);
    QCOMPARE(DataUtils::normalizeString(text), normalized);
}

void TestDataUtils::normalizeChars_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");

    // Only lower-case letters listed in the table fold; upper-case accented letters and unlisted
    // letters come back unchanged.
    QTest::addRow("upper case untouched") << QStringLiteral("ŠKODA") << QStringLiteral("ŠKODA");
    QTest::addRow("s caron not in the table") << QStringLiteral("š") << QStringLiteral("š");
    QTest::addRow("letters outside the table")
        << QStringLiteral("šşžďłøæœß ÁÉÎÕÜ") << QStringLiteral("šşžďłøæœß ÁÉÎÕÜ");
    QTest::addRow("only lower-case accents fold")
        << QStringLiteral("Éléonore Ñuñez") << QStringLiteral("Éleonore Ñunez");
    QTest::addRow("punctuation and decomposed marks untouched")
        << QStringLiteral("e\u0301 & n\u0303!") << QStringLiteral("e\u0301 & n\u0303!");
    QTest::addRow("empty") << QString() << QString();
}

void TestDataUtils::normalizeChars()
{
    QFETCH(QString, text);
    QFETCH(QString, folded);
    QCOMPARE(DataUtils::normalizeChars(text), folded);
}

// Every BMP character is tried so that a letter missing from the table and a
// letter that should not be there (š, ł, ø, upper case...) both show up.
void TestDataUtils::accentTableIsExactlyTheListedLetters()
{
    // Each base letter with the accented forms that must fold to it; the nineteen groups hold 90
    // letters in all.
    const QList<QPair<char16_t, QString>> groups = {
        {u'a', QStringLiteral("\u00e1\u00e0\u00e2\u00e4\u00e3\u00e5\u0101\u0103\u0105")},
        {u'e', QStringLiteral("\u00e9\u00e8\u00ea\u00eb\u0113\u0115\u0117\u0119\u011b")},
        {u'i', QStringLiteral("\u00ed\u00ec\u0131\u00ee\u00ef\u0129\u012b\u012d\u012f")},
        {u'o', QStringLiteral("\u00f3\u00f2\u00f4\u00f6\u00f5\u014d\u014f\u0151\u01a1")},
        {u'u',
         QStringLiteral("\u00fa\u00f9\u00fb\u00fc\u0169\u016b\u016d\u016f\u0171\u0173\u01b0")},
        {u'c', QStringLiteral("\u00e7\u0107\u010d\u0109\u010b")},
        {u'd', QStringLiteral("\u0111")},
        {u'g', QStringLiteral("\u011f\u011d\u0121\u0123\u01f5")},
        {u'h', QStringLiteral("\u0125\u0127")},
        {u'j', QStringLiteral("\u0135")},
        {u'k', QStringLiteral("\u0137\u0138")},
        {u'l', QStringLiteral("\u013a\u013c\u013e\u0140")},
        {u'n', QStringLiteral("\u00f1\u0144\u0146\u0148\u0149\u014b")},
        {u'r', QStringLiteral("\u0155\u0157\u0159")},
        {u's', QStringLiteral("\u015b\u015d\u017f\u0219")},
        {u't', QStringLiteral("\u0163\u0165\u0167\u021b")},
        {u'w', QStringLiteral("\u0175")},
        {u'y', QStringLiteral("\u00fd\u00ff\u0177")},
        {u'z', QStringLiteral("\u017a\u017c")},
    };
    QHash<QChar, QChar> expected;
    for (const auto &group : groups) {
        for (const QChar c : group.second)
            expected.insert(c, QChar(group.first));
    }
    // A letter listed in two groups would collapse into a single hash entry, so checking for 90
    // catches duplicates as well as a miscount.
    QCOMPARE(expected.size(), 90);

    int folded = 0;
    // Code points start at 1 and lone surrogates are skipped; each result must stay one character
    // long and equal its expected base letter, or the character itself if it is not listed.
    for (uint code = 1; code <= 0xffff; ++code) {
        const QChar c{char16_t(code)};
        if (c.isSurrogate())
            continue;
        const QString result = DataUtils::normalizeChars(QString(c));
        QCOMPARE(result.size(), 1);
        if (result.at(0) != c) {
            ++folded;
            // Reports the failing code point in hex so that it can be matched against the table.
            QVERIFY2(expected.contains(c), qPrintable(QString::number(code, 16)));
        }
        QCOMPARE(result.at(0), expected.value(c, c));
    }
    // Exactly 90 characters must change, so the loop proves the whole table is folded and nothing
    // beyond it.
    QCOMPARE(folded, 90);
}

void TestDataUtils::simplify_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("simplified");

    // Only the right single quote becomes an ASCII apostrophe; the left single quote, the double
    // quotes and a doubled space stay as they are.
    QTest::addRow("right single quote")
        << QStringLiteral("Don’t Stop") << QStringLiteral("Don't Stop");
    QTest::addRow("other quotes and spacing kept")
        << QStringLiteral("‘Rock’  “Roll”") << QStringLiteral("‘Rock'  “Roll”");
}

void TestDataUtils::simplify()
{
    QFETCH(QString, text);
    QFETCH(QString, simplified);
    QCOMPARE(DataUtils::simplify(text), simplified);
}

// Digests are lower-case hex strings. The non-ASCII row checks that text is hashed as UTF-8 bytes,
// and a null string is hashed as zero bytes rather than rejected.
void TestDataUtils::digests_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sha1");
    QTest::addColumn<QString>("md5");

    QTest::addRow("ascii") << QStringLiteral("abc")
                           << QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d")
                           << QStringLiteral("900150983cd24fb0d6963f7d28e17f72");
    QTest::addRow("utf-8 bytes") << QStringLiteral("Motörhead")
                                 << QStringLiteral("ac05c7c87e3514e7f36a482c65c419e5fe58c6cb")
                                 << QStringLiteral("0d8f8b8d8c3dec7c40f0119cdb650038");
    QTest::addRow("empty") << QString()
                           << QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709")
                           << QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
}

void TestDataUtils::digests()
{
    QFETCH(QString, text);
    QFETCH(QString, sha1);
    QFETCH(QString, md5);
    QCOMPARE(DataUtils::sha1(text), sha1);
    QCOMPARE(DataUtils::md5(text), md5);
}

// The files path is the cache location plus /files/ with a trailing slash, which CoverStore's
// paths rely on when they append a key directly.
void TestDataUtils::filesPathIsUnderTheCacheLocation()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QVERIFY(!cache.isEmpty());
    QCOMPARE(DataUtils::getCachePath(), cache);
    QCOMPARE(DataUtils::getFilesPath(), cache + QStringLiteral("/files/"));
}

QTEST_GUILESS_MAIN(TestDataUtils)
#include "tst_datautils.moc"
