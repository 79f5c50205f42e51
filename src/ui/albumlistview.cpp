#include "ui/albumlistview.h"

#include "model/album.h"
#include "model/albumlistmodel.h"
#include "ui/albumitemdelegate.h"
#include "ui/painterutils.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

AlbumListView::AlbumListView(QWidget *parent)
    : QListView(parent)
    , model(new AlbumListModel(this))
{
    setObjectName(QStringLiteral("albumGrid"));
    setAccessibleName(tr("Albums"));
    setModel(model);
    setItemDelegate(new AlbumItemDelegate(this));
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    setUniformItemSizes(true);
    setGridSize(QSize(cellWidth, cellHeight));
    setSpacing(0);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
}

QRect AlbumListView::coverRect(const QRect &cell)
{
    const int side = 140;
    return QRect(cell.left() + (cell.width() - side) / 2, cell.top() + 10, side, side);
}

QRect AlbumListView::checkBoxRect(const QRect &cell)
{
    const QRect cover = coverRect(cell);
    return QRect(cover.left(), cover.bottom() + 10, 16, 16);
}

void AlbumListView::toggle(const QModelIndex &index)
{
    if (Album *album = model->albumAt(index.row())) {
        album->toggleChecked();
        model->refresh(album);
        emit changed();
    }
}

void AlbumListView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex index = currentIndex();
    if (index.isValid() && event->key() == Qt::Key_Space) {
        toggle(index);
        return;
    }
    if (index.isValid() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        emit albumActivated(index);
        return;
    }
    QListView::keyPressEvent(event);
}

void AlbumListView::mousePressEvent(QMouseEvent *event)
{
    pressed = event->button() == Qt::LeftButton ? QPersistentModelIndex(indexAt(event->pos()))
                                                : QPersistentModelIndex();
    QListView::mousePressEvent(event);
}

void AlbumListView::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    const QModelIndex index = indexAt(event->pos());
    if (event->button() != Qt::LeftButton || !index.isValid() || index != QModelIndex(pressed))
        return;
    pressed = QPersistentModelIndex();
    const QRect cell = visualRect(index);
    if (checkBoxRect(cell).adjusted(-4, -4, 4, 4).contains(event->pos())) {
        toggle(index);
        return;
    }
    emit albumActivated(index);
}

void AlbumListView::paintEvent(QPaintEvent *event)
{
    if (model->rowCount() == 0) {
        QPainter painter(viewport());
        PainterUtils::centeredMessage(painter,
                                      tr("No Albums"),
                                      viewport()->rect(),
                                      PainterUtils::secondaryTextColor(palette()));
        return;
    }
    QListView::paintEvent(event);
}
