#pragma once

#include <QAbstractListModel>
#include <QVector>

class Album;

// The cells of an album grid; a cell's ObjectRole data is its album, guarded
// ("AlbumPointer"), its check state the album's, its display text the album's
// title.
class AlbumListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // The role of the album behind a cell.
    static constexpr int ObjectRole = Qt::UserRole + 1;

    explicit AlbumListModel(QObject *parent = nullptr);

    void setAlbums(const QVector<Album *> &albums);
    const QVector<Album *> &getAlbums() const { return albums; }
    Album *albumAt(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void refresh(const Album *album);

private:
    QVector<Album *> albums;
};
