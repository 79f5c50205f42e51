#pragma once

#include "tagfile/guardedsave.h"
#include "tagfile/tagchanges.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QVector>

#include <memory>

class QJsonObject;

// What one apply changed, kept so that it can be taken back: for each file
// saved, the values its save could change as the file held them before, and
// the file's identity after; for each duplicate moved away, where it went.
// One journal per apply, in the application's data folder; the last ten are
// kept.
//
// A record is written and flushed to the disk before the change it records
// is made, so an apply that is stopped or crashes can be taken back as far
// as it went. Knows no model: the fixer hands it plain values.
class ChangeJournal
{
public:
    // A kept journal, as a list of them shows it.
    struct Info
    {
        // The journal's name, unique and sorting by date.
        QString id;
        QDateTime date;
        QString musicFolder;
        // Files saved and duplicates moved, as far as the apply went.
        int files = 0;
        int moves = 0;
        // Every change in it has been taken back.
        bool undone = false;
    };

    struct Entry
    {
        enum Type { Save, Move };
        Type type = Save;
        // The file saved, or the place a duplicate was moved from.
        QString path;
        // Where a duplicate went.
        QString destination;
        // A folder moved whole.
        bool folder = false;
        // A save: each property the save changes, with oldValue as the file
        // held it before (null for one it did not hold) and value as the save
        // writes it; when the cover changes, isCoverModified() and cover() is
        // the cover as it was before (empty for none).
        TagChanges changes;
        // The change was made (the save done, the duplicate moved); until it
        // is, the entry only says it was about to be.
        bool done = false;
        // A save: the file as the save left it.
        GuardedSave::FileState after;
        // Taken back already.
        bool undone = false;
    };

    // Starts the journal of a new apply over the music folder, and lets go of
    // the oldest beyond the last ten. None, with the reason in error, when it
    // cannot be written.
    static std::unique_ptr<ChangeJournal> create(const QString &musicFolder, QString *error);
    // A kept journal; none when there is no such journal or it cannot be read.
    static std::unique_ptr<ChangeJournal> open(const QString &id);
    // Kept journals, newest first.
    static QVector<Info> list();
    // The folder the journals are kept in.
    static QString folder();

    Info info() const;
    // In the order the apply made them.
    QVector<Entry> entries() const;

    // Each returns false with the reason in error when the record could not
    // be written (and, before a change, flushed); the change must then not be
    // made.
    // Before a save: what it changes, as Entry::changes holds it.
    bool aboutToSave(const QString &path, const TagChanges &changes, QString *error);
    // After the save of the last aboutToSave().
    bool saved(const GuardedSave::FileState &after, QString *error);
    // Before a duplicate (or a folder of them) moves away, and after.
    bool
    aboutToMove(const QString &source, const QString &destination, bool folder, QString *error);
    bool moved(QString *error);
    // An entry (by its index in entries()) has been taken back.
    bool undone(int index, QString *error);

private:
    ChangeJournal() = default;
    QString path() const;
    // Records what is about to change, or that it has.
    bool begin(const char *type, const QJsonObject &record, QString *error);
    bool end(const char *type, QJsonObject record, QString *error);
    // durable: flushed to the disk before it returns. A record that a change
    // was made need not be: lost in a crash, the undo asks the file itself,
    // and the next record's flush takes it along anyway.
    bool append(const char *type, const QJsonObject &record, QString *error, bool durable = true);

    QString id;
    // Entries written so far; -1 until known.
    int count = -1;
    // The entry whose change is being made; -1 for none.
    int pending = -1;
};
