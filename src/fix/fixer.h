#pragma once

#include <QAtomicInt>
#include <QObject>
#include <QString>

class Track;

// Applies the accepted changes of a run: writes every ready fix into its
// file, moves every duplicate out of the library, then asks Apple Music to
// tidy its library as the options say and closes the step. Lives on a thread
// of its own; stop() is seen between tracks, never in the middle of a save.
class Fixer : public QObject
{
    Q_OBJECT

public:
    explicit Fixer(QObject *parent = nullptr);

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
    void error(const QString &message);

private:
    void fixTrack(Track *track);

    QAtomicInt stopped;
};
