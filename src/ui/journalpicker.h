#pragma once

#include "tagfile/changejournal.h"

#include <QDialog>
#include <QVector>

class QPushButton;
class QTreeWidget;

// The kept journals of earlier applies, newest first, to choose the one to
// take back: when, which music folder, how many files. Those already taken
// back are listed but cannot be chosen.
class JournalPicker : public QDialog
{
    Q_OBJECT

public:
    explicit JournalPicker(const QVector<ChangeJournal::Info> &journals, QWidget *parent = nullptr);

    // The journal chosen; empty when none is.
    QString chosenJournal() const;

    // For tests.
    QTreeWidget *getList() const { return list; }
    QPushButton *getUndoButton() const { return undoButton; }

private:
    QTreeWidget *list = nullptr;
    QPushButton *undoButton = nullptr;
};
