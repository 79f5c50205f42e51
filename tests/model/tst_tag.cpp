/*
 * Unit tests for Tag, which compares the value a file holds (the old value passed to its
 * constructor) with the value a Fix proposes for the same named property, and classifies the pair
 * as Removed, Unchanged, Changed or Added. Each test gets a fresh Run, a Track with Tags, and a
 * Fix on that track from init. It writes the proposal into the fix by property name or field, then
 * builds a Tag from a TagDefinition looked up with definition(). Cover tests also attach an album
 * from the run; the album's cover art and the run's covers-proposed flag decide which image is
 * proposed.
 */
#include "model/album.h"
#include "model/coverart.h"
#include "model/fix.h"
#include "model/run.h"
#include "model/tag.h"
#include "model/tagdefinition.h"
#include "model/tags.h"
#include "model/track.h"

#include "support/modelbuilder.h"

#include <QTest>

using namespace ModelBuilder;

class TestTag : public QObject
{
    Q_OBJECT

    Run *run = nullptr;

private:
    Track *track = nullptr;
    Fix *fix = nullptr;

private slots:
    void init()
    {
        run = new Run();
        track = new Track;
        track->setTags(new Tags);
        // Every test writes its proposal into this fix before building a Tag, because the Tag
        // reads the fix whenever it computes its status.
        fix = new Fix(track);
    }

    void cleanup()
    {
        delete track;
        delete run;
        run = nullptr;
    }

