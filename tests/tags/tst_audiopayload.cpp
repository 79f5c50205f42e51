#include "model/fix.h"
#include "model/tag.h"
#include "model/tags.h"
#include "model/track.h"
#include "support/audiofixtures.h"
#include "tags/audiopayload.h"
#include "tags/genericformat.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestAudioPayload : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    GenericFormat format;

    QString make(AudioFixtures::Format fixture, const QString &name)
    {
        return AudioFixtures::make(fixture,
                                   dir.path(),
                                   name,
                                   {{QStringLiteral("title"), QStringLiteral("Old Title")},
                                    {QStringLiteral("artistString"), QStringLiteral("Artist")}});
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void payloadSurvivesATagWrite_data() { AudioFixtures::addFormatRows(); }

    // Every family's audio is found, and a tag write, even one that adds a
    // cover and so moves the audio, leaves the same bytes.
    void payloadSurvivesATagWrite()
    {
        QFETCH(AudioFixtures::Format, fixture);
        const QString path =
            make(fixture, QStringLiteral("payload-") + AudioFixtures::getName(fixture));
        QVERIFY(!path.isEmpty());
        QString error;
        const QByteArray before = AudioPayload::hash(path, &error);
        QVERIFY2(!before.isEmpty(), qPrintable(error));

        Track track;
        track.setTags(format.load(path));
        Fix fix(&track);
        fix.title = QStringLiteral("A much longer title than before, to move the audio");
        fix.getTag(QLatin1String(Tags::COVER_ART))
            ->setCustomValue(AudioFixtures::makeImage(300, 300, Qt::green));
        QVERIFY(!GenericFormat::saveInProcess(path, &fix));
        QCOMPARE(AudioPayload::hash(path, &error), before);
    }

    void payloadOfSomethingElse_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addRow("text") << QByteArray("just some words, no music at all");
        QTest::addRow("MP4 atom running past the end")
            << QByteArray::fromHex("00000018667479704d3441200000000000000000FFFFFF006D646174");
        QTest::addRow("empty") << QByteArray();
    }

    // What cannot be followed is an error, never a hash of something.
    void payloadOfSomethingElse()
    {
        QFETCH(QByteArray, content);
        const QString path = dir.filePath(QStringLiteral("else-%1").arg(QTest::currentDataTag()));
        QVERIFY(writeFile(path, content));
        QString error;
        QVERIFY(AudioPayload::hash(path, &error).isEmpty());
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAudioPayload)
#include "tst_audiopayload.moc"
