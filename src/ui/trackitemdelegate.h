#pragma once

#include <QColor>
#include <QRect>
#include <QString>
#include <QStyledItemDelegate>
#include <QVector>

class TrackListView;

// Paints the rows of a track list: album headers with their cover and names,
// tracks with their check box, status, number, title, artist and a badge for
// each main tag the fix changes. Where a text is cut short, its tooltip has
// the whole of it.
class TrackItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    struct Badge
    {
        QString text;
        QColor color;
        QRect rect;
    };

    // Where the parts of a track row go, from the row's width. The title and
    // the artist take the room they need; the badges give way first, the
    // ones that do not fit counted in one "+3" badge at the end, and only
    // then are the texts cut short.
    struct TrackRow
    {
        QRect box;
        QRect status;
        QRect number;
        QRect title;
        QRect artist;
        // What the texts say whole, and as they fit their rects.
        QString fullTitle;
        QString fullArtist;
        QString shownTitle;
        QString shownArtist;
        // Left to right; the last is the "+3" one when some are hidden.
        QVector<Badge> badges;
        QStringList hiddenBadges;
    };

    // Where the parts of an album header go. The name gives way to the year.
    struct AlbumRow
    {
        QRect box;
        QRect cover;
        QRect name;
        QRect year;
        QRect artist;
        QString fullName;
        QString shownName;
        QString yearText;
        QString fullArtist;
        QString shownArtist;
    };

    explicit TrackItemDelegate(TrackListView *view);

    // The fill of a badge under its white text: a tag the fix adds, one it
    // changes, or the badge that counts those left out for lack of room.
    enum class BadgeKind { Added, Changed, More };
    static QColor badgeColor(BadgeKind kind, const QPalette &palette);

    static int trackRowHeight(const QFontMetrics &metrics);
    static int albumRowHeight(const QFontMetrics &metrics);
    // What the line under a track's names adds to its row.
    static int noteHeight(const QFontMetrics &metrics);

    TrackRow trackRow(const QRect &rowRect, const QFont &font, const QModelIndex &index) const;
    AlbumRow albumRow(const QRect &rowRect, const QFont &font, const QModelIndex &index) const;
    // The tooltip at a point of a row: the whole of a text cut short there,
    // or the tags behind a "+3" badge; empty elsewhere.
    QString toolTipAt(const QRect &rowRect,
                      const QFont &font,
                      const QModelIndex &index,
                      const QPoint &pos) const;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event,
                   QAbstractItemView *itemView,
                   const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    void paintAlbum(QPainter *painter,
                    const QStyleOptionViewItem &option,
                    const QModelIndex &index) const;
    void paintTrack(QPainter *painter,
                    const QStyleOptionViewItem &option,
                    const QModelIndex &index) const;

    TrackListView *view;
};
