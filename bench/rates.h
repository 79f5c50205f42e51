#pragma once

#include <QVector>

#include <algorithm>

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

} // namespace Rates
