#pragma once

#include "base/log.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QVector>

class Run;

// The run's log as a list, oldest entry first, for the log page of the
// results. Follows the run as entries are added, from whichever thread adds
// them. Each row's data
// is its entry as a LogPointer, which reads as null once the entry is gone;
// its text says how many times an entry met again was met.
class LogListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit LogListModel(Run *run, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    Log *logAt(int row) const;

public slots:
    // Catches up with the run's log.
    void refresh();
    // The entry's count changed.
    void repeated(Log *log);

private:
    // The view may outlive the run it shows.
    QPointer<Run> run;
    QVector<LogPointer> entries;
};
