#pragma once

#include <QDebug>
#include <QObject>
#include <QString>

// A shared artist record. A run keeps one per name key, so every fix, album
// and release of the run naming the same artist holds the same object and
// sees the sort name once it has been looked up.
class Artist : public QObject
{
    Q_OBJECT

public:
    explicit Artist(QObject *parent = nullptr);

    static QString computeHash(const QString &name);

    QString getHash() const;

    const QString &getId() const { return id; }
    void setId(const QString &value) { id = value; }
    const QString &getName() const { return name; }
    void setName(const QString &value) { name = value; }
    const QString &getSortName() const { return sortName; }
    void setSortName(const QString &value) { sortName = value; }

public slots:
    QString toString() const;

private:
    // Two artists are the same person when their database identifiers are equal.
    QString id;
    QString name;
    QString sortName;
};

QDebug operator<<(QDebug debug, const Artist *artist);
