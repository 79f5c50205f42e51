#pragma once

#include "tagfile/changejournal.h"

#include <QAtomicInt>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

// Takes one apply back from its journal (ChangeJournal): newest entry first,
// each save's recorded values are written back through the guarded save and
// each duplicate moved away is moved back where it was. Lives on a thread of
// its own; stop() may be called from any thread and is seen between entries.
//
// Only what the apply left is touched: a file changed since (its identity is
// not the one the save left), gone, or whose old place is taken again is left
// alone and reported with the reason. Each entry taken back is marked in the
// journal as it goes, so taking the same journal back twice changes nothing
// the second time.
class Undo : public QObject
{
    Q_OBJECT

public:
    explicit Undo(const QString &journalId, QObject *parent = nullptr);
    ~Undo() override;

    // The journal's music folder; empty when the journal could not be read.
    QString musicFolder() const { return folder; }
    // Read once the undo has ended.
    int restoredCount() const { return restored; }
    int movedBackCount() const { return movedBack; }
    // Each entry left alone: its path and the reason, in words.
    QVector<QPair<QString, QString>> failures() const { return leftAlone; }

public slots:
    void start();
    void stop();

signals:
    void progress(int percent);
    // Every entry was seen; not said after a stop.
    void finished();

private:
    // Each returns why the entry was left alone, empty when it is taken back
    // or there was nothing to take back.
    QString takeBackSave(const ChangeJournal::Entry &entry);
    QString takeBackMove(const ChangeJournal::Entry &entry);

    QString journalId;
    QString folder;
    int restored = 0;
    int movedBack = 0;
    QVector<QPair<QString, QString>> leftAlone;
    QAtomicInt stopped;
};