    // Old value, proposed value, status: the rules that decide what is written.
    void status_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("oldValue");
        QTest::addColumn<QVariant>("newValue");
        QTest::addColumn<int>("status");
        // Zero or empty proposals count as Removed whatever the old value was, even when the old
        // value is also zero or empty, so a null proposal never comes out Unchanged.
        QTest::addRow("zero over zero is removed")
            << "trackNumber" << QVariant(0) << QVariant(0) << int(Tag::Removed);
        QTest::addRow("zero over a number is removed")
            << "trackNumber" << QVariant(7) << QVariant(0) << int(Tag::Removed);
        // A null old value with a non-null proposal is Added, equal non-null values are Unchanged,
        // and different non-null values are Changed, as diskNumber going from 1 to 2 shows.
        QTest::addRow("number added")
            << "trackNumber" << QVariant(0) << QVariant(7) << int(Tag::Added);
        QTest::addRow("number kept")
            << "trackNumber" << QVariant(7) << QVariant(7) << int(Tag::Unchanged);
        QTest::addRow("number changed")
            << "diskNumber" << QVariant(1) << QVariant(2) << int(Tag::Changed);
        QTest::addRow("empty text is removed")
            << "title" << QVariant("Song") << QVariant("") << int(Tag::Removed);
        QTest::addRow("empty over empty is removed")
            << "lyrics" << QVariant("") << QVariant("") << int(Tag::Removed);
        QTest::addRow("text added")
            << "title" << QVariant("") << QVariant("Song") << int(Tag::Added);
        QTest::addRow("text kept")
            << "title" << QVariant("Song") << QVariant("Song") << int(Tag::Unchanged);
        QTest::addRow("text changed")
            << "title" << QVariant("Song") << QVariant("Song (Live)") << int(Tag::Changed);
    }

    void status()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, oldValue);
        QFETCH(QVariant, newValue);
        QFETCH(int, status);
        // QObject::setProperty returns false for a name that is not a declared property, so this
        // check also catches a misspelt row name.
        QVERIFY(fix->setProperty(name.toLatin1().constData(), newValue));
        Tag tag(definition(name), fix, oldValue);
        // The symbol stays empty until the status has been asked for once, and it follows the
        // status afterwards.
        QCOMPARE(tag.getSymbol(), QString());
        QCOMPARE(int(tag.getStatus()), status);
        // Only Changed and Added count as modifications; Removed and Unchanged do not.
        QCOMPARE(tag.isModified(), status == Tag::Changed || status == Tag::Added);
        // The list is indexed by the status's integer value, so the enum values must stay within 0
        // to 4, in this order, for the lookup to hold.
        const QStringList symbols = {"", "=", "\u2192", "+", "\u2190"};
        QCOMPARE(tag.getSymbol(), symbols.at(status));
    }

    void cover_data()
    {
        QTest::addColumn<int>("oldWidth");
        QTest::addColumn<int>("status");
        // The album proposes a 300-wide cover. An old cover 500 wide gives Unchanged because a
        // narrower picture is not treated as a change, and an old 300-wide cover with another fill
        // gives Changed.
        QTest::addRow("narrower replacement is unchanged") << 500 << int(Tag::Unchanged);
        QTest::addRow("same width, other picture is changed") << 300 << int(Tag::Changed);
        QTest::addRow("no cover yet is added") << 0 << int(Tag::Added);
    }

    void cover()
    {
        QFETCH(int, oldWidth);
        QFETCH(int, status);
        Album *album = run->album(QStringLiteral("cover"));
        album->setTitle(QStringLiteral("Cover Test"));
        album->setCoverArt(CoverArt::fromImage(filledImage(300, 0x3366cc)));
        fix->setAlbum(album);
        // oldWidth 0 means the file holds no picture, so it is passed as an invalid QVariant
        // rather than an empty image, and the cover counts as Added.
        const QVariant old = oldWidth ? QVariant(filledImage(oldWidth, 0xcc3333)) : QVariant();
        Tag tag(definition(QStringLiteral("coverArt")), fix, old);
        QCOMPARE(int(tag.getStatus()), status);
    }

    void noCoverWithoutAlbumArt()
    {
        Album *album = run->album(QStringLiteral("cover"));
        album->setCoverArt(CoverArt::fromImage(filledImage(300, 0x3366cc)));
        fix->setAlbum(album);
        // With covers not proposed, the album's cover is ignored and the tag expects Removed, even
        // though the file holds a 100-wide image.
        run->setCoversProposed(false);
        Tag tag(definition(QStringLiteral("coverArt")), fix, QVariant(filledImage(100, 0)));
        QCOMPARE(tag.getStatus(), Tag::Removed);
    }

    void customValue()
    {
        fix->title = QStringLiteral("Song");
        Tag tag(definition(QStringLiteral("title")), fix, QStringLiteral("Song"));
        QCOMPARE(tag.getStatus(), Tag::Unchanged);

        // An override is a change even when it equals the current value.
        tag.setCustomValue(QStringLiteral("Song"));
        QVERIFY(tag.hasCustomValue());
        QCOMPARE(tag.getStatus(), Tag::Changed);
        QCOMPARE(tag.getValue(), QVariant(QStringLiteral("Song")));

        tag.setCustomValue(QStringLiteral("Other"));
        QCOMPARE(tag.getValue(), QVariant(QStringLiteral("Other")));
        // getValue returns the override, while getPropertyValue still reads the fix's own title.
        QCOMPARE(tag.getPropertyValue(), QVariant(QStringLiteral("Song")));

        // Clearing recomputes from the fix as it is now.
        fix->title = QStringLiteral("Song (Remastered)");
        tag.clearCustomValue();
        QVERIFY(!tag.hasCustomValue());
        // The status is Changed because the old value Song now differs from the fix's Song
        // (Remastered), not because of the cleared override.
        QCOMPARE(tag.getStatus(), Tag::Changed);
        QCOMPARE(tag.getValue(), QVariant(QStringLiteral("Song (Remastered)")));
    }

    void statusIsCached()
    {
        // The old value is an empty string and the fix proposes no lyrics, so the first status is
        // Removed.
        Tag tag(definition(QStringLiteral("lyrics")), fix, QString());
        QCOMPARE(tag.getStatus(), Tag::Removed);
        fix->lyrics = QStringLiteral("La la la");
        // The status computed above is kept even though the fix now proposes lyrics; only
        // resetStatus makes the Tag read the fix again, giving Added.
        QCOMPARE(tag.getStatus(), Tag::Removed);
        tag.resetStatus();
        QCOMPARE(tag.getStatus(), Tag::Added);
    }

    void setPropertyValue()
    {
        Tag tag(definition(QStringLiteral("trackNumber")), fix, 3);
        // The text 9 is converted into the int field trackNumber, while the old value 3 read from
        // the file stays as it was.
        tag.setPropertyValue(QStringLiteral("9"));
        QCOMPARE(fix->trackNumber, 9);
        QCOMPARE(tag.getValue(), QVariant(9));
        QCOMPARE(tag.getOldValue(), QVariant(3));
    }
};

QTEST_GUILESS_MAIN(TestTag)
#include "tst_tag.moc"
