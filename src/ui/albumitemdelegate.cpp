#include "ui/albumitemdelegate.h"

#include "model/album.h"
#include "model/albumlistmodel.h"
#include "ui/albumlistview.h"
#include "ui/fontutils.h"
#include "ui/iconutils.h"
#include "ui/painterutils.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

QRect AlbumItemDelegate::nameRect(const QRect &cell)
{
    const QRect box = AlbumListView::checkBoxRect(cell);
    const int left = box.right() + 6;
    return QRect(left,
                 box.top() - 1,
                 AlbumListView::coverRect(cell).right() - left,
                 QFontMetrics(FontUtils::smallBold()).height());
}

QRect AlbumItemDelegate::artistRect(const QRect &cell)
{
    const QRect name = nameRect(cell);
    return QRect(
        name.left(), name.bottom() + 2, name.width(), QFontMetrics(FontUtils::small()).height());
}

QString AlbumItemDelegate::nameOf(const Album &album)
{
    return album.getTitle().isEmpty() ? tr("[Empty Album]") : album.getTitle();
}

QString AlbumItemDelegate::toolTipAt(const QRect &cell, const Album &album, const QPoint &pos)
{
    const QRect name = nameRect(cell);
    if (name.contains(pos) &&
        QFontMetrics(FontUtils::smallBold()).horizontalAdvance(nameOf(album)) > name.width())
        return nameOf(album);
    const QRect artist = artistRect(cell);
    if (artist.contains(pos) &&
        QFontMetrics(FontUtils::small()).horizontalAdvance(album.getArtistString()) >
            artist.width())
        return album.getArtistString();
    return QString();
}

bool AlbumItemDelegate::helpEvent(QHelpEvent *event,
                                  QAbstractItemView *view,
                                  const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    Album *album = index.data(AlbumListModel::ObjectRole).value<AlbumPointer>();
    if (event->type() != QEvent::ToolTip || !album)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = toolTipAt(option.rect, *album, event->pos());
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), text, view->viewport(), option.rect);
    return true;
}

QSize AlbumItemDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(AlbumListView::cellWidth, AlbumListView::cellHeight);
}

void AlbumItemDelegate::paint(QPainter *painter,
                              const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    Album *album = index.data(AlbumListModel::ObjectRole).value<AlbumPointer>();
    if (!album)
        return;
    const QWidget *widget = option.widget;
    const QPalette &palette = option.palette;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);

    const QRect cell = option.rect;
    const QRect cover = AlbumListView::coverRect(cell);
    const qreal ratio = widget ? widget->devicePixelRatioF() : 1.0;
    QPixmap pixmap = PainterUtils::albumCover(*album, cover.size(), ratio);
    if (pixmap.isNull())
        pixmap = IconUtils::pixmap(QStringLiteral("album.png"), ratio);
    if (option.state & QStyle::State_MouseOver) {
        QColor hover = palette.color(QPalette::Highlight);
        hover.setAlpha(40);
        painter->setPen(Qt::NoPen);
        painter->setBrush(hover);
        painter->drawRoundedRect(cover.adjusted(-6, -6, 6, 6), 6, 6);
    }
    if (option.state & QStyle::State_HasFocus)
        PainterUtils::focusFrame(*painter, cover.adjusted(-8, -8, 8, 8), palette);
    if (!pixmap.isNull()) {
        const QSize shown = pixmap.size() / pixmap.devicePixelRatio();
        const QSize fitted = shown.scaled(cover.size(), Qt::KeepAspectRatio);
        const QRect target(cover.left() + (cover.width() - fitted.width()) / 2,
                           cover.bottom() + 1 - fitted.height(),
                           fitted.width(),
                           fitted.height());
        painter->drawPixmap(target, pixmap);
    }

    const QVariant checkState = index.data(Qt::CheckStateRole);
    if (checkState.isValid())
        PainterUtils::checkBox(*painter,
                               AlbumListView::checkBoxRect(cell),
                               checkState.value<Qt::CheckState>(),
                               widget);
    const QRect name = nameRect(cell);
    painter->setFont(FontUtils::smallBold());
    painter->setPen(palette.color(QPalette::Text));
    painter->drawText(
        name,
        Qt::AlignLeft | Qt::AlignVCenter,
        painter->fontMetrics().elidedText(nameOf(*album), Qt::ElideRight, name.width()));
    const QRect artist = artistRect(cell);
    painter->setFont(FontUtils::small());
    painter->setPen(PainterUtils::secondaryTextColor(palette));
    painter->drawText(artist,
                      Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(
                          album->getArtistString(), Qt::ElideRight, artist.width()));
    painter->restore();
}
