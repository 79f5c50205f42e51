#pragma once

#include <QFileInfo>
#include <QList>
#include <QObject>

class Track;

// Turns the files of a step into tracks, one file per event-loop turn, so that
// pause, resume and stop are served between files. Runs on the worker thread.
class TagScanner : public QObject
{
    Q_OBJECT

public:
    explicit TagScanner(QObject *parent = nullptr);

    // Set before start(); taken from the front as they are read.
    void setFiles(const QList<QFileInfo> &value) { files = value; }
    int getTotalFiles() const { return totalFiles; }
    int getTrackCount() const { return trackCount; }
    bool isRunning() const { return running; }

public slots:
    void start();
    void stop();
    void pause();
    void resume();

signals:
    void progress(int percent);
    // The receiver owns the track.
    void trackAdded(Track *track);
    // A file worth a warning in the run's log, and why: one left out before
    // its tags were read, or one listed as a track that cannot be fixed
    // because it does not read as music.
    void skipped(const QString &message);
    void finished(int trackCount);
    void error(const QString &message);

private slots:
    void popFromQueue();

private:
    void scheduleNext();

    QList<QFileInfo> files;
    int totalFiles = 0;
    int trackCount = 0;
    bool running = false;
    bool stopped = false;
    bool paused = false;
    // A resume() must not start a second chain of turns next to the one
    // already scheduled.
    bool turnScheduled = false;
};
