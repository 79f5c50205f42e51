#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// What a fingerprint lookup answered, as plain values: the recordings that
// sound like the track, each with the release groups and releases that hold
// it. The service's parser fills it; FixBuilder makes the run's fixes, albums
// and releases from it. Everything is kept in the answer's order.
struct RecordingMatches
{
    // One name of an artist credit; the join phrase goes between it and the
    // next name (" feat. ", " & ").
    struct ArtistCredit
    {
        QString id;
        QString name;
        QString joinPhrase;
    };

    // The recording's track on a medium.
    struct MediumTrack
    {
        QString id;
        int position = 0;
        QVector<ArtistCredit> artists;
    };

    struct Medium
    {
        int position = 0;
        QString format;
        // The first track the answer lists, if it lists any.
        std::optional<MediumTrack> track;
    };

    struct Release
    {
        QString id;
        int trackCount = 0;
        int mediumCount = 0;
        QString country;
        int year = 0;
        int month = 0;
        int day = 0;
        QVector<Medium> mediums;
    };

    struct ReleaseGroup
    {
        QString id;
        QString title;
        QString type;
        QStringList secondaryTypes;
        QVector<ArtistCredit> artists;
        QVector<Release> releases;
    };

    struct Recording
    {
        // The score of the result the recording was listed under.
        double score = 0;
        QString id;
        QString title;
        QVector<ArtistCredit> artists;
        QVector<ReleaseGroup> releaseGroups;
        // The AcoustID track of the result the recording was listed under.
        QString acoustIdTrack;
    };

    QVector<Recording> recordings;
};
