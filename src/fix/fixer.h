#pragma once

#include <QAtomicInt>
#include <QObject>
#include <QString>

#include <memory>

class ChangeJournal;
class Fix;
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
//
// Each change is recorded in the apply's journal (ChangeJournal) before it is
// made, so that it can be taken back; a change the journal cannot record is
// not made.
class Fixer : public QObject
{
    Q_OBJECT

public:
    // Applies the run's changes; the steps, when given, record the step as
    // done once every change is in.
    Fixer(Run *run, Steps *steps, QObject *parent = nullptr);
    ~Fixer() override;

    // The library clean-up script for the options and what was done: empty for
    // none.
    static QString cleanUpScript(bool updateLibrary, bool removeMissing, bool anyFixed);

    // The journal of the apply, once it has started; empty when it had
    // nothing to do or no journal could be made.
    QString journalId() const;

public slots:
    void start();
    void stop();

signals:
    void progress(int percent);
    void updatingITunes();
    void finished();

private:
    void fixTrack(Track *track);
    // Saves the fix into the file of the track, recorded in the journal.
    void saveTrack(Track *track, Fix *fix);

    Run *run;
    Steps *steps;
    QAtomicInt stopped;
    std::unique_ptr<ChangeJournal> journal;
    // Why there is no journal when there is work: every change is refused.
    QString missingJournal;
    QString journalName;
};
