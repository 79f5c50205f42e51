/*
 * Draws a ring chart of track counts per status, with the total in the hole and a legend of the
 * statuses that have tracks, and makes every change glide. New counts arrive through
 * showTrackCounts, or through setTotal and entry values followed by updateWithTransition. That
 * call records each shown share as its start point and runs a 350 ms eased animation. Each
 * animation step calls setProgress, which moves shownFraction and shownTotal toward value/total
 * and repaints. paintEvent, toolTipAt and sliceCenter all walk the entries in order, clockwise
 * from the top, using shownFraction, so they agree on where each slice lies at any moment.
 */
#include "ui/piechart.h"

#include "model/run.h"
#include "model/trackstatus.h"
#include "ui/fontutils.h"
#include "ui/painterutils.h"

#include <QHelpEvent>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVariantAnimation>
#include <QtMath>

namespace {

// Side of the square the pie is laid out in; pieRect insets the ring by 4 pixels, so the drawn
// ring is 172 pixels across.
const int pieSide = 180;
const int legendWidth = 190;
const int legendRowHeight = 22;
const int gap = 28;
// The hole in the middle, as a share of the radius.
const qreal holeRatio = 0.58;

} // namespace

PieChart::PieChart(QWidget *parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setAccessibleName(tr("Tracks by status"));
    animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(350);
    animation->setEasingCurve(QEasingCurve::InOutCubic);
    // The eased value runs from 0 to 1 and becomes the interpolation weight in setProgress.
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        setProgress(value.toReal());
    });
    // Setting 1.0 lands every share exactly on its target. The animation is no longer running
    // here, so deferred counts start a fresh transition at once, and transitionFinished is emitted
    // after that, when isAnimating may already be true again.
    connect(animation, &QVariantAnimation::finished, this, [this] {
        setProgress(1.0);
        if (countsOutdated)
            showTrackCounts(countedRun);
        emit transitionFinished();
    });
}

// Entries follow TrackStatus order, which fixes both the slice order and the legend order.
void PieChart::addTrackStatusEntries()
{
    for (int i = 0; i < TrackStatus::size(); ++i) {
        const TrackStatus *status = TrackStatus::at(i);
        addEntry(status->code, status->color, status->label);
    }
}

// During a transition only the run is remembered; the finished handler calls back with countedRun,
// which, as a QPointer, reads null if the run was deleted meanwhile, so every count becomes 0.
void PieChart::showTrackCounts(Run *run)
{
    countedRun = run;
    if (isAnimating()) {
        countsOutdated = true;
        return;
    }
    countsOutdated = false;
    setTotal(run ? run->countTracksWithStatus(0) : 0);
    // The values are set before the transition starts because setProgress reads them through
    // targetFraction on every step.
    for (PieEntry *entry : qAsConst(entries))
        entry->value = run ? run->countTracksWithStatus(entry->status) : 0;
    updateWithTransition();
}

PieChart::~PieChart()
{
    // The chart owns the entries created in addEntry, so pointers from addEntry or entryForStatus
    // dangle after this.
    qDeleteAll(entries);
}

PieEntry *PieChart::addEntry(quint32 status, const QColor &color, const QString &label)
{
    // Nothing checks for a repeated status; entryForStatus then finds only the first entry.
    auto *entry = new PieEntry(status, color, label);
    entries.append(entry);
    return entry;
}

PieEntry *PieChart::entryForStatus(quint32 status) const
{
    for (PieEntry *entry : entries) {
        if (entry->status == status)
            return entry;
    }
    return nullptr;
}

void PieChart::setTotal(int value)
{
    // A negative total is stored as 0, which makes every target share 0.
    total = std::max(0, value);
}

void PieChart::clear()
{
    // Stopping does not run the finished handler, so no deferred counts are reloaded and
    // transitionFinished is not emitted.
    animation->stop();
    countsOutdated = false;
    total = shownTotal = startTotal = 0;
    for (PieEntry *entry : qAsConst(entries)) {
        entry->value = 0;
        entry->startFraction = entry->shownFraction = 0;
    }
    update();
}

qreal PieChart::targetFraction(const PieEntry *entry) const
{
    // For example, value 5 with total 20 gives 0.25. The shares need not add up to 1; whatever
    // they leave uncovered shows as the faint ring.
    return total > 0 ? qreal(entry->value) / total : 0.0;
}

