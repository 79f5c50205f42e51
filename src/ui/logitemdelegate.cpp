/*
 * Paints each log row itself: the style draws the background and selection with text and icon
 * removed, then the level icon, the entry's time and a one-line message are laid out left to right
 * inside side padding. The entry comes from the index's UserRole as a LogPointer. sizeHint gives a
 * width for the icon, the time and about forty average characters.
 */
#include "ui/logitemdelegate.h"

#include "base/log.h"
#include "base/loglevel.h"
#include "ui/iconutils.h"
#include "ui/painterutils.h"

#include <QApplication>
#include <QDateTime>
#include <QPainter>

namespace {

const int iconSide = 16;
const int padding = 6;
const int gap = 8;

} // namespace

LogItemDelegate::LogItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QString LogItemDelegate::iconName(const LogLevel &level)
{
    // Example: a level named "warning" gives "log-warning", which icon() looks up in the theme,
    // then in the resources.
    return QStringLiteral("log-") + level.getName();
}

void LogItemDelegate::paint(QPainter *painter,
                            const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The row's background and selection as the style draws them, without
    // the text, which is laid out below.
    opt.text.clear();
    opt.icon = QIcon();
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const Log *log = index.data(Qt::UserRole).value<LogPointer>().data();
    // With no entry or no level the row keeps only its background.
    if (!log || !log->level)
        return;

    // Save and restore keep the font and pen set here from reaching later painting with the shared
    // painter.
    painter->save();
    const bool selected = opt.state & QStyle::State_Selected;
    const QPalette::ColorGroup group =
        opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    const QColor textColor =
        opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);

    QRect rect = opt.rect.adjusted(padding, 0, -padding, 0);
    // Centres the 16-pixel icon vertically, one pixel below the exact middle.
    const QRect iconRect(rect.left(), rect.center().y() - iconSide / 2 + 1, iconSide, iconSide);
    // The text colour as reference picks the resource variant that reads on this row, including on
    // the highlight.
    IconUtils::icon(iconName(*log->level), textColor)
        .paint(painter, iconRect, Qt::AlignCenter, selected ? QIcon::Selected : QIcon::Normal);
    rect.setLeft(iconRect.right() + 1 + gap);

    const QString time =
        QDateTime::fromSecsSinceEpoch(log->time).toString(QStringLiteral("HH:mm:ss"));
    const QFontMetrics metrics(opt.font);
    painter->setFont(opt.font);
    // On a selected row the time takes the highlighted text colour, since the secondary colour may
    // not read on the highlight.
    QColor timeColor = selected ? textColor : PainterUtils::secondaryTextColor(opt.palette);
    painter->setPen(timeColor);
    const int timeWidth = metrics.horizontalAdvance(time);
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, time);
    rect.setLeft(rect.left() + timeWidth + gap);

    // One line per entry; the whole message is in the tool tip. Cut in the
    // middle, so that how many times it was met stays in sight.
    QString message = log->text();
    // Newlines become spaces, so a multi-line message stays on one line.
    message.replace(QLatin1Char('\n'), QLatin1Char(' '));
    painter->setPen(textColor);
    painter->drawText(rect,
                      Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(message, Qt::ElideMiddle, rect.width()));
    painter->restore();
}

QSize LogItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(index)
    const QFontMetrics metrics(option.font);
    // Example: with an 8-pixel average character the width is 12 + 16 + 8 + time width + 8 + 320;
    // the height is the larger of 16 and the line height, plus 6.
    return QSize(padding * 2 + iconSide + gap +
                     metrics.horizontalAdvance(QStringLiteral("00:00:00")) + gap +
                     metrics.averageCharWidth() * 40,
                 qMax(iconSide, metrics.height()) + padding);
}
