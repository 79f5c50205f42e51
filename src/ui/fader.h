#pragma once

#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

// Lies over a widget showing a picture of what was there before, and fades that
// picture out, so a change of view dissolves instead of jumping. Deletes
// itself when the fade ends.
class Fader : public QWidget
{
    Q_OBJECT

public:
    Fader(QWidget *over, const QPixmap &before, int milliseconds = 200);

    void start();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap before;
    qreal opacity = 1.0;
    QVariantAnimation *animation = nullptr;
};
