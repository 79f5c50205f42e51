#pragma once

#include "model/trackstatus.h"

#include <QAtomicInteger>
#include <QByteArray>
#include <QDebug>
#include <QObject>
#include <QString>
#include <QVector>

class Fix;
class Folder;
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

    const QString &getMessage() const { return message; }
    void setMessage(const QString &value) { message = value; }

    Tags *getTags() const { return tags; }
    // Takes ownership; a previous record is deleted.
    void setTags(Tags *value);

    const QVector<Fix *> &getFixes() const { return fixes; }
    QVector<Fix *> &getFixes() { return fixes; }
    Fix *getSelectedFix() const { return selectedFix; }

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

    QString getPath() const;

public slots:
    QString toString() const;
    void clearEditor() { editor = nullptr; }

signals:
    void statusChanged(Track *track, int from);

private:
    QAtomicInteger<quint32> status{TrackStatus::Unknown};
    QString message;
    Tags *tags = nullptr;
    QVector<Fix *> fixes;
    Fix *selectedFix = nullptr;
    QByteArray fingerprint;
    int duration = -1;
    Track *duplicateOf = nullptr;
    QVector<Track *> duplicateTracks;
    QObject *editor = nullptr;
    Folder *folder = nullptr;
};

Q_DECLARE_METATYPE(Track *)

QDebug operator<<(QDebug debug, const Track *track);
