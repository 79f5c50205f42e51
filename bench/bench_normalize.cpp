// Times DataUtils::normalizeTag, which runs for every track and for every
// artist and album hash during clustering.

#include "base/datautils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QStringList>
#include <QTextStream>
#include <QVector>

#include <algorithm>

namespace {

// A hundred thousand names per round, timed over seven rounds so the median is the fourth-best
// rate.
const int nameCount = 100000;
const int rounds = 7;

// The pool mixes plain ASCII, mixed case, accented Latin letters, a decomposed accent (Beyonce
// followed by the combining acute U+0301), Greek, Cyrillic, CJK and Arabic script, slashes,
// apostrophes and the German sharp s, so the timing covers more than the ASCII path.
QStringList words()
{
    return {
        QStringLiteral("love"),    QStringLiteral("night"),         QStringLiteral("Rolling"),
        QStringLiteral("STONES"),  QStringLiteral("Beatles"),       QStringLiteral("river"),
        QStringLiteral("Dream"),   QStringLiteral("electric"),      QStringLiteral("Orchestra"),
        QStringLiteral("Live"),    QStringLiteral("1999"),          QStringLiteral("vol.2"),
        QStringLiteral("Beyoncé"), QStringLiteral("Motörhead"),     QStringLiteral("Sigur Rós"),
        QStringLiteral("Mötley"),  QStringLiteral("café"),          QStringLiteral("Björk"),
        QStringLiteral("Dvořák"),  QStringLiteral("Ñandú"),         QStringLiteral("Ελλάδα"),
        QStringLiteral("Кино"),    QStringLiteral("Группа"),        QStringLiteral("坂本龍一"),
        QStringLiteral("久石譲"),  QStringLiteral("فيروز"),         QStringLiteral("Beyonce\u0301"),
        QStringLiteral("AC/DC"),   QStringLiteral("Guns N' Roses"), QStringLiteral("Don’t"),
        QStringLiteral("Sonata"),  QStringLiteral("Łódź"),          QStringLiteral("Straße"),
    };
}

// Draws 0 to 3: a quarter of words go upper case, a quarter lower case, and half keep the pool's
// casing.
QString mixCase(const QString &word, QRandomGenerator &random)
{
    switch (random.bounded(4)) {
    case 0:
        return word.toUpper();
    case 1:
        return word.toLower();
    default:
        return word;
    }
}

QStringList buildNames()
{
    const QStringList pool = words();
    // The single space appears twice, so it is picked two times in eight; the last entry is a
    // double space.
    const QStringList joiners = {QStringLiteral(" "),
                                 QStringLiteral(" "),
                                 QStringLiteral(" and "),
                                 QStringLiteral(" & "),
                                 QStringLiteral(" - "),
                                 QStringLiteral("/"),
                                 QStringLiteral(", "),
                                 QStringLiteral("  ")};
    // A fixed seed keeps the input identical from run to run.
    QRandomGenerator random(20240601u);
    QStringList names;
    names.reserve(nameCount);
    for (int i = 0; i < nameCount; ++i) {
        QString name;
        // About one name in five gets a leading article, in either casing.
        if (random.bounded(5) == 0)
            name += random.bounded(2) ? QStringLiteral("The ") : QStringLiteral("the ");
        // Names have 1 to 7 words, since bounded(7) yields 0 to 6.
        const int wordCount = 1 + random.bounded(7);
        for (int w = 0; w < wordCount; ++w) {
            if (w > 0)
                name += joiners.at(random.bounded(joiners.size()));
            name += mixCase(pool.at(random.bounded(pool.size())), random);
        }
        // About one name in six gets a remaster suffix with a year from 1960 to 2019, and about
        // one in ten a trailing exclamation mark.
        if (random.bounded(6) == 0)
            name += QStringLiteral(" (Remastered ") + QString::number(1960 + random.bounded(60)) +
                    QLatin1Char(')');
        if (random.bounded(10) == 0)
            name += QLatin1Char('!');
        names.append(name);
    }
    return names;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    const QStringList names = buildNames();
    qint64 characters = 0;
    for (const QString &name : names)
        characters += name.size();
    out << "normalizeTag over " << names.size() << " names (" << characters << " characters), "
        << rounds << " rounds" << Qt::endl;

    // The first call builds the accent table; keep that out of the timings.
    DataUtils::normalizeTag(names.first());

    QVector<double> rates;
    qint64 keyCharacters = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (const QString &name : names)
            keyCharacters += DataUtils::normalizeTag(name).size();
        // A zero reading is raised to one nanosecond so the rate never divides by zero.
        const qint64 nanoseconds = qMax<qint64>(1, timer.nsecsElapsed());
        // Names per second: 100,000 names in 50,000,000 ns gives 100,000 × 1e9 / 5e7 = 2,000,000
        // names/s.
        const double rate = names.size() * 1e9 / double(nanoseconds);
        rates.append(rate);
        out << "  round " << round + 1 << ": " << nanoseconds / 1000000.0 << " ms, "
            << qRound64(rate) << " names/s" << Qt::endl;
    }

    // Sorted ascending, so the highest rate, the best, is last and the median is at index 3 of 7.
    std::sort(rates.begin(), rates.end());
    out << "best:   " << qRound64(rates.last()) << " names/s" << Qt::endl;
    out << "median: " << qRound64(rates.at(rates.size() / 2)) << " names/s" << Qt::endl;
    // Printed so the work cannot be optimised away.
    out << "key characters: " << keyCharacters / rounds << Qt::endl;
    return 0;
}
