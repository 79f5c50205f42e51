#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// The journal of the save in progress, a small file in the application's
// data folder. A save's checked bytes are recorded in it, and flushed to the
// disk, before the first byte of the user's file is written; so a save that a
// crash or a power cut interrupts while it writes is completed from the
// journal at the next start, and one interrupted earlier never touched the
// file. Saves run one after another.
class SaveJournal
{
public:
    // Completes the save a crash left unfinished and removes the hidden copy
    // it left beside its file. Called at start-up, before any run; a call
    // with nothing to do costs one read. One line per file, saying what was
    // done.
    static QStringList recover();

    // The journal's file.
    static QString path();

    // Notes the hidden copy a save is about to make, so that a crash does not
    // leave it behind; nothing is flushed, the user's file is not touched yet.
    static void begin(const QString &copy);
    // A run of bytes a save writes.
    struct Region
    {
        qint64 offset = 0;
        qint64 length = 0;
    };
    // The blocks of saved that differ from original at the same place,
    // joined into runs, and whatever saved adds at its end: what a save
    // writes into the file. A tag save changes the tag at the start (and an
    // ID3v1 tag at the end) and nothing in between; a tag that grows moves
    // everything after it, and then all of that differs anyway.
    static QVector<Region> regionsBetween(const uchar *original,
                                          qint64 originalSize,
                                          const uchar *saved,
                                          qint64 savedSize);
    // Records that the file of oldSize bytes (original, as they are before
    // the save) becomes newSize bytes long, with the regions of saved (the
    // new file's bytes) written into it, and flushes the record. Empty on
    // success; otherwise why, and the file must be left alone. Recovery tells
    // the old bytes from another program's by what is kept of original.
    static QString commit(const QString &file,
                          const QString &copy,
                          qint64 oldSize,
                          qint64 newSize,
                          const QVector<Region> &regions,
                          const char *saved,
                          const char *original);
    // The recorded bytes were written into the file open as fd: it is
    // flushed with others later, and until then its record is kept.
    static void written(int fd);
    // The save is complete, or was given up before its file was touched.
    static void finish();
    // Flushes the files saved since the last flush and empties the log: for
    // the end of a run, so that a file another program changes afterwards is
    // never written over by a record of its older save.
    static void flush();

    SaveJournal() = delete;
};
