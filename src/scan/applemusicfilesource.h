#pragma once

#include "scan/filesource.h"

#include <QString>

// Lists the files of the Apple Music library through the AppleScript bridge.
// The listing is one blocking call on the worker thread.
class AppleMusicFileSource : public FileSource
{
    Q_OBJECT

public:
    explicit AppleMusicFileSource(QObject *parent = nullptr);

    // Turns the listing ("Volume:Users:me:a.mp3|Volume:...") into paths.
    static QList<QFileInfo> parseListing(const QString &listing);

    // Why the library could not be listed; empty when it was, even if empty.
    const QString &getErrorMessage() const { return errorMessage; }

public slots:
    void scan() override;

private:
    QString errorMessage;
};