void PieChart::updateWithTransition()
{
    // Stopping before taking the snapshot makes an interrupted glide continue from where it is: a
    // share halfway from 0.2 to 0.6 restarts from 0.4 rather than jumping.
    animation->stop();
    for (PieEntry *entry : qAsConst(entries))
        entry->startFraction = entry->shownFraction;
    startTotal = shownTotal;
    animation->start();
}

bool PieChart::isAnimating() const
{
    return animation->state() == QAbstractAnimation::Running;
}

void PieChart::setProgress(qreal t)
{
    for (PieEntry *entry : qAsConst(entries))
        entry->shownFraction =
            entry->startFraction + (targetFraction(entry) - entry->startFraction) * t;
    // For example, startTotal 10, total 25 and t 0.5 give 10 + qRound(7.5) = 18.
    shownTotal = startTotal + qRound((total - startTotal) * t);
    update();
}

QSize PieChart::sizeHint() const
{
    // 180 + 28 + 190 gives 398 by 188 pixels.
    return QSize(pieSide + gap + legendWidth, pieSide + 8);
}

QSize PieChart::minimumSizeHint() const
{
    return sizeHint();
}

QRectF PieChart::pieRect() const
{
    // Centres the pie-and-legend block across the width, while the pie alone is centred
    // vertically.
    const qreal left = (width() - sizeHint().width()) / 2.0;
    return QRectF(left + 4, (height() - pieSide) / 2.0, pieSide - 8, pieSide - 8);
}

QVector<PieEntry *> PieChart::legendEntries() const
{
    // The legend uses value, the target, so it changes at once while the slices are still gliding.
    QVector<PieEntry *> shown;
    for (PieEntry *entry : entries) {
        if (entry->value > 0)
            shown.append(entry);
    }
    return shown;
}

QRectF PieChart::legendRowRect(int row) const
{
    const int rows = legendEntries().size();
    const QRectF pie = pieRect();
    // The rows are centred on the pie's middle: three rows span 66 pixels, starting 33 above the
    // centre.
    const qreal top = pie.center().y() - rows * legendRowHeight / 2.0;
    return QRectF(pie.right() + gap, top + row * legendRowHeight, legendWidth, legendRowHeight);
}

QPoint PieChart::sliceCenter(const PieEntry *entry) const
{
    const QRectF pie = pieRect();
    qreal start = 0;
    for (const PieEntry *each : entries) {
        if (each == entry) {
            // Clockwise from the top, as painted.
            const qreal middle = (start + each->shownFraction / 2) * 2 * M_PI;
            // Halfway between the hole's edge and the outer edge: 86 × 1.58 / 2 ≈ 68 pixels.
            const qreal radius = pie.width() / 2 * (1 + holeRatio) / 2;
            return QPointF(pie.center().x() + radius * qSin(middle),
                           pie.center().y() - radius * qCos(middle))
                .toPoint();
        }
        start += each->shownFraction;
    }
    // Returned when the entry is not in this chart.
    return QPoint(-1, -1);
}

QString PieChart::toolTipAt(const QPoint &pos) const
{
    const auto text = [](const PieEntry *entry) {
        return tr("%1: %Ln track(s)", nullptr, int(entry->value)).arg(entry->label);
    };
    const QVector<PieEntry *> legend = legendEntries();
    // Legend rows are tried before the ring.
    for (int row = 0; row < legend.size(); ++row) {
        if (legendRowRect(row).contains(pos))
            return text(legend.at(row));
    }
    const QRectF pie = pieRect();
    const QPointF offset = QPointF(pos) - pie.center();
    const qreal distance = std::hypot(offset.x(), offset.y());
    const qreal radius = pie.width() / 2;
    if (distance > radius || distance < radius * holeRatio)
        return QString();
    // Clockwise from the top, as a share of the full turn.
    qreal angle = std::atan2(offset.x(), -offset.y()) / (2 * M_PI);
    if (angle < 0)
        angle += 1;
    qreal start = 0;
    for (const PieEntry *entry : entries) {
        // Empty slices are skipped so that a point on a boundary is not given to an invisible
        // entry; angles past the sum of all shares return empty.
        if (entry->shownFraction > 0 && angle >= start && angle < start + entry->shownFraction)
            return text(entry);
        start += entry->shownFraction;
    }
    return QString();
}

