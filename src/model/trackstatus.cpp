#include "model/trackstatus.h"

#include <QCoreApplication>

TrackStatus::TrackStatus(Code code, const QString &key, const QString &label, const QColor &color)
    : code(code)
    , key(key)
    , label(label)
    , color(color)
{
}

void TrackStatus::addTrackStatus(QMap<Code, TrackStatus *> &map,
                                 Code code,
                                 const QString &key,
                                 const QString &label,
                                 const QColor &color)
{
    delete map.value(code);
    map.insert(code, new TrackStatus(code, key, label, color));
}

QMap<TrackStatus::Code, TrackStatus *> TrackStatus::initMap()
{
    QMap<Code, TrackStatus *> m;
    auto tr = [](const char *text) {
        return QCoreApplication::translate("QObject", text);
    };
    // One colour per status, for icons, swatches and the ring's slices: all of
    // about the same lightness, which stands out at 3:1 or more on a light
    // base and on a dark one alike, so no palette needs its own set.
    addTrackStatus(m, Unknown, QStringLiteral("unknown"), tr("Unknown"), QColor(Qt::transparent));
    addTrackStatus(m, Unsure, QStringLiteral("unsure"), tr("Unsure"), QColor(0x7d, 0x7d, 0x7d));
    addTrackStatus(m,
                   AlreadyFixed,
                   QStringLiteral("alreadyfixed"),
                   tr("Already Fixed"),
                   QColor(0x35, 0x8c, 0x6d));
    addTrackStatus(
        m, ReadyToFix, QStringLiteral("readytofix"), tr("Ready to Fix"), QColor(0x38, 0x8f, 0x38));
    addTrackStatus(m,
                   NeedsFixing,
                   QStringLiteral("needsfixing"),
                   tr("Needs Fixing"),
                   QColor(0xa1, 0x76, 0x0a));
    addTrackStatus(
        m, CannotFix, QStringLiteral("cannotfix"), tr("Cannot Fix"), QColor(0xe0, 0x46, 0x3b));
    addTrackStatus(m,
                   ErrorFixing,
                   QStringLiteral("errorfixing"),
                   tr("Error Fixing"),
                   QColor(0xd6, 0x49, 0x7f));
    addTrackStatus(m, Fixed, QStringLiteral("fixed"), tr("Fixed"), QColor(0x3a, 0x7d, 0xd8));
    addTrackStatus(
        m, DontFix, QStringLiteral("dontfix"), tr("Don't Fix"), QColor(0x1b, 0x89, 0x9c));
    addTrackStatus(m, Mixed, QStringLiteral("mixed"), tr("Mixed"), QColor(0x9b, 0x6c, 0xa9));
    addTrackStatus(m, Missing, QStringLiteral("missing"), tr("Missing"), QColor(0xa1, 0x74, 0x4c));
    addTrackStatus(
        m, Duplicate, QStringLiteral("duplicate"), tr("Duplicate"), QColor(0xc7, 0x60, 0x18));
    addTrackStatus(
        m, DontRemove, QStringLiteral("dontremove"), tr("Don't Remove"), QColor(0x7a, 0x6e, 0xe0));
    addTrackStatus(m, Removed, QStringLiteral("removed"), tr("Removed"), QColor(0x6d, 0x87, 0x1a));
    return m;
}

const QMap<TrackStatus::Code, TrackStatus *> &TrackStatus::map()
{
    // Built once under the runtime's thread-safe static initialisation and never
    // written again, so every thread may read it without a lock.
    static const QMap<Code, TrackStatus *> registry = initMap();
    return registry;
}

const TrackStatus *TrackStatus::forCode(quint32 code)
{
    return map().value(static_cast<Code>(code), nullptr);
}

const TrackStatus *TrackStatus::at(int index)
{
    static const QVector<TrackStatus *> ordered = map().values().toVector();
    Q_ASSERT(index >= 0 && index < ordered.size());
    return ordered.at(index);
}

int TrackStatus::size()
{
    return map().size();
}
