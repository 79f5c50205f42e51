#pragma once

#include <QAbstractListModel>
#include <QVector>

class Album;

// The cells of an album grid; a cell's data is its album, guarded
// ("AlbumPointer").
class AlbumListModel : public QAbstractListModel
{
    Q_OBJECT

public:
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
