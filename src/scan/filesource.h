#pragma once

#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

// Lists the candidate music files of a run. A source fills its list, then says
// scanFinished(); it reads no tags, so the tag scanner later drops the files
// that are not music and lists those that are but cannot be read.
class FileSource : public QObject
{
    Q_OBJECT

public:
    explicit FileSource(QObject *parent = nullptr);

    const QList<QFileInfo> &getFiles() const { return files; }
    // Entries left out because their names cannot be decoded, each as its
    // folder and its name with the bad bytes escaped.
    const QStringList &getUnreadableNames() const { return unreadableNames; }

public slots:
    virtual void scan() = 0;
    virtual void stop() {}

signals:
    void scanFinished();

protected:
    // Lists a file once however many paths lead to it: through a symbolic
    // link and directly, it would become two tracks, one the "duplicate" of
    // the other, and applying would move the real file away. The path kept is
    // the first one met, unless the file's own path comes later. A path that
    // names no file is always listed; the tag scanner reports it as missing.
    void addFile(const QFileInfo &info);

    QList<QFileInfo> files;
    QStringList unreadableNames;

private:
    // Index in files of each canonical path listed.
    QHash<QString, int> canonicalIndex;
};
