#pragma once

#include <QRect>
#include <QStyledItemDelegate>

class Album;

// Paints an album cell of the grid: the cover, or a placeholder without one,
// the album's name and artist, and its check box. A name or artist cut short
// has the whole of it in its tooltip.
class AlbumItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Where a cell's name and artist go.
    static QRect nameRect(const QRect &cell);
    static QRect artistRect(const QRect &cell);
    static QString nameOf(const Album &album);
    // The whole name or artist where it is cut short at pos; empty elsewhere.
    static QString toolTipAt(const QRect &cell, const Album &album, const QPoint &pos);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event,
                   QAbstractItemView *view,
                   const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
};
