#include "app/loglistmodel.h"

#include "model/run.h"

LogListModel::LogListModel(Run *run, QObject *parent)
    : QAbstractListModel(parent)
    , run(run)
{
    // Entries are added on the worker's and the fixer's threads: the model
    // hears of them in its own thread, and a burst is taken in one go.
    if (run)
        if (run) {
            connect(run, &Run::logAdded, this, &LogListModel::refresh, Qt::QueuedConnection);
            connect(run, &Run::logRepeated, this, &LogListModel::repeated, Qt::QueuedConnection);
        }
    refresh();
}

int LogListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : entries.size();
}

QVariant LogListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const LogPointer &entry = entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return entry ? entry->text() : QString();
    case Qt::UserRole:
        return QVariant::fromValue(entry);
    default:
        return QVariant();
    }
}

Log *LogListModel::logAt(int row) const
{
    return entries.value(row);
}

void LogListModel::refresh()
{
    const QVector<LogPointer> logs = run ? run->getLogPointers() : QVector<LogPointer>();
    // The log only grows during a run and goes as a whole with it: the rows
    // already shown still lead the run's list unless the last of them is
    // gone.
    const int shown = entries.size();
    const bool grown = shown == 0 || (shown <= logs.size() && entries.last() &&
                                      logs.at(shown - 1) == entries.last());
    if (!grown) {
        beginResetModel();
        entries = logs;
        endResetModel();
        return;
    }
    if (logs.size() == shown)
        return;
    beginInsertRows(QModelIndex(), shown, logs.size() - 1);
    entries += logs.mid(shown);
    endInsertRows();
}

void LogListModel::repeated(Log *log)
{
    // Queued: the entry may have gone with its run, and its row is only
    // looked for among the rows shown.
    for (int row = 0; row < entries.size(); ++row) {
        if (entries.at(row) && entries.at(row).data() == log) {
            const QModelIndex changed = index(row);
            emit dataChanged(changed, changed);
            return;
        }
    }
}
