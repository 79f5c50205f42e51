#pragma once

#include <QColor>
#include <QString>

// One slice of a PieChart: a track status, its colour and label, and how many
// tracks have it.
class PieEntry
{
public:
    PieEntry(quint32 status, const QColor &color, const QString &label);

    quint32 status;
    QColor color;
    QString label;
    int value = 0;
    // The share of the circle drawn when the current transition began.
    qreal startFraction = 0;
    // The share drawn now, between startFraction and the share of value.
    qreal shownFraction = 0;
};
