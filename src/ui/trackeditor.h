#pragma once

#include <QModelIndex>
#include <QPointer>
#include <QWidget>

class Track;

// Placeholder until the editor lands.
class TrackEditor : public QWidget
{
    Q_OBJECT

public:
    explicit TrackEditor(QWidget *parent = nullptr);
    Track *getTrack() const;
    QSize sizeHint() const override { return QSize(400, 200); }

public slots:
    void setDataFromIndex(const QModelIndex &index);
    void setTrack(Track *track);
    void close();

signals:
    void sizeChanged();
    void closed();
    void tagsChanged();

private:
    QPointer<Track> track;
};
