#pragma once

#include <QStyledItemDelegate>

class LogLevel;

// One line of the log page: the level's icon, the time of the entry and its
// message. An entry that is gone leaves its line empty.
class LogItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit LogItemDelegate(QObject *parent = nullptr);

    // "log-warning": the icon that stands for the level.
    static QString iconName(const LogLevel &level);

    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
