/*
 * Holds one chart entry's status, colour and label, and starts it with no tracks and an empty
 * share.
 */
#include "ui/pieentry.h"

PieEntry::PieEntry(quint32 status, const QColor &color, const QString &label)
    : status(status)
    , color(color)
    , label(label)
{
}
