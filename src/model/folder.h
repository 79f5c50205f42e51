#pragma once

#include <QDebug>
#include <QMap>
#include <QString>
#include <QVector>

class Track;

// A node of the tree of directories holding the scanned files, rooted at the
// music folder. A node owns its children.
class Folder
{
public:
    Folder(Folder *parent, const QString &name);
    ~Folder();

    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;

    Folder *getParent() const { return parent; }
    const QString &getName() const { return name; }
    const QMap<QString, Folder *> &getChildren() const { return children; }
    QVector<Track *> &getTracks() { return tracks; }
    const QVector<Track *> &getTracks() const { return tracks; }

    Folder *getChild(const QString &name) const;
    Folder *maybeAddChild(const QString &name);
    QString getPath() const;
    QString getAbsolutePath() const;
    // The music folder the tree stands for, kept by its root: absolute and
    // clean, without a trailing slash.
    QString getLocation() const;
    void setLocation(const QString &location);
    bool isEmpty() const;

private:
    Folder *parent = nullptr;
    QMap<QString, Folder *> children;
    QString name;
    QVector<Track *> tracks;
    QString location;
};

QDebug operator<<(QDebug debug, const Folder *folder);
