#pragma once

#include <QVector>

#include <algorithm>
#include <functional>

// Summaries of the rates a benchmark measured over its rounds.
namespace Rates {

inline double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

inline double best(const QVector<double> &values)
{
    return *std::max_element(values.begin(), values.end());
}

// Runs two measurements round after round, each returning a rate; which goes
// first alternates, so neither always runs on a warmer cache.
inline void alternate(int rounds,
                      const std::function<double(int round)> &first,
                      const std::function<double(int round)> &second,
                      QVector<double> *firstRates,
                      QVector<double> *secondRates)
{
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((round + turn) % 2 == 0)
                firstRates->append(first(round));
            else
                secondRates->append(second(round));
        }
    }
}

} // namespace Rates
