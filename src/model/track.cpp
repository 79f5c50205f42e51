#include "model/track.h"

#include "app/core.h"
#include "model/tags.h"

namespace {
const int trackPointerType = qRegisterMetaType<Track *>("Track*");
}

Track::Track(QObject *parent)
    : QObject(parent)
{
}

Track::~Track()
{
    delete tags;
}

void Track::setStatus(TrackStatus::Code code)
{
    const quint32 from = status.fetchAndStoreOrdered(code);
    if (from != code)
        emit statusChanged(this, static_cast<int>(from));
}

void Track::setTags(Tags *value)
{
    if (tags == value)
        return;
    delete tags;
    tags = value;
}

void Track::setEditor(QObject *value)
{
    if (editor)
        disconnect(editor, &QObject::destroyed, this, &Track::clearEditor);
    editor = value;
    if (editor)
        connect(editor, &QObject::destroyed, this, &Track::clearEditor, Qt::DirectConnection);
}

QString Track::getPath() const
{
    return tags ? tags->path : QString();
}

QString Track::toString() const
{
    if (!tags)
        return QStringLiteral("[@Track with no tags]");
    return QStringLiteral("[%1]").arg(Core::instance()->relativePath(tags->path));
}

QDebug operator<<(QDebug debug, const Track *track)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << (track ? track->toString() : QStringLiteral("[@Track null]"));
    return debug;
}
