#include "ui/trackeditor.h"

#include "model/track.h"

TrackEditor::TrackEditor(QWidget *parent)
    : QWidget(parent)
{
    setMinimumHeight(200);
}

Track *TrackEditor::getTrack() const
{
    return track;
}

void TrackEditor::setDataFromIndex(const QModelIndex &index)
{
    setTrack(index.data().value<TrackPointer>());
}

void TrackEditor::setTrack(Track *value)
{
    track = value;
}

void TrackEditor::close()
{
    emit closed();
}
