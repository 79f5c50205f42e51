#pragma once

#include "scan/filesource.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

// Walks a folder depth first, one directory per event-loop turn, so that a stop
// or a pause is served between directories even in a huge library.
class DirectoryFileSource : public FileSource
{
    Q_OBJECT

public:
    explicit DirectoryFileSource(QObject *parent = nullptr);

    void setPath(const QString &value) { path = value; }
    const QString &getPath() const { return path; }

    // Files above this size are not music (disk images, video).
    static constexpr qint64 MAX_FILE_SIZE = Q_INT64_C(1073741824);

    // Where duplicates are moved to; never entered, or they would come back as
    // music on the next scan.
    static QString removedTracksFolder();

    // Whether the walk would take a file of this name and size for music:
    // what a whole-folder move of duplicates must check so no music goes
    // with it that the run never read.
    static bool mayBeMusic(const QFileInfo &info);

public slots:
    void scan() override;
    void stop() override;

private slots:
    void popFromStack();

private:
    void processFile(const QFileInfo &info);
    // Records the entries of the folder whose names cannot be decoded, and
    // returns those names as Qt decodes them.
    QSet<QString> noteUndecodableNames(const QString &folder);

    QString path;
    QStringList ignoredPaths;
    QSet<QString> ignoredSuffixes;
    // Also in ignoredSuffixes; a folder with one of these is not entered.
    QSet<QString> partialSuffixes;
    QVector<QString> stack;
    bool stopped = false;
    // Canonical paths of the directories already read: a symbolic link that
    // points back up the tree is read once, not forever.
    QSet<QString> visited;
    QString removedFolder;
};
