#pragma once

#include <QFrame>
#include <QVector>

class Album;
class QListWidget;
class QListWidgetItem;
class QTabWidget;
class Track;

// The popup that moves a track to another album: the albums of the track's
// artists first, every other album of the run on a second tab.
class AlbumPicker : public QFrame
{
    Q_OBJECT

public:
    explicit AlbumPicker(Track *track, QWidget *parent = nullptr);

    // The run's albums and those the track's own fixes name, each once.
    static QVector<Album *> candidateAlbums(Track *track);
    static bool isBySameArtist(Album *album, Track *track);

    QListWidget *getSameArtistList() const { return sameArtist; }
    QListWidget *getOtherList() const { return other; }
    QTabWidget *getTabs() const { return tabs; }

    // Below the widget, or above it where the screen ends.
    void popupBelow(QWidget *anchor);

signals:
    void albumPicked(Album *album);

private:
    QListWidget *createList();
    void addAlbum(QListWidget *list, Album *album, Album *current);
    void itemActivated(QListWidgetItem *item);

    QTabWidget *tabs = nullptr;
    QListWidget *sameArtist = nullptr;
    QListWidget *other = nullptr;
};
