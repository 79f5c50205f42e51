#include "base/coverstore.h"

#include "base/datautils.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

QString CoverStore::folderPath(const QString &key)
{
    return DataUtils::getFilesPath() + key;
}

QString CoverStore::coverPath(const QString &key)
{
    // The name earlier versions gave the file, so covers users already have
    // are still found.
    return folderPath(key) + QLatin1String("/_cover");
}

bool CoverStore::contains(const QString &key)
{
    return QFileInfo::exists(coverPath(key));
}

QByteArray CoverStore::read(const QString &key)
{
    QFile file(coverPath(key));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool CoverStore::write(const QString &key, const QByteArray &bytes)
{
    const QString path = coverPath(key);
    // An empty file would count as a cover that is there but never loads.
    if (bytes.isEmpty()) {
        qWarning() << "No image data for" << path;
        return false;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Written aside and renamed, so the interface never loads half a cover
    // while the worker stores it.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "Error opening file for writing" << path;
        return false;
    }
    file.write(bytes);
    if (!file.commit()) {
        qWarning() << "Error writing file" << path << file.errorString();
        return false;
    }
    return true;
}
