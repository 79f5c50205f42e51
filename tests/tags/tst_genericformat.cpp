#include "app/core.h"
#include "model/album.h"
#include "model/artist.h"
#include "model/fix.h"
#include "model/tag.h"
#include "model/tagdefinition.h"
#include "model/tags.h"
#include "model/track.h"
#include "support/audiofixtures.h"
#include "tags/coverutils.h"
#include "tags/format.h"
#include "tags/formatfactory.h"
#include "tags/genericformat.h"

#include <QColor>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <algorithm>
#include <memory>

#include <sys/stat.h>

Q_DECLARE_METATYPE(AudioFixtures::Format)

namespace {

using Picture = AudioFixtures::Picture;

const char *const textProperties[] = {Tags::TITLE,
                                      Tags::ARTIST_STRING,
                                      Tags::ARTIST_SORT,
                                      Tags::ALBUM_STRING,
                                      Tags::ALBUM_ARTIST,
                                      Tags::ALBUM_ARTIST_SORT,
                                      Tags::COMPOSER,
                                      Tags::COMPOSER_SORT,
                                      Tags::GENRE,
                                      Tags::LYRICS,
                                      Tags::COMMENT};
const char *const otherProperties[] = {Tags::TRACK_NUMBER,
                                       Tags::TRACK_COUNT,
                                       Tags::DISK_NUMBER,
                                       Tags::DISK_COUNT,
                                       Tags::YEAR,
                                       Tags::COMPILATION};

// Every mapped property, with text outside Latin-1 where a tag could get the
// encoding wrong.
QVariantMap fullTags()
{
    return {
        {QStringLiteral("title"), QStringLiteral("Tïtle ☃")},
        {QStringLiteral("artistString"), QStringLiteral("Ærtist")},
        {QStringLiteral("artistSort"), QStringLiteral("Artist, The")},
        {QStringLiteral("albumString"), QStringLiteral("Albüm 東京")},
        {QStringLiteral("albumArtist"), QStringLiteral("Album Ärtist")},
        {QStringLiteral("albumArtistSort"), QStringLiteral("Album Artist, The")},
        {QStringLiteral("composer"), QStringLiteral("Cömposer")},
        {QStringLiteral("composerSort"), QStringLiteral("Composer, The")},
        {QStringLiteral("genre"), QStringLiteral("Jazz")},
        {QStringLiteral("lyrics"), QStringLiteral("First line\nSecond line – ü")},
        {QStringLiteral("comment"), QStringLiteral("A cömment")},
        {QStringLiteral("trackNumber"), 5},
        {QStringLiteral("trackCount"), 12},
        {QStringLiteral("diskNumber"), 2},
        {QStringLiteral("diskCount"), 3},
        {QStringLiteral("year"), 2001},
        {QStringLiteral("compilation"), true},
        // Not ours: must survive every save.
        {QStringLiteral("COPYRIGHT"), QStringLiteral("© Nobody")},
    };
}

QString rawProperty(const QString &path, const char *key)
{
    TagLib::FileRef ref(QFile::encodeName(path).constData());
    if (ref.isNull())
        return QString();
    const TagLib::PropertyMap map = ref.file()->properties();
    if (!map.contains(key))
        return QString();
    return QString::fromStdWString(map[key].toString().toWString());
}

bool hasPicture(const QVector<Picture> &pictures, const QByteArray &data)
{
    return std::any_of(pictures.begin(), pictures.end(), [&](const Picture &picture) {
        return picture.data == data;
    });
}

QString describe(const QVector<Picture> &pictures)
{
    QStringList result;
    for (const Picture &picture : pictures)
        result << QStringLiteral("type %1, %2 bytes, sha1 %3")
                      .arg(picture.type)
                      .arg(picture.data.size())
                      .arg(QString::fromLatin1(
                          QCryptographicHash::hash(picture.data, QCryptographicHash::Sha1)
                              .toHex()
                              .left(8)));
    return result.join(QStringLiteral("; "));
}

// Compares the whole record at once, so a failure shows every difference.
void compareTags(const Tags *actual, const QVariantMap &expected)
{
    QStringList differences;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QByteArray name = it.key().toLatin1();
        if (actual->metaObject()->indexOfProperty(name.constData()) < 0)
            continue;
        const QVariant value = actual->property(name.constData());
        if (value != it.value())
            differences << QStringLiteral("%1: %2 instead of %3")
                               .arg(it.key(), value.toString(), it.value().toString());
    }
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1Char('\n'))));
}

