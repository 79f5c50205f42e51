#pragma once

#include "model/trackstatus.h"

#include <QAtomicInteger>
#include <QAtomicPointer>
#include <QByteArray>
#include <QDebug>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

class Artist;
class Fix;
class Folder;
QT_FORWARD_DECLARE_CLASS(QRegularExpression)
class Run;
class Tags;

// One music file of a run: the tags read from it, the fixes proposed for it,
// the selected fix and where it stands.
class Track : public QObject
{
    Q_OBJECT

public:
    explicit Track(QObject *parent = nullptr);
    ~Track() override;

    // The status is written on the worker and fixer threads and read by the
    // interface thread, hence atomic.
    TrackStatus::Code getStatus() const
    {
        return static_cast<TrackStatus::Code>(status.loadAcquire());
    }
    void setStatus(TrackStatus::Code code);

    // What went wrong, as the log and the report record it.
    const QString &getMessage() const { return message; }
    void setMessage(const QString &value) { message = value; }
    // Why the track is left as it is, in the user's words: set beside the
    // message where that names a tool rather than what it means, and by
    // whatever leaves a track unchecked. The message when none was given.
    QString getReason() const { return reason.isEmpty() ? message : reason; }
    void setReason(const QString &value) { reason = value; }

    Tags *getTags() const { return tags; }
    // Takes ownership; a previous record is deleted.
    void setTags(Tags *value);

    // The fixes are added and ordered on the worker thread while the interface
    // may read them: the list is guarded and handed out as a copy.
    QVector<Fix *> getFixes() const;
    void addFix(Fix *fix);
    // Forgets the candidates and leaves the selected fix's album, before the
    // track is looked up again; the fixes stay the track's until it goes, as
    // a view may still show one.
    void clearFixes();
    // Puts the track's own fixes in a new order (best first).
    void setFixOrder(const QVector<Fix *> &ordered);
    Fix *getSelectedFix() const { return selectedFix.loadAcquire(); }
    // Moves the track from the old fix's album to the new one's; the status
    // is left alone.
    void setSelectedFix(Fix *fix);
    // Selects a fix that proposes nothing from outside, in an album named
    // after the file's own album text, or else after its folder below the
    // music folder (the whole folder path for other sources), kept in the
    // run's album table. clearComments is the user's option, as for any
    // other fix. A track ready to fix is unchecked, for the reason given.
    void setEmptyFix(Run *run, bool clearComments, const QString &reason = QString());
    // Between readytofix and alreadyfixed, by whether the selected fix would
    // change anything.
    void updateTrackStatus();
    // The user's check box: readytofix and dontfix swap, as do duplicate and
    // dontremove. An unchecked track keeps the reason, by default that the
    // user unchecked it; a checked one has none.
    void toggleChecked(const QString &reason = QString());

    const QByteArray &getFingerprint() const { return fingerprint; }
    void setFingerprint(const QByteArray &value) { fingerprint = value; }
    int getDuration() const { return duration; }
    void setDuration(int value) { duration = value; }

    Track *getDuplicateOf() const { return duplicateOf; }
    void setDuplicateOf(Track *value) { duplicateOf = value; }
    QVector<Track *> &getDuplicateTracks() { return duplicateTracks; }

    QObject *getEditor() const { return editor; }
    void setEditor(QObject *value);

    Folder *getFolder() const { return folder; }
    void setFolder(Folder *value) { folder = value; }
    // The run the track was added to, which owns it; null before.
    Run *getRun() const { return run; }
    void setRun(Run *value) { run = value; }

    QString getPath() const;

    // Whether the file's own tags can be trusted. A track with invalid tags
    // needs fixing; the same rules also guide grouping and lookups.
    bool missesCoreTags() const;
    bool hasInvalidTags() const;

    static bool isInvalid(const QString &text);
    static bool isInvalidArtist(const QString &text);
    static bool isInvalidAlbum(const QString &text);
    static bool isInvalidTrack(const QString &text);
    static bool isBlacklisted(const QVector<QRegularExpression> &patterns, const QString &text);
    static QRegularExpression buildRE(const QString &pattern);
    // "A", "A & B", "A, B & C".
    static QString artistString(const QVector<Artist *> &artists);

public slots:
    QString toString() const;
    void clearEditor() { editor = nullptr; }

signals:
    void statusChanged(Track *track, int from);

private:
    QAtomicInteger<quint32> status{TrackStatus::Unknown};
    QString message;
    QString reason;
    Tags *tags = nullptr;
    QVector<Fix *> fixes;
    QAtomicPointer<Fix> selectedFix;
    mutable QMutex fixesMutex;
    QByteArray fingerprint;
    int duration = -1;
    Track *duplicateOf = nullptr;
    QVector<Track *> duplicateTracks;
    QObject *editor = nullptr;
    Folder *folder = nullptr;
    Run *run = nullptr;
};

Q_DECLARE_METATYPE(Track *)

// Held by the views: a track goes with its run while a row or an editor still
// shows it. Registered as "TrackPointer".
using TrackPointer = QPointer<Track>;
Q_DECLARE_METATYPE(TrackPointer)

QDebug operator<<(QDebug debug, const Track *track);
