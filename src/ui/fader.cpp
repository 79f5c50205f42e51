/*
 * Lays a snapshot over a widget and lowers its opacity from 1 to 0 along an ease-out curve,
 * repainting at each step. Construction only prepares the animation; start raises the overlay,
 * shows it and runs the fade, and the overlay deletes itself when the fade finishes.
 */
#include "ui/fader.h"

#include <QPainter>
#include <QVariantAnimation>

Fader::Fader(QWidget *over, const QPixmap &before, int milliseconds)
    : QWidget(over)
    , before(before)
{
    // Clicks go to the view underneath while the picture fades.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(over->rect());
    animation = new QVariantAnimation(this);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);
    animation->setDuration(milliseconds);
    animation->setEasingCurve(QEasingCurve::OutQuad);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        opacity = value.toReal();
        update();
    });
    connect(animation, &QVariantAnimation::finished, this, &QObject::deleteLater);
}

void Fader::start()
{
    raise();
    show();
    animation->start();
}

void Fader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setOpacity(opacity);
    // The picture is drawn at its own size from the top-left corner and is not stretched to fit
    // the overlay.
    painter.drawPixmap(0, 0, before);
}
