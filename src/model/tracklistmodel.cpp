/*
 * Presents a flat list of Album header rows and Track rows, each a QObject told apart by its
 * class. Display text, note, clash flag and album check state are worked out on each data() call
 * from the album's selected release and the track's selected fix and status; refresh() and
 * refreshAll() only announce changes, and setItems() replaces the whole list with a reset.
 */
#include "model/tracklistmodel.h"

#include "model/album.h"
#include "model/fix.h"
#include "model/release.h"
#include "model/tags.h"
#include "model/track.h"

#include <QFileInfo>
#include <QStringList>

namespace {

Album *albumOf(const Track *track)
{
    // A null track, or one without a selected fix, has no album and so no clash.
    const Fix *fix = track ? track->getSelectedFix() : nullptr;
    return fix ? fix->getAlbum() : nullptr;
}

Track *clashOf(const Track *track)
{
    const Album *album = albumOf(track);
    return album ? album->getClashingTrack(track) : nullptr;
}

} // namespace

TrackListModel::TrackListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

void TrackListModel::setItems(const QVector<QObject *> &value)
{
    beginResetModel();
    items = value;
    endResetModel();
}

QString TrackListModel::typeForRow(int row) const
{
    if (row < 0 || row >= items.size())
        return QString();
    // flags() compares this class name with "Album" to tell headers from tracks.
    return QString::fromLatin1(items.at(row)->metaObject()->className());
}

Track *TrackListModel::trackAt(int row) const
{
    if (row < 0 || row >= items.size())
        return nullptr;
    return qobject_cast<Track *>(items.at(row));
}

Album *TrackListModel::albumAt(int row) const
{
    if (row < 0 || row >= items.size())
        return nullptr;
    return qobject_cast<Album *>(items.at(row));
}

int TrackListModel::rowOf(const QObject *object) const
{
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i) == object)
            return i;
    }
    return -1;
}

int TrackListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : items.size();
}

QVariant TrackListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= items.size())
        return QVariant();
    QObject *item = items.at(index.row());
    auto *album = qobject_cast<Album *>(item);
    auto *track = qobject_cast<Track *>(item);
    if (role == ObjectRole)
        return album ? QVariant::fromValue(AlbumPointer(album))
                     : QVariant::fromValue(TrackPointer(track));
    if (role == NoteRole)
        return noteFor(item);
    if (role == ClashRole)
        return track && clashOf(track);
    // Only albums answer; an uncheckable one gets an empty value instead of a check state.
    if (role == Qt::CheckStateRole && album)
        return album->isCheckable() ? QVariant(album->checkState()) : QVariant();
    if (role != Qt::DisplayRole)
        return QVariant();
    if (album)
        return album->getTitle();
    if (track && track->getTags() && !track->getTags()->title.isEmpty())
        return track->getTags()->title;
    // Falls back from the track's title to its file name, e.g. "01.flac".
    return track ? QFileInfo(track->getPath()).fileName() : QString();
}

QString TrackListModel::noteFor(const QObject *item)
{
    if (const auto *album = qobject_cast<const Album *>(item)) {
        const Release *release = album->getSelectedRelease();
        if (!release)
            return {};
        const int filled = album->getFilledPlaceCount();
        // Example: a 12-track release with 9 places filled gives "Incomplete: 9 of 12"; 12 or more
        // filled gives no note.
        if (filled >= release->getTrackCount())
            return {};
        return tr("Incomplete: %1 of %n track(s)", nullptr, release->getTrackCount()).arg(filled);
    }
    const auto *track = qobject_cast<const Track *>(item);
    if (!track)
        return {};
    QStringList parts;
    const TrackStatus::Code status = track->getStatus();
    // An unidentified or unchecked track always gets a note, its reason or a default; Unsure and
    // NeedsFixing show one only when a reason is set.
    if (status == TrackStatus::CannotFix)
        parts << (track->getReason().isEmpty() ? tr("No service identified it")
                                               : track->getReason());
    else if (status == TrackStatus::DontFix)
        parts << (track->getReason().isEmpty() ? tr("Unchecked") : track->getReason());
    else if ((status == TrackStatus::Unsure || status == TrackStatus::NeedsFixing) &&
             !track->getReason().isEmpty())
        parts << track->getReason();
    if (const Track *other = clashOf(track)) {
        const Fix *fix = other->getSelectedFix();
        QString title = fix->getCurrentValue(Tags::TITLE).toString();
        if (title.isEmpty())
            title = QFileInfo(other->getPath()).fileName();
        parts << tr("Same disk and track number as \u201c%1\u201d").arg(title);
    }
    // Parts join with a middle dot, e.g. "Unchecked · Same disk and track number as …"; with no
    // parts the note is empty.
    return parts.join(QStringLiteral(" \u00b7 "));
}

Qt::ItemFlags TrackListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Headers are neither current nor editable; tracks open their editor.
    if (typeForRow(index.row()) == QLatin1String("Album"))
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void TrackListModel::refresh(const QObject *object)
{
    const int row = rowOf(object);
    if (row < 0)
        return;
    int last = row;
    if (qobject_cast<const Album *>(object)) {
        // An album's refresh also covers the track rows beneath it: with rows Album, Track, Track,
        // Album, refreshing row 0 updates rows 0 to 2.
        while (last + 1 < items.size() && qobject_cast<Track *>(items.at(last + 1)))
            ++last;
    }
    emit dataChanged(index(row), index(last));
}

void TrackListModel::refreshAll()
{
    // Skipped when empty, as index(-1) would be invalid.
    if (!items.isEmpty())
        emit dataChanged(index(0), index(items.size() - 1));
}
