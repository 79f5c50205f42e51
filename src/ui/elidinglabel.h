#pragma once

#include <QLabel>

// One line of text that shortens itself with an ellipsis to the width it is
// given, showing the whole text as its tool tip when it does. Optionally
// clickable (by the mouse, or by Return or Space once focused), as the track
// editor's values are.
class ElidingLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidingLabel(QWidget *parent = nullptr);
    explicit ElidingLabel(const QString &text, QWidget *parent = nullptr);

    void setFullText(const QString &text);
    const QString &getFullText() const { return fullText; }
    void setElideMode(Qt::TextElideMode mode);
    void setClickable(bool on);
    bool isClickable() const { return clickable; }

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateElided();

    QString fullText;
    Qt::TextElideMode elideMode = Qt::ElideRight;
    bool clickable = false;
};
