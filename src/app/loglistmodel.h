#pragma once

#include "base/log.h"

#include <QAbstractListModel>
#include <QVector>

// The run's log as a list, oldest entry first, for the log page of the
// results. Follows the core as entries are added, from whichever thread adds
// them, and starts over when a new run has emptied the log. Each row's data
// is its entry as a LogPointer, which reads as null once the entry is gone.
class LogListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit LogListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    Log *logAt(int row) const;

public slots:
    // Catches up with the core's log.
    void refresh();

private:
    QVector<LogPointer> entries;
};
