#pragma once

#include "tagfile/tagchanges.h"

#include <QByteArray>
#include <QString>

// A save as the helper that runs it receives it: the changes to write and
// where to write them.
class SaveRequest
{
public:
    // Exit codes by which the helper says which of its limits a save reached.
    static constexpr int outOfMemoryExit = 3;
    static constexpr int fileSizeExit = 4;

    QByteArray encode() const;
    // False when the bytes are no request.
    static bool decode(const QByteArray &bytes, SaveRequest *request);

    // The file the save writes into (a copy of the user's file).
    QString path;
    // The most the file may grow by.
    qint64 growthLimit = 0;
    TagChanges changes;
};
