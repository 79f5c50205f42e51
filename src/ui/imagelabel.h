#pragma once

#include <QImage>
#include <QLabel>

class CoverArt;

// A picture fitted into a square of a given side, keeping its aspect ratio,
// at the screen's pixel density; a cover is decoded straight at that size.
class ImageLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ImageLabel(int side = 100, QWidget *parent = nullptr);

    void setImage(const QImage &image);
    void setCoverArt(const CoverArt &cover);
    const QImage &getImage() const { return image; }
    int getSide() const { return side; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int side = 100;
    QImage image;
};
