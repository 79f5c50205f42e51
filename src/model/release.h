#pragma once

#include <QDebug>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>

class Album;
class ReleaseTrack;
class Track;

// One published edition of an album. A run shares its releases by
// identifier, so every album and fix naming the same release sees the same
// object, first with the sparse data of the fingerprint answer and later with
// the full track list of the release lookup.
class Release : public QObject
{
    Q_OBJECT

public:
    explicit Release(QObject *parent = nullptr);
    ~Release() override;

    const QString &getId() const { return id; }
    void setId(const QString &value) { id = value; }
    int getTrackCount() const { return trackCount; }
    void setTrackCount(int value) { trackCount = value; }
    int getMediumCount() const { return mediumCount; }
    void setMediumCount(int value) { mediumCount = value; }
    int getYear() const { return year; }
    void setYear(int value) { year = value; }
    int getMonth() const { return month; }
    void setMonth(int value) { month = value; }
    int getDay() const { return day; }
    void setDay(int value) { day = value; }
    const QString &getFormat() const { return format; }
    void setFormat(const QString &value) { format = value; }
    const QString &getCountry() const { return country; }
    void setCountry(const QString &value) { country = value; }
    // How many times the shared instance was asked for again after it was
    // first registered.
    int getSharedCount() const { return sharedCount; }
    void countSharedUse() { ++sharedCount; }
    Album *getAlbum() const { return album; }
    void setAlbum(Album *value) { album = value; }

    // Takes ownership; replaces the entry of the same recording.
    void addReleaseTrack(ReleaseTrack *releaseTrack);
    bool hasReleaseTrack(const QString &recordingId) const;
    ReleaseTrack *getReleaseTrack(const QString &recordingId) const;
    QList<ReleaseTrack *> getReleaseTracks() const;
    bool matchesTracks(const QVector<Track *> &tracks) const;

    QString getHash() const;
    // The preference order: known and earlier years, then the common
    // formats, then US releases, then fewer discs and fewer tracks.
    bool operator<(const Release &other) const;

public slots:
    QString toString() const;

private:
    QString id;
    int trackCount = 0;
    int mediumCount = 0;
    int year = 0;
    int month = 0;
    int day = 0;
    QString format;
    QString country;
    int sharedCount = 0;
    QHash<QString, ReleaseTrack *> releaseTracks;
    // Every release track ever added, including replaced ones: a replaced
    // entry may still be held by a caller that looked it up earlier.
    QSet<ReleaseTrack *> ownedTracks;
    Album *album = nullptr;
};

QDebug operator<<(QDebug debug, const Release *release);
