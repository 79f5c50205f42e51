#pragma once

#include <QAbstractListModel>
#include <QObject>
#include <QVector>

class Album;
class Track;

// The rows of a track list: album headers, each followed by its tracks. A
// row's ObjectRole data is the object behind it, guarded ("AlbumPointer" or
// "TrackPointer"), since a run may end while the list still shows it; an
// album's check state says whether its tracks are all, some or none checked;
// its display text is the album's title or the track's, for views and
// accessibility that read text.
class TrackListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // The role of the object behind a row.
    static constexpr int ObjectRole = Qt::UserRole + 1;
    // A line under the row's names, empty when there is nothing to say: why
    // a track is left as it is, which other track has its numbers, whether
    // an album lacks tracks.
    static constexpr int NoteRole = Qt::UserRole + 2;
    // Whether another track of the album has the track's disk and number.
    static constexpr int ClashRole = Qt::UserRole + 3;

    explicit TrackListModel(QObject *parent = nullptr);

    void setItems(const QVector<QObject *> &items);
    const QVector<QObject *> &getItems() const { return items; }

    // "Album" for a header row, "Track" for a track, empty out of range.
    QString typeForRow(int row) const;
    Track *trackAt(int row) const;
    Album *albumAt(int row) const;
    int rowOf(const QObject *object) const;

    // What NoteRole holds for a track or an album.
    static QString noteFor(const QObject *item);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Repaints the rows of the object: a track, or an album header with the
    // tracks under it.
    void refresh(const QObject *object);
    void refreshAll();

private:
    QVector<QObject *> items;
};
