#pragma once

#include <QStyledItemDelegate>

// Paints an album cell of the grid: the cover, or a placeholder without one,
// the album's name and artist, and its check box.
class AlbumItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};
