#include "model/artist.h"

#include <QTest>
#include <QThread>

class TestArtist : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Artist::clearCache(); }

    void latestSpellingWins()
    {
        Artist *first = Artist::forName(QStringLiteral("The Example Band"));
        first->setSortName(QStringLiteral("Example Band, The"));
        Artist *second = Artist::forName(QStringLiteral("the example band"));
        QCOMPARE(second, first);
        QCOMPARE(second->getName(), QStringLiteral("the example band"));
        QCOMPARE(second->getSortName(), QStringLiteral("Example Band, The"));
        QCOMPARE(Artist::cacheSize(), 1);
        QCOMPARE(first->getHash(), QStringLiteral("exampleband"));
        QCOMPARE(Artist::forHash(QStringLiteral("exampleband")), first);
        QCOMPARE(first->toString(), QStringLiteral("[@Artist the example band]"));
    }

    void sameKeySameArtist_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("same");
        QTest::addRow("ampersand and and") << "Simon & Garfunkel"
                                           << "Simon and Garfunkel" << true;
        QTest::addRow("accent") << "Beyoncé"
                                << "Beyonce" << true;
        QTest::addRow("punctuation") << "AC/DC"
                                     << "ACDC" << true;
        QTest::addRow("different") << "Blur"
                                   << "Oasis" << false;
    }

    void sameKeySameArtist()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, same);
        QCOMPARE(Artist::forName(a) == Artist::forName(b), same);
    }

    void clearCache()
    {
        QPointer<Artist> artist = Artist::forName(QStringLiteral("Someone"));
        Artist::clearCache();
        QVERIFY(artist.isNull());
        QCOMPARE(Artist::cacheSize(), 0);
        QVERIFY(Artist::forName(QStringLiteral("Someone")));
    }

    // Lookups run on several threads at once; each name still gets one artist.
    void concurrentLookups()
    {
        const int names = 200;
        QVector<QThread *> threads;
        QVector<QVector<Artist *>> seen(4);
        for (int t = 0; t < seen.size(); ++t) {
            threads.append(QThread::create([&seen, t, names] {
                for (int i = 0; i < names; ++i)
                    seen[t].append(Artist::forName(QStringLiteral("Artist %1").arg(i)));
            }));
            threads.last()->start();
        }
        for (QThread *thread : threads) {
            QVERIFY(thread->wait(30000));
            delete thread;
        }
        QCOMPARE(Artist::cacheSize(), names);
        for (int t = 1; t < seen.size(); ++t)
            QCOMPARE(seen.at(t), seen.at(0));
    }
};

QTEST_GUILESS_MAIN(TestArtist)
#include "tst_artist.moc"
