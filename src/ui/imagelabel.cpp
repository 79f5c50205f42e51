/*
 * Shows an image fitted into a square at the screen's pixel density and reports left clicks;
 * setCoverArt has the cover decoded at that device size, then shows it through setImage.
 */
#include "ui/imagelabel.h"

#include "model/coverart.h"

#include <QMouseEvent>
#include <QPixmap>

ImageLabel::ImageLabel(int side, QWidget *parent)
    : QLabel(parent)
    , side(side)
{
    // The minimum size keeps the whole square reserved even when the picture is narrower or
    // absent.
    setMinimumSize(side, side);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ImageLabel::setImage(const QImage &value)
{
    image = value;
    if (image.isNull()) {
        setPixmap(QPixmap());
        return;
    }
    // Example: side 100 at ratio 2 fits into 200 by 200 device pixels, drawn in 100 by 100.
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap = QPixmap::fromImage(
        image.scaled(QSize(side, side) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(ratio);
    setPixmap(pixmap);
}

void ImageLabel::setCoverArt(const CoverArt &cover)
{
    setImage(cover.isNull() ? QImage() : cover.toImage(QSize(side, side) * devicePixelRatioF()));
}

void ImageLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Emits only for a release inside the label, so a press dragged out does not count.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}