bool PieChart::event(QEvent *event)
{
    // Both branches return true, so QWidget's own tooltip handling never runs; an empty text
    // closes any open tip.
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, this);
        }
        return true;
    }
    return QWidget::event(event);
}

void PieChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pie = pieRect();
    const QColor text = palette().color(QPalette::WindowText);
    QColor faint = text;
    faint.setAlphaF(0.12);

    // The ring, with the hole cut out so the window shows through.
    QPainterPath hole;
    hole.addEllipse(pie.center(), pie.width() / 2 * holeRatio, pie.height() / 2 * holeRatio);
    QPainterPath ring;
    ring.addEllipse(pie);
    // The hole is kept as a path and subtracted from each slice too, so the middle is never
    // painted.
    ring = ring.subtracted(hole);
    painter.setPen(Qt::NoPen);
    painter.setBrush(faint);
    painter.drawPath(ring);

    qreal start = 0;
    for (const PieEntry *entry : qAsConst(entries)) {
        // A slice with nothing to show is skipped before arcTo is given a zero sweep.
        if (entry->shownFraction <= 0)
            continue;
        QPainterPath slice;
        slice.moveTo(pie.center());
        // Qt counts degrees counter-clockwise from three o'clock.
        slice.arcTo(pie, 90 - start * 360, -entry->shownFraction * 360);
        slice.closeSubpath();
        painter.setBrush(entry->color);
        painter.drawPath(slice.subtracted(hole));
        start += entry->shownFraction;
    }

    // The number of tracks in the middle.
    const QRectF middle(pie.center().x() - pie.width() / 2 * holeRatio,
                        pie.center().y() - pie.height() / 2 * holeRatio,
                        pie.width() * holeRatio,
                        pie.height() * holeRatio);
    painter.setPen(text);
    painter.setFont(FontUtils::light(22));
    // The number takes the top 60% of the hole, aligned to its bottom, and the unit takes the
    // rest, aligned to its top, so the two meet at the 60% line.
    const QRectF numberRect(middle.left(), middle.top(), middle.width(), middle.height() * 0.6);
    painter.drawText(
        numberRect, Qt::AlignHCenter | Qt::AlignBottom, QLocale().toString(shownTotal));
    QColor dim = text;
    dim.setAlphaF(0.6);
    painter.setPen(dim);
    painter.setFont(FontUtils::small());
    const QRectF unitRect = middle.adjusted(0, middle.height() * 0.6, 0, 0);
    painter.drawText(unitRect,
                     Qt::AlignHCenter | Qt::AlignTop,
                     tr("track(s)", "under the total", int(shownTotal)));

    // The legend, one row per status that has tracks.
    const QVector<PieEntry *> legend = legendEntries();
    // With no row, legendRowRect(0) is a single row starting at the pie's centre height; it is
    // widened by 40 pixels above and below to hold the message.
    if (legend.isEmpty()) {
        PainterUtils::centeredMessage(
            painter, tr("No Tracks"), legendRowRect(0).adjusted(0, -40, 0, 40).toRect(), dim);
        return;
    }
    const QFontMetrics metrics(FontUtils::small());
    for (int row = 0; row < legend.size(); ++row) {
        const PieEntry *entry = legend.at(row);
        const QRectF rect = legendRowRect(row);
        const QRectF swatch(rect.left(), rect.center().y() - 6, 12, 12);
        PainterUtils::roundedBox(painter, swatch, entry->color, 3);
        painter.setFont(FontUtils::small());
        painter.setPen(text);
        // Leaves 20 pixels for the swatch and 60 at the right for the count, and the label is
        // elided to the space in between.
        const QRectF labelRect = rect.adjusted(20, 0, -60, 0);
        painter.drawText(labelRect,
                         Qt::AlignVCenter | Qt::AlignLeft,
                         metrics.elidedText(entry->label, Qt::ElideRight, labelRect.width()));
        painter.setPen(dim);
        painter.drawText(rect.adjusted(0, 0, -4, 0),
                         Qt::AlignVCenter | Qt::AlignRight,
                         QLocale().toString(entry->value));
    }
}
