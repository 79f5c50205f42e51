/*
 * A QLabel that keeps the full text aside and displays an elided copy fitted to its current width.
 * Every change that can alter the fit, whether new text, elide mode, a resize, the font or the
 * style, goes through updateElided, which rebuilds both the displayed text and the tool tip.
 * sizeHint asks for the width of the full text, while minimumSizeHint allows only a letter and an
 * ellipsis, so a layout can squeeze the label. When clickable, a left-button release inside the
 * label or Return, Enter or Space emits clicked.
 */
#include "ui/elidinglabel.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>

ElidingLabel::ElidingLabel(QWidget *parent)
    : QLabel(parent)
{
    // Plain text, so markup in a value is drawn literally and measured the way it is drawn.
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

ElidingLabel::ElidingLabel(const QString &text, QWidget *parent)
    : ElidingLabel(parent)
{
    setFullText(text);
}

void ElidingLabel::setFullText(const QString &text)
{
    fullText = text;
    updateElided();
    // The preferred width follows the full text, so the layout has to ask for it again.
    updateGeometry();
}

void ElidingLabel::setElideMode(Qt::TextElideMode mode)
{
    elideMode = mode;
    updateElided();
}

void ElidingLabel::setClickable(bool on)
{
    clickable = on;
    setProperty("clickable", on);
    // What a click does, Return or Space does too.
    setFocusPolicy(on ? Qt::StrongFocus : Qt::NoFocus);
    if (on)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

QSize ElidingLabel::minimumSizeHint() const
{
    // Any width will do: the text gives way.
    const QSize hint = QLabel::minimumSizeHint();
    // Room for one letter and an ellipsis, at the height QLabel would give.
    return QSize(fontMetrics().horizontalAdvance(QStringLiteral("M...")), hint.height());
}

QSize ElidingLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    // The full text's width plus the label's margin and its contents margins on both sides.
    const int width = fontMetrics().horizontalAdvance(fullText) + 2 * margin() + margins.left() +
                      margins.right() + 2;
    return QSize(width, QLabel::sizeHint().height());
}

void ElidingLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    updateElided();
}

void ElidingLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a release inside the label counts: a press dragged out and released elsewhere emits
    // nothing.
    if (clickable && event->button() == Qt::LeftButton && rect().contains(event->pos())) {
        emit clicked();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void ElidingLabel::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (clickable && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        emit clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

void ElidingLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        updateElided();
}

void ElidingLabel::updateElided()
{
    // Lines of a longer text (lyrics) run on in one line.
    QString line = fullText;
    line.replace(QLatin1Char('\n'), QStringLiteral(" / "));
    const QMargins margins = contentsMargins();
    const int available = width() - 2 * margin() - margins.left() - margins.right();
    // The width is clamped at zero, so a label narrower than its margins never passes a negative
    // width.
    const QString shown = fontMetrics().elidedText(line, elideMode, qMax(0, available));
    setText(shown);
    // A tool tip only when the shown text differs from the full text; a multi-line text always
    // differs because its newlines became slashes, even when it fits.
    setToolTip(shown != fullText ? fullText : QString());
}