QVariantMap recordValues(const Tags *tags)
{
    QVariantMap values;
    for (const char *name : textProperties)
        values.insert(QLatin1String(name), tags->property(name));
    for (const char *name : otherProperties)
        values.insert(QLatin1String(name), tags->property(name));
    return values;
}

Artist *makeArtist(const QString &name, const QString &sortName, QObject *parent)
{
    auto *artist = new Artist(parent);
    artist->setName(name);
    artist->setSortName(sortName);
    return artist;
}

} // namespace

class TestGenericFormat : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    Format *format = nullptr;
    QByteArray oldFront;
    QByteArray back;
    QByteArray newFront;

    std::unique_ptr<Tags> load(const QString &path)
    {
        return std::unique_ptr<Tags>(format->load(path));
    }

    void addFormatRows()
    {
        QTest::addColumn<AudioFixtures::Format>("fixture");
        for (const AudioFixtures::Format fixture : AudioFixtures::getFormats())
            QTest::addRow("%s", qPrintable(AudioFixtures::getName(fixture))) << fixture;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        format = FormatFactory::formatForFilename(QStringLiteral("any.mp3"));
        QVERIFY(format);
        oldFront = AudioFixtures::makeImage(160, 160, Qt::red);
        back = AudioFixtures::makeImage(200, 200, Qt::blue, "PNG");
        newFront = AudioFixtures::makeImage(300, 300, Qt::green);
    }

    void cleanup() { Core::instance()->clearCaches(); }

    void readsEveryFamily_data() { addFormatRows(); }

    // Files tagged the way common taggers do read into every property, and
    // the front cover is found among the pictures.
    void readsEveryFamily()
    {
        QFETCH(AudioFixtures::Format, fixture);
        const QString path =
            AudioFixtures::make(fixture,
                                dir.path(),
                                QStringLiteral("read-") + AudioFixtures::getName(fixture),
                                fullTags(),
                                {{3, newFront}, {4, back}});
        QVERIFY(!path.isEmpty());

        const std::unique_ptr<Tags> tags = load(path);
        QVERIFY(tags);
        QCOMPARE(tags->path, path);
        QVERIFY2(tags->length >= AudioFixtures::durationSeconds - 1 &&
                     tags->length <= AudioFixtures::durationSeconds,
                 qPrintable(QString::number(tags->length)));
        if (fixture == AudioFixtures::Mp3NoTag) {
            compareTags(tags.get(), recordValues(std::make_unique<Tags>().get()));
            QVERIFY(CoverUtils::getBytesFromTags(path).isEmpty());
            QVERIFY(tags->getCoverArt().isNull());
            return;
        }
        compareTags(tags.get(), fullTags());
        QCOMPARE(CoverUtils::getBytesFromTags(path), newFront);
        QCOMPARE(tags->getCoverArt().size(), QSize(300, 300));
    }

    void roundTrip_data() { addFormatRows(); }

    // Load, change everything through a fix, save, load again: every property
    // reads back as written, the audio is untouched and so is what the fix
    // had no business with. Then a save that changes nothing changes nothing.
    void roundTrip()
    {
        QFETCH(AudioFixtures::Format, fixture);
        QVariantMap initial = fullTags();
        initial.insert(QStringLiteral("title"), QStringLiteral("Old Title"));
        initial.insert(QStringLiteral("trackCount"), 9);
        const QString path =
            AudioFixtures::make(fixture,
                                dir.path(),
                                QStringLiteral("trip-") + AudioFixtures::getName(fixture),
                                initial,
                                {{3, oldFront}, {4, back}});
        QVERIFY(!path.isEmpty());
        const QByteArray audio = AudioFixtures::getAudioHash(path);
        QVERIFY(!audio.isEmpty());
        const bool tagged = fixture != AudioFixtures::Mp3NoTag;

        Track track;
        track.setTags(format->load(path));
        QVERIFY(track.getTags());

        QObject owner;
        Album album;
        album.setTitle(QStringLiteral("Nëw Album"));
        album.setArtists({makeArtist(QStringLiteral("Nëw Album Artist"),
                                     QStringLiteral("Album Artist, New"),
                                     &owner)},
                         QStringLiteral("Nëw Album Artist"));
        album.setGenres({QStringLiteral("Rock"), QStringLiteral("Pop")});
        album.setYear(1999);
        album.setTrackCount(14);
        album.setDiskCount(4);
        album.setCompilation(true);
        album.setImage(newFront);

        Fix fix(&track);
        fix.setAlbum(&album);
        fix.setArtists(
            {makeArtist(QStringLiteral("Nëw Ärtist"), QStringLiteral("Artist, New"), &owner)});
        fix.setComposer(
            makeArtist(QStringLiteral("Nëw Composer"), QStringLiteral("Composer, New"), &owner));
        fix.title = QStringLiteral("Nëw Title ☃");
        fix.trackNumber = 7;
        fix.diskNumber = 3;
        fix.lyrics = QStringLiteral("Nëw lyrics\nline two");
        // The user's edits win over what the album says, in every family.
        fix.getTag(QLatin1String(Tags::COMPILATION))->setCustomValue(false);
        fix.getTag(QLatin1String(Tags::COMPOSER_SORT))
            ->setCustomValue(QStringLiteral("Composer, Custom"));

        QVERIFY(!format->save(path, &fix));
        QCOMPARE(AudioFixtures::getAudioHash(path), audio);

        const std::unique_ptr<Tags> saved = load(path);
        QVERIFY(saved);
        compareTags(saved.get(),
                    {
                        {QStringLiteral("title"), QStringLiteral("Nëw Title ☃")},
                        {QStringLiteral("artistString"), QStringLiteral("Nëw Ärtist")},
                        {QStringLiteral("artistSort"), QStringLiteral("Artist, New")},
                        {QStringLiteral("albumString"), QStringLiteral("Nëw Album")},
                        {QStringLiteral("albumArtist"), QStringLiteral("Nëw Album Artist")},
                        {QStringLiteral("albumArtistSort"), QStringLiteral("Album Artist, New")},
                        {QStringLiteral("composer"), QStringLiteral("Nëw Composer")},
                        {QStringLiteral("composerSort"), QStringLiteral("Composer, Custom")},
                        {QStringLiteral("genre"), QStringLiteral("Rock; Pop")},
                        {QStringLiteral("lyrics"), QStringLiteral("Nëw lyrics\nline two")},
                        {QStringLiteral("trackNumber"), 7},
                        {QStringLiteral("trackCount"), 14},
                        {QStringLiteral("diskNumber"), 3},
                        {QStringLiteral("diskCount"), 4},
                        {QStringLiteral("year"), 1999},
                        {QStringLiteral("compilation"), false},
                        // Untouched by the fix.
                        {QStringLiteral("comment"),
                         tagged ? initial.value(QStringLiteral("comment")) : QVariant(QString())},
                    });
        QCOMPARE(CoverUtils::getBytesFromTags(path), newFront);
        const QVector<Picture> pictures = AudioFixtures::getPictures(path);
        if (tagged) {
            QCOMPARE(rawProperty(path, "COPYRIGHT"), QStringLiteral("© Nobody"));
            QVERIFY2(hasPicture(pictures, back), qPrintable(describe(pictures)));
        }
        QVERIFY2(!hasPicture(pictures, oldFront), qPrintable(describe(pictures)));

        // Nothing differs from the file now, so nothing may change, though
        // the numbering is written again.
        const QVariantMap before = recordValues(saved.get());
        const QVector<Picture> picturesBefore = AudioFixtures::getPictures(path);
        Track again;
        again.setTags(format->load(path));
        Fix unchanged(&again);
        // A fix proposes disk 1 unless told otherwise; this one has no opinion.
        unchanged.diskNumber = 0;
        for (Tag *tag : unchanged.getTags())
            QVERIFY2(!tag->isModified(), qPrintable(tag->getDefinition()->getName()));
        QVERIFY(!format->save(path, &unchanged));
        QCOMPARE(AudioFixtures::getAudioHash(path), audio);
        const std::unique_ptr<Tags> resaved = load(path);
        QVERIFY(resaved);
        compareTags(resaved.get(), before);
        QCOMPARE(AudioFixtures::getPictures(path).size(), picturesBefore.size());
        QCOMPARE(CoverUtils::getBytesFromTags(path), newFront);
        if (tagged)
            QCOMPARE(rawProperty(path, "COPYRIGHT"), QStringLiteral("© Nobody"));
    }
};

QTEST_GUILESS_MAIN(TestGenericFormat)
#include "tst_genericformat.moc"
