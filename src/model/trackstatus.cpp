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
    addTrackStatus(m, Unknown, QStringLiteral("unknown"), tr("Unknown"), QColor(Qt::transparent));
    addTrackStatus(m, Unsure, QStringLiteral("unsure"), tr("Unsure"), QColor(Qt::lightGray));
    addTrackStatus(m,
                   AlreadyFixed,
                   QStringLiteral("alreadyfixed"),
                   tr("Already Fixed"),
                   QColor(Qt::darkGreen));
    addTrackStatus(
        m, ReadyToFix, QStringLiteral("readytofix"), tr("Ready to Fix"), QColor(Qt::green));
    addTrackStatus(
        m, NeedsFixing, QStringLiteral("needsfixing"), tr("Needs Fixing"), QColor(Qt::yellow));
    addTrackStatus(m, CannotFix, QStringLiteral("cannotfix"), tr("Cannot Fix"), QColor(Qt::red));
    addTrackStatus(
        m, ErrorFixing, QStringLiteral("errorfixing"), tr("Error Fixing"), QColor(Qt::darkRed));
    addTrackStatus(m, Fixed, QStringLiteral("fixed"), tr("Fixed"), QColor(Qt::blue));
    addTrackStatus(m, DontFix, QStringLiteral("dontfix"), tr("Don't Fix"), QColor(Qt::cyan));
    addTrackStatus(m, Mixed, QStringLiteral("mixed"), tr("Mixed"), QColor(Qt::darkGray));
    addTrackStatus(m, Missing, QStringLiteral("missing"), tr("Missing"), QColor(Qt::darkRed));
    addTrackStatus(m, Duplicate, QStringLiteral("duplicate"), tr("Duplicate"), QColor(255, 102, 0));
    addTrackStatus(
        m, DontRemove, QStringLiteral("dontremove"), tr("Don't Remove"), QColor(0, 102, 255));
    addTrackStatus(m, Removed, QStringLiteral("removed"), tr("Removed"), QColor(102, 255, 0));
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
