#pragma once

#include "ui/pieentry.h"

#include <QPointer>
#include <QVector>
#include <QWidget>

class QVariantAnimation;
class Run;

// The tracks of a run by status: a ring of slices, one per status in status
// order, each spanning value × 360 / total degrees, with the number of tracks
// in the middle and a legend of the statuses present beside it. Changes glide
// from the old shares to the new ones.
class PieChart : public QWidget
{
    Q_OBJECT

public:
    explicit PieChart(QWidget *parent = nullptr);
    ~PieChart() override;

    // Entries are drawn in the order they are added.
    PieEntry *addEntry(quint32 status, const QColor &color, const QString &label);
    PieEntry *entryForStatus(quint32 status) const;
    const QVector<PieEntry *> &getEntries() const { return entries; }

    void setTotal(int total);
    int getTotal() const { return total; }

    // One entry per track status, in the statuses' order.
    void addTrackStatusEntries();
    // Moves the drawing to the run's count of tracks per status (none for
    // null). Counts that
    // change during a transition are shown when it ends.
    void showTrackCounts(Run *run);

    // Every value and the total back to 0, at once.
    void clear();
    // Moves the drawing to the current values and total.
    void updateWithTransition();
    bool isAnimating() const;

    // "Unsure: 12 tracks" for the slice or legend row at pos; empty elsewhere.
    QString toolTipAt(const QPoint &pos) const;
    // The point in the middle of the entry's slice, as drawn now.
    QPoint sliceCenter(const PieEntry *entry) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void transitionFinished();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF pieRect() const;
    QRectF legendRowRect(int row) const;
    QVector<PieEntry *> legendEntries() const;
    qreal targetFraction(const PieEntry *entry) const;
    void setProgress(qreal t);

    QVector<PieEntry *> entries;
    int total = 0;
    // The total shown in the middle, which follows the transition too.
    int shownTotal = 0;
    int startTotal = 0;
    QVariantAnimation *animation = nullptr;
    // The run's counts changed while the chart was moving.
    bool countsOutdated = false;
    QPointer<Run> countedRun;
};
