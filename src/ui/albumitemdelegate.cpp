#include "ui/albumitemdelegate.h"

#include "model/album.h"
#include "model/albumlistmodel.h"
#include "ui/albumlistview.h"
#include "ui/fontutils.h"
#include "ui/iconutils.h"
#include "ui/painterutils.h"

#include <QPainter>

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

    const QRect box = AlbumListView::checkBoxRect(cell);
    PainterUtils::checkBox(*painter, box, album->isChecked(), widget);
    const int textLeft = box.right() + 6;
    const int textWidth = cover.right() - textLeft;
    painter->setFont(FontUtils::smallBold());
    painter->setPen(palette.color(QPalette::Text));
    const QFontMetrics bold = painter->fontMetrics();
    painter->drawText(
        QRect(textLeft, box.top() - 1, textWidth, bold.height()),
        Qt::AlignLeft | Qt::AlignVCenter,
        bold.elidedText(album->getTitle().isEmpty() ? tr("[Empty Album]") : album->getTitle(),
                        Qt::ElideRight,
                        textWidth));
    painter->setFont(FontUtils::small());
    painter->setPen(PainterUtils::secondaryTextColor(palette));
    const QFontMetrics small = painter->fontMetrics();
    painter->drawText(QRect(textLeft, box.top() - 1 + bold.height() + 1, textWidth, small.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      small.elidedText(album->getArtistString(), Qt::ElideRight, textWidth));
    painter->restore();
}
