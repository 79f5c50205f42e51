#include "fix/undo.h"

Undo::Undo(const QString &journalId, QObject *parent)
    : QObject(parent)
    , journalId(journalId)
{
}

Undo::~Undo() = default;

void Undo::start()
{
    emit finished();
}

void Undo::stop()
{
    stopped.storeRelease(1);
}
