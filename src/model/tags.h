#pragma once

#include "model/coverart.h"
#include "tagfile/tagnames.h"

#include <QDebug>
#include <QObject>
#include <QString>

#include <memory>

// One value per tag property of a music file. Read from a file this is a
// track's old state; Fix derives from it and computes most album-level values
// instead of storing them, which is why those accessors are virtual.
// Every property is reachable by name, and that name is what the format layer,
// the fix, the editor and the fixer agree on.
class Tags : public QObject
{
    Q_OBJECT
    Q_PROPERTY(CoverArt coverArt READ getCoverArt)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString albumString READ getAlbumString WRITE setAlbumString)
    Q_PROPERTY(QString artistString READ getArtistString WRITE setArtistString)
    Q_PROPERTY(QString artistSort READ getArtistSort WRITE setArtistSort)
    Q_PROPERTY(QString albumArtist READ getAlbumArtist WRITE setAlbumArtist)
    Q_PROPERTY(QString albumArtistSort READ getAlbumArtistSort WRITE setAlbumArtistSort)
    Q_PROPERTY(bool compilation READ isCompilation WRITE setCompilation)
    Q_PROPERTY(QString composer READ getComposer WRITE setComposerField)
    Q_PROPERTY(QString composerSort READ getComposerSort WRITE setComposerSortField)
    Q_PROPERTY(QString genre READ getGenre WRITE setGenre)
    Q_PROPERTY(QString lyrics MEMBER lyrics)
    Q_PROPERTY(int trackNumber MEMBER trackNumber)
    Q_PROPERTY(int trackCount READ getTrackCount WRITE setTrackCount)
    Q_PROPERTY(int diskNumber MEMBER diskNumber)
    Q_PROPERTY(int diskCount READ getDiskCount WRITE setDiskCount)
    Q_PROPERTY(int year READ getYear WRITE setYear)
    Q_PROPERTY(QString comment MEMBER comment)
    Q_PROPERTY(QString recordingMbid READ getRecordingMbid WRITE setRecordingMbid)
    Q_PROPERTY(QString releaseTrackMbid READ getReleaseTrackMbid WRITE setReleaseTrackMbid)
    Q_PROPERTY(QString releaseMbid READ getReleaseMbid WRITE setReleaseMbid)
    Q_PROPERTY(QString releaseGroupMbid READ getReleaseGroupMbid WRITE setReleaseGroupMbid)
    Q_PROPERTY(QString artistMbids READ getArtistMbids WRITE setArtistMbids)
    Q_PROPERTY(QString albumArtistMbids READ getAlbumArtistMbids WRITE setAlbumArtistMbids)
    Q_PROPERTY(QString acoustIdTrackId READ getAcoustIdTrackId WRITE setAcoustIdTrackId)

