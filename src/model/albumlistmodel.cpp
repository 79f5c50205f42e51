/*
 * Serves album pointers to Qt views as a flat list. setAlbums swaps the list inside a model reset.
 * data() reads each row through albumAt, which gives null outside the range. refresh() repaints
 * the one row that holds a given album.
 */
#include "model/albumlistmodel.h"

#include "model/album.h"

AlbumListModel::AlbumListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void AlbumListModel::setAlbums(const QVector<Album *> &value)
{
    beginResetModel();
    albums = value;
    endResetModel();
}

Album *AlbumListModel::albumAt(int row) const
{
    return row >= 0 && row < albums.size() ? albums.at(row) : nullptr;
}

int AlbumListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : albums.size();
}

QVariant AlbumListModel::data(const QModelIndex &index, int role) const
{
    Album *album = index.isValid() ? albumAt(index.row()) : nullptr;
    if (!album)
        return QVariant();
    if (role == ObjectRole)
        return QVariant::fromValue(AlbumPointer(album));
    if (role == Qt::CheckStateRole)
        return album->isCheckable() ? QVariant(album->checkState()) : QVariant();
    if (role == Qt::DisplayRole)
        return album->getTitle();
    return QVariant();
}

void AlbumListModel::refresh(const Album *album)
{
    // indexOf needs a non-const pointer, though the album is only compared. An album not in the
    // list gives -1, and then nothing is emitted.
    const int row = albums.indexOf(const_cast<Album *>(album));
    if (row >= 0)
        emit dataChanged(index(row), index(row));
}
