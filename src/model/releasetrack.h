#pragma once

#include <QDebug>
#include <QString>
#include <QVector>

class Artist;

// Where one recording sits on a release. Owned by its release.
class ReleaseTrack
{
public:
    ReleaseTrack() = default;
    ReleaseTrack(const ReleaseTrack &) = delete;
    ReleaseTrack &operator=(const ReleaseTrack &) = delete;

    // The track identifier of the fingerprint answer; informational only.
    const QString &getId() const { return id; }
    void setId(const QString &value) { id = value; }
    int getTrackNumber() const { return trackNumber; }
    void setTrackNumber(int value) { trackNumber = value; }
    int getDiskNumber() const { return diskNumber; }
    void setDiskNumber(int value) { diskNumber = value; }
    const QString &getRecordingId() const { return recordingId; }
    void setRecordingId(const QString &value) { recordingId = value; }
    // Composers of the recorded work, in the order the database lists them.
    const QVector<Artist *> &getComposers() const { return composers; }
    void addComposer(Artist *artist) { composers.append(artist); }

    QString toString() const;

private:
    QString id;
    int trackNumber = 0;
    int diskNumber = 0;
    QString recordingId;
    QVector<Artist *> composers;
};

QDebug operator<<(QDebug debug, const ReleaseTrack *releaseTrack);