public:
    explicit Tags(QObject *parent = nullptr);

    // The names the files are written by (TagNames), each a Q_PROPERTY here.
    static constexpr const char *COVER_ART = TagNames::COVER_ART;
    static constexpr const char *TITLE = TagNames::TITLE;
    static constexpr const char *ARTIST_STRING = TagNames::ARTIST_STRING;
    static constexpr const char *ARTIST_SORT = TagNames::ARTIST_SORT;
    static constexpr const char *ALBUM_STRING = TagNames::ALBUM_STRING;
    static constexpr const char *ALBUM_ARTIST = TagNames::ALBUM_ARTIST;
    static constexpr const char *ALBUM_ARTIST_SORT = TagNames::ALBUM_ARTIST_SORT;
    static constexpr const char *COMPOSER = TagNames::COMPOSER;
    static constexpr const char *COMPOSER_SORT = TagNames::COMPOSER_SORT;
    static constexpr const char *GENRE = TagNames::GENRE;
    static constexpr const char *LYRICS = TagNames::LYRICS;
    static constexpr const char *TRACK_NUMBER = TagNames::TRACK_NUMBER;
    static constexpr const char *TRACK_COUNT = TagNames::TRACK_COUNT;
    static constexpr const char *DISK_NUMBER = TagNames::DISK_NUMBER;
    static constexpr const char *DISK_COUNT = TagNames::DISK_COUNT;
    static constexpr const char *YEAR = TagNames::YEAR;
    static constexpr const char *COMPILATION = TagNames::COMPILATION;
    static constexpr const char *COMMENT = TagNames::COMMENT;
    static constexpr const char *RECORDING_ID = TagNames::RECORDING_ID;
    static constexpr const char *RELEASE_TRACK_ID = TagNames::RELEASE_TRACK_ID;
    static constexpr const char *RELEASE_ID = TagNames::RELEASE_ID;
    static constexpr const char *RELEASE_GROUP_ID = TagNames::RELEASE_GROUP_ID;
    static constexpr const char *ARTIST_IDS = TagNames::ARTIST_IDS;
    static constexpr const char *ALBUM_ARTIST_IDS = TagNames::ALBUM_ARTIST_IDS;
    static constexpr const char *ACOUSTID_ID = TagNames::ACOUSTID_ID;

    // The cover embedded in the file at path, described, not decoded, by the
    // tag layer that read the file (the model itself never opens a music
    // file); its bytes are read again only when it is shown or written.
    virtual CoverArt getCoverArt() const;
    void setCoverArt(const CoverArt &value);
    // Returns the embedded cover's bytes as stored, empty when there is none.
    using CoverArtReader = CoverArt::FileReader;
    static void setCoverArtReader(CoverArtReader reader);
    virtual QString getAlbumString() const { return albumString; }
    virtual void setAlbumString(const QString &value) { albumString = value; }
    virtual QString getArtistString() const { return artistString; }
    virtual void setArtistString(const QString &value) { artistString = value; }
    virtual QString getArtistSort() const { return artistSort; }
    virtual void setArtistSort(const QString &value) { artistSort = value; }
    virtual QString getAlbumArtist() const { return albumArtist; }
    virtual void setAlbumArtist(const QString &value) { albumArtist = value; }
    virtual QString getAlbumArtistSort() const { return albumArtistSort; }
    virtual void setAlbumArtistSort(const QString &value) { albumArtistSort = value; }
    virtual bool isCompilation() const { return compilation; }
    virtual void setCompilation(bool value) { compilation = value; }
    virtual QString getComposer() const { return composer; }
    virtual QString getComposerSort() const { return composerSort; }
    virtual QString getGenre() const { return genre; }
    virtual void setGenre(const QString &value) { genre = value; }
    virtual int getTrackCount() const { return trackCount; }
    virtual void setTrackCount(int value) { trackCount = value; }
    virtual int getDiskCount() const { return diskCount; }
    virtual void setDiskCount(int value) { diskCount = value; }
    virtual int getYear() const { return year; }
    virtual void setYear(int value) { year = value; }
    // The identifiers the file names its recording, release and artists
    // by; a fix proposes those of the release it comes from. Empty when
    // unknown; the artists' are joined by "; ".
    virtual QString getRecordingMbid() const { return ids.recording; }
    void setRecordingMbid(const QString &value) { ids.recording = value; }
    virtual QString getReleaseTrackMbid() const { return ids.releaseTrack; }
    void setReleaseTrackMbid(const QString &value) { ids.releaseTrack = value; }
    virtual QString getReleaseMbid() const { return ids.release; }
    void setReleaseMbid(const QString &value) { ids.release = value; }
    virtual QString getReleaseGroupMbid() const { return ids.releaseGroup; }
    void setReleaseGroupMbid(const QString &value) { ids.releaseGroup = value; }
    virtual QString getArtistMbids() const { return ids.artists; }
    void setArtistMbids(const QString &value) { ids.artists = value; }
    virtual QString getAlbumArtistMbids() const { return ids.albumArtists; }
    void setAlbumArtistMbids(const QString &value) { ids.albumArtists = value; }
    virtual QString getAcoustIdTrackId() const { return ids.acoustId; }
    void setAcoustIdTrackId(const QString &value) { ids.acoustId = value; }
    virtual QString toString() const;

    QString path;
    int length = 0;
    QString title;
    QString albumString;
    QString artistString;
    QString artistSort;
    QString albumArtist;
    QString albumArtistSort;
    bool compilation = false;
    QString composer;
    QString composerSort;
    QString genre;
    int trackNumber = 0;
    int trackCount = 0;
    int diskNumber = 1;
    int diskCount = 1;
    int year = 0;
    QString lyrics;
    QString comment;

    // The file as it was when these values were read from it: its size and
    // the time of its last change, in nanoseconds; -1 when not read from a
    // file. A save refuses a file that has changed since.
    qint64 fileSize = -1;
    qint64 fileModified = 0;

private:
    // A track without a cover of its own pays for a pointer only: a described
    // cover is larger than all of the record's numbers together.
    std::unique_ptr<const CoverArt> coverArt;

    struct Identifiers
    {
        QString recording;
        QString releaseTrack;
        QString release;
        QString releaseGroup;
        QString artists;
        QString albumArtists;
        QString acoustId;
    };
    Identifiers ids;

    // Composer and its sort form are stored values written as plain fields.
    void setComposerField(const QString &value) { composer = value; }
    void setComposerSortField(const QString &value) { composerSort = value; }
};

QDebug operator<<(QDebug debug, const Tags &tags);
