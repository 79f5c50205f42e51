#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>

#include <memory>

class Fix;
class Track;

// What a save writes, taken out of a fix so that another process can write
// it: each property's value in the file, the value proposed and whether
// writing it is a change, and the cover's bytes as they would be embedded.
class SaveRequest
{
public:
    // Exit codes by which the helper says which of its limits a save reached.
    static constexpr int outOfMemoryExit = 3;
    static constexpr int fileSizeExit = 4;

    struct Property
    {
        QString name;
        QVariant oldValue;
        QVariant value;
        bool modified = false;
    };

    static SaveRequest fromFix(Fix *fix);

    QByteArray encode() const;
    // False when the bytes are no request.
    static bool decode(const QByteArray &bytes, SaveRequest *request);

    // A fix that a save reads exactly as it would have read the original:
    // the same old values, the same changes, the same cover. The track holds
    // the old values and must outlive the fix.
    std::unique_ptr<Fix> makeFix(Track *track) const;

    // The file the save writes into (a copy of the user's file).
    QString path;
    // The most the file may grow by.
    qint64 growthLimit = 0;
    QVector<Property> properties;
    bool coverModified = false;
    QByteArray cover;
};
