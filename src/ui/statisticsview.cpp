/*
 * Shows how many of the run's tracks have each status, as a pie chart above a grid of colour
 * swatches and rich-text labels. The constructor makes one swatch and one label per status, keyed
 * by status code, but places none. updatePie recounts, rewrites the labels and calls relist only
 * when the set of statuses with tracks has changed, so the grid is seldom rebuilt. The run's
 * statusChanged reaches the view only between showEvent and hideEvent, and showing catches up.
 * Swatches are drawn for the current palette and pixel ratio, and drawn again when the palette
 * changes.
 */
#include "ui/statisticsview.h"

#include "model/run.h"
#include "model/trackstatus.h"
#include "ui/painterutils.h"
#include "ui/piechart.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Side in device-independent pixels; the pixmap itself is this times the pixel ratio.
const int swatchSide = 12;
// Statuses per column of the list below the chart.
const int rowsPerColumn = 7;

// At ratio 2 the pixmap is 24 by 24 pixels but lays out as 12 by 12. The half-pixel offset and the
// one-pixel-smaller rect keep the one-pixel pen inside the pixmap.
QPixmap swatch(const QColor &color, const QColor &border, qreal ratio)
{
    QPixmap pixmap(QSize(swatchSide, swatchSide) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // The rounded corners leave these pixels unpainted, so they must start clear.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A status without a colour of its own still shows where it stands.
    painter.setPen(QPen(color.alpha() == 0 ? border : color.darker(130), 1));
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(0.5, 0.5, swatchSide - 1, swatchSide - 1), 3, 3);
    return pixmap;
}

} // namespace

StatisticsView::StatisticsView(Run *run, QWidget *parent)
    : QWidget(parent)
    , run(run)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 30, 30, 30);
    layout->setSpacing(24);
    // This stretch and the one after the list split the spare height 1 to 2, which puts chart and
    // list a third of the way down.
    layout->addStretch(1);

    pieChart = new PieChart(this);
    pieChart->addTrackStatusEntries();
    layout->addWidget(pieChart, 0, Qt::AlignHCenter);

    auto *list = new QWidget(this);
    grid = new QGridLayout(list);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(6);
    // Every status gets its pair of widgets here, once; later they are only shown, hidden and
    // moved.
    for (int i = 0; i < TrackStatus::size(); ++i) {
        const TrackStatus *status = TrackStatus::at(i);
        auto *square = new QLabel(list);
        auto *label = new QLabel(list);
        // Rich text, so the count can be bold.
        label->setTextFormat(Qt::RichText);
        swatches.insert(status->code, square);
        labels.insert(status->code, label);
    }
    // Room between the two columns of statuses.
    grid->setColumnMinimumWidth(2, 32);
    layout->addWidget(list, 0, Qt::AlignHCenter);
    layout->addStretch(2);

    updateSwatches();
    updatePie();
}

void StatisticsView::showEvent(QShowEvent *event)
{
    // UniqueConnection stops repeated show events from connecting the slot twice. run is a
    // QPointer, so a run that has been destroyed is skipped.
    if (run)
        connect(run, &Run::statusChanged, this, &StatisticsView::updatePie, Qt::UniqueConnection);
    // What changed while it was hidden.
    updatePie();
    QWidget::showEvent(event);
}

void StatisticsView::hideEvent(QHideEvent *event)
{
    if (run)
        disconnect(run, &Run::statusChanged, this, &StatisticsView::updatePie);
    QWidget::hideEvent(event);
}

void StatisticsView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange)
        updateSwatches();
    QWidget::changeEvent(event);
}

void StatisticsView::updatePie()
{
    QVector<quint32> nonZero;
    for (int i = 0; i < TrackStatus::size(); ++i) {
        const TrackStatus *status = TrackStatus::at(i);
        // Without a run every count is zero, which empties the list.
        const int count = run ? run->countTracksWithStatus(status->code) : 0;
        QLabel *label = labels.value(status->code);
        // %n picks the plural form from count. The status label is escaped because the text is
        // rich.
        const QString text =
            tr("%1: <b>%n</b> track(s)", nullptr, count).arg(status->label.toHtmlEscaped());
        // An unchanged label is left alone rather than set again on every status change.
        if (label->text() != text)
            label->setText(text);
        if (count > 0)
            nonZero.append(status->code);
    }
    // The empty-grid test forces the first call to lay out even when no status has tracks: listed
    // and nonZero are then both empty, and relist still hides every row.
    if (nonZero != listed || grid->isEmpty())
        relist(nonZero);

    pieChart->showTrackCounts(run);
}

void StatisticsView::relist(const QVector<quint32> &codes)
{
    // Only the statuses some track has are listed, packed column by column.
    listed = codes;
    for (int i = 0; i < TrackStatus::size(); ++i) {
        const quint32 code = TrackStatus::at(i)->code;
        // Every pair leaves the grid first, so a status that no longer counts keeps no cell and
        // placing starts afresh.
        grid->removeWidget(swatches.value(code));
        grid->removeWidget(labels.value(code));
        const bool shown = codes.contains(code);
        swatches.value(code)->setVisible(shown);
        labels.value(code)->setVisible(shown);
    }
    for (int i = 0; i < codes.size(); ++i) {
        // Fills down before across. With seven rows, the ninth status (i = 8) goes to row 1 and
        // grid column 3, and its label to column 4. Each column of statuses takes three grid
        // columns: swatch, label and spacer.
        const int row = i % rowsPerColumn;
        const int column = i / rowsPerColumn * 3;
        grid->addWidget(swatches.value(codes.at(i)), row, column);
        grid->addWidget(labels.value(codes.at(i)), row, column + 1);
    }
}

void StatisticsView::updateSwatches()
{
    // Used as the outline of a swatch whose colour is fully transparent. It comes from the
    // palette, which is why changeEvent redraws on a palette change.
    const QColor border = PainterUtils::secondaryTextColor(palette());
    const qreal ratio = devicePixelRatioF();
    for (int i = 0; i < TrackStatus::size(); ++i) {
        const TrackStatus *status = TrackStatus::at(i);
        swatches.value(status->code)->setPixmap(swatch(status->color, border, ratio));
    }
}
