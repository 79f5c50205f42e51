#pragma once

#include <QFileInfo>
#include <QList>
#include <QObject>

// Lists the candidate music files of a run. A source fills its list, then says
// scanFinished(); it reads no tags, so unreadable files are dropped later by
// the tag scanner.
class FileSource : public QObject
{
    Q_OBJECT

public:
    explicit FileSource(QObject *parent = nullptr);

    const QList<QFileInfo> &getFiles() const { return files; }

public slots:
    virtual void scan() = 0;
    virtual void stop() {}

signals:
    void scanFinished();

protected:
    QList<QFileInfo> files;
};
