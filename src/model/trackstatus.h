#pragma once

#include <QColor>
#include <QMap>
#include <QString>
#include <QVector>

// Where a track stands in a run. The codes are powers of two so that views can
// filter on several of them at once.
class TrackStatus
{
public:
    enum Code : quint32 {
        Unknown = 1,
        Unsure = 2,
        AlreadyFixed = 4,
        ReadyToFix = 8,
        NeedsFixing = 16,
        CannotFix = 32,
        ErrorFixing = 64,
        Fixed = 128,
        DontFix = 256,
        Mixed = 512,
        Missing = 1024,
        Duplicate = 2048,
        DontRemove = 4096,
        Removed = 8192
    };

    // Not a code of its own: the tracks a run ends with that never got an
    // answer from the lookup, which leaves every answered track ready to fix
    // or unfixable. Their messages say why.
    static constexpr quint32 NotIdentified = Unsure | NeedsFixing;

    TrackStatus(Code code, const QString &key, const QString &label, const QColor &color);

    Code code;
    QString key;
    QString label;
    QColor color;

    static const QMap<Code, TrackStatus *> &map();
    static const TrackStatus *forCode(quint32 code);
    static const TrackStatus *at(int index);
    static int size();

    static void addTrackStatus(QMap<Code, TrackStatus *> &map,
                               Code code,
                               const QString &key,
                               const QString &label,
                               const QColor &color);
    static QMap<Code, TrackStatus *> initMap();
};
