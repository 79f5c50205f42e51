#pragma once

#include <QHash>
#include <QPointer>
#include <QVector>
#include <QWidget>

class PieChart;
class QGridLayout;
class QLabel;
class Run;

// The run's tracks by status, as a chart and as one line per status; follows
// every status change while it is on screen.
class StatisticsView : public QWidget
{
    Q_OBJECT

public:
    explicit StatisticsView(Run *run, QWidget *parent = nullptr);

    // For tests and screenshots.
    PieChart *getPieChart() const { return pieChart; }
    QLabel *labelForStatus(quint32 status) const { return labels.value(status); }

public slots:
    void updatePie();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void updateSwatches();
    void relist(const QVector<quint32> &codes);

    QPointer<Run> run;
    PieChart *pieChart = nullptr;
    QGridLayout *grid = nullptr;
    // The statuses listed, in order: those some track has.
    QVector<quint32> listed;
    QHash<quint32, QLabel *> labels;
    // The colour square beside each label.
    QHash<quint32, QLabel *> swatches;
};
