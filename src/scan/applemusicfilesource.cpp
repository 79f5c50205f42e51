#include "scan/applemusicfilesource.h"

#include "platform/applescriptutils.h"

#include <QDebug>

AppleMusicFileSource::AppleMusicFileSource(QObject *parent)
    : FileSource(parent)
{
}

QList<QFileInfo> AppleMusicFileSource::parseListing(const QString &listing)
{
    QList<QFileInfo> result;
    const QStringList locations = listing.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    result.reserve(locations.size());
    for (const QString &location : locations) {
        // Classic paths: the volume name first, then the folders, joined by
        // colons. The volume is where "/" is mounted.
        const QStringList parts = location.split(QLatin1Char(':'), Qt::SkipEmptyParts);
        if (parts.size() < 2)
            continue;
        QString path;
        for (int i = 1; i < parts.size(); ++i)
            path += QLatin1Char('/') + parts.at(i).trimmed();
        result.append(QFileInfo(path));
    }
    return result;
}

void AppleMusicFileSource::scan()
{
    const QString listing = QString::fromUtf8(
        AppleScriptUtils::runScriptWithName(QStringLiteral("list-tracks"), &errorMessage));
    if (listing.trimmed().isEmpty()) {
        qWarning() << "list-tracks gave empty output";
    } else {
        // A library may hold the same file twice, or once through a link.
        const QList<QFileInfo> listed = parseListing(listing);
        files.reserve(listed.size());
        for (const QFileInfo &info : listed)
            addFile(info);
    }
    emit scanFinished();
}
