/*
 * Checks that text converted from QString to TagLib::String and back comes out unchanged in every
 * script the rows cover, and that empty values map to a null QString and an empty TagLib string.
 */
#include "tagfile/taglibutils.h"

#include <QTest>

class TestTagLibUtils : public QObject
{
    Q_OBJECT

private slots:
    void textConversions_data()
    {
        QTest::addColumn<QString>("text");

        QTest::addRow("ascii") << "Abbey Road";
        QTest::addRow("accents") << QStringLiteral("Björk – Homogénic");
        // Characters beyond the basic plane take two UTF-16 units each, so this row catches a
        // conversion that handles text unit by unit.
        QTest::addRow("outside the basic plane") << QStringLiteral("🎵 Song 𝄞");
        QTest::addRow("cjk") << QStringLiteral("東京事変");
    }

    void textConversions()
    {
        QFETCH(QString, text);
        QCOMPARE(TagLibUtils::qString(TagLibUtils::tlString(text)), text);
    }

    void emptyTextIsNull()
    {
        QVERIFY(TagLibUtils::qString(TagLib::String()).isNull());
        QVERIFY(TagLibUtils::tlString(QString()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTagLibUtils)
#include "tst_taglibutils.moc"
