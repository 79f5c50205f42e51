#pragma once

#include <QString>
#include <QVector>

#include <optional>

class Release;
class Run;

// What a release lookup answered, as plain values: every medium with every
// track, down to the composers of the recorded works. The service's parser
// fills it; applyTo() adds it to the run's release.
struct ReleaseListing
{
    // An artist of a composer relation of the recorded work.
    struct Composer
    {
        QString id;
        QString name;
        // Only when the answer gives one after the name.
        std::optional<QString> sortName;
    };

    struct Track
    {
        QString id;
        int position = 0;
        QString recordingId;
        // In the order the answer lists them.
        QVector<Composer> composers;
    };

    struct Medium
    {
        int position = 0;
        QVector<Track> tracks;
    };

    QVector<Medium> mediums;

    // Adds a release track for every track, in order (an entry of the same
    // recording replaces the one before); the composers are the run's artists
    // of their names, given the id when they have none and the sort name.
    void applyTo(Run *run, Release *release) const;
};
