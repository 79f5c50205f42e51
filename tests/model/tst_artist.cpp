/*
 * Tests the run's artist registry. Run::artistNamed folds a name to one key, so spellings that
 * differ in case, spacing, punctuation, an accent or '&' against 'and' all return the same Artist.
 * The latest spelling replaces the stored name, while fields such as the sort name stay. Lookups
 * from four threads at once still give one artist per name. init makes a fresh Run and cleanup
 * deletes it, so artist counts start at zero in every test.
 */
#include "model/artist.h"
#include "model/run.h"

#include <QTest>
#include <QThread>

class TestArtist : public QObject
{
    Q_OBJECT

    Run *run = nullptr;

private slots:
    void init() { run = new Run; }

    void cleanup()
    {
        delete run;
        run = nullptr;
    }

    void latestSpellingWins()
    {
        Artist *first = run->artistNamed(QStringLiteral("The Example Band"));
        first->setSortName(QStringLiteral("Example Band, The"));
        Artist *second = run->artistNamed(QStringLiteral("the example band"));
        QCOMPARE(second, first);
        QCOMPARE(second->getName(), QStringLiteral("the example band"));
        QCOMPARE(second->getSortName(), QStringLiteral("Example Band, The"));
        QCOMPARE(run->artistCount(), 1);
        // The key drops case, spaces and the leading 'The', so both spellings land on
        // 'exampleband', and run->artist finds the entry by that key.
        QCOMPARE(first->getHash(), QStringLiteral("exampleband"));
        QCOMPARE(run->artist(QStringLiteral("exampleband")), first);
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
        // Compares pointers: two names give one Artist exactly when their keys match, and the
        // 'different' row guards against folding everything together.
        QCOMPARE(run->artistNamed(a) == run->artistNamed(b), same);
    }

    // Lookups run on several threads at once; each name still gets one artist.
    void concurrentLookups()
    {
        const int names = 200;
        QVector<QThread *> threads;
        QVector<QVector<Artist *>> seen(4);
        for (int t = 0; t < seen.size(); ++t) {
            // t and names are captured by value so each thread keeps its own slot in seen, which
            // is captured by reference and outlives the threads because every thread is waited on
            // below.
            threads.append(QThread::create([this, &seen, t, names] {
                for (int i = 0; i < names; ++i)
                    seen[t].append(run->artistNamed(QStringLiteral("Artist %1").arg(i)));
            }));
            threads.last()->start();
        }
        for (QThread *thread : threads) {
            QVERIFY(thread->wait(30000));
            delete thread;
        }
        // 200 distinct names must give exactly 200 artists, and every thread must get the same
        // pointer for each name in the same order; two threads creating one name twice would break
        // both checks.
        QCOMPARE(run->artistCount(), names);
        for (int t = 1; t < seen.size(); ++t)
            QCOMPARE(seen.at(t), seen.at(0));
    }
};

QTEST_GUILESS_MAIN(TestArtist)
#include "tst_artist.moc"
