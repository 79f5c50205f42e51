#pragma once

#include <QStyledItemDelegate>

class TrackListView;

// Paints the rows of a track list: album headers with their cover and names,
// tracks with their check box, status, number, title, artist and a badge for
// each main tag the fix changes.
class TrackItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit TrackItemDelegate(TrackListView *view);

    static int trackRowHeight(const QFontMetrics &metrics);
    static int albumRowHeight(const QFontMetrics &metrics);
    // What the line under a track's names adds to its row.
    static int noteHeight(const QFontMetrics &metrics);

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    void paintAlbum(QPainter *painter,
                    const QStyleOptionViewItem &option,
                    const QModelIndex &index) const;
    void paintTrack(QPainter *painter,
                    const QStyleOptionViewItem &option,
                    const QModelIndex &index) const;

    TrackListView *view;
};
