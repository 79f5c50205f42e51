#pragma once

#include <QAtomicInt>
#include <QObject>
#include <QString>

class Run;
class Steps;
class Track;

// Applies the accepted changes of a run: writes every ready fix into its
// file, moves every duplicate out of the library, then asks Apple Music to
// tidy its library as the options say and closes the step. Lives on a thread
// of its own; one is made for each apply. stop() may be called from any
// thread and is seen between tracks, never in the middle of a save; once
// stopped, a fixer stays stopped.
//
// Every save runs in this process and fails for its own file alone, as does
// every move: what goes wrong is told on the track (status and message) and
// in the run's log, never as a failure of the whole apply.
class Fixer : public QObject
{
    Q_OBJECT

public:
    // Applies the run's changes; the steps, when given, record the step as
    // done once every change is in.
    Fixer(Run *run, Steps *steps, QObject *parent = nullptr);

    // The library clean-up script for the options and what was done: empty for
    // none.
    static QString cleanUpScript(bool updateLibrary, bool removeMissing, bool anyFixed);

public slots:
    void start();
    void stop();

signals:
    void progress(int percent);
    void updatingITunes();
    void finished();

private:
    void fixTrack(Track *track);

    Run *run;
    Steps *steps;
    QAtomicInt stopped;
};
