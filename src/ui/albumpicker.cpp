/*
 * Builds a popup that lists the albums a track could be moved to, on two tabs, and reports the one
 * the user picks. The constructor gathers albums with candidateAlbums, sorts them by title in the
 * locale's order, and files each under the same-artist or the other list according to
 * isBySameArtist. addAlbum stores the album pointer in each item and marks the album of the
 * track's selected fix. A click or an activation in either list reaches itemActivated, which
 * closes the popup and then emits albumPicked. popupBelow places the popup against an anchor
 * widget and shows it, and closing the popup also deletes it.
 */
#include "ui/albumpicker.h"

#include "model/album.h"
#include "model/artist.h"
#include "model/fix.h"
#include "model/run.h"
#include "model/track.h"
#include "ui/albumcover.h"
#include "ui/fontutils.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Icon side in pixels; covers are scaled to twice this side before they are handed to the list.
const int coverSide = 32;

// Item text: the title, then an em dash and the artist string when there is one, then the year in
// parentheses when it is positive. Title "Blue", artist "X" and year 1971 give "Blue — X (1971)";
// a year of 0 adds nothing.
QString describe(const Album *album)
{
    QString text = album->getTitle();
    if (!album->getArtistString().isEmpty())
        text += QStringLiteral(" \u2014 ") + album->getArtistString();
    if (album->getYear() > 0)
        text += QStringLiteral(" (%1)").arg(album->getYear());
    return text;
}

} // namespace

AlbumPicker::AlbumPicker(Track *track, QWidget *parent)
    : QFrame(parent, Qt::Popup)
{
    // With Qt::Popup the frame closes on a click outside it, and this attribute makes every close
    // delete it, so a caller must not use the pointer after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);

    auto *heading = new QLabel(tr("Pick an Album"), this);
    heading->setFont(FontUtils::mediumBold());
    heading->setProperty("heading", true);
    layout->addWidget(heading);

    tabs = new QTabWidget(this);
    tabs->setDocumentMode(true);
    sameArtist = createList();
    other = createList();
    tabs->addTab(sameArtist, tr("Same Artist"));
    tabs->addTab(other, tr("All Other"));
    layout->addWidget(tabs);

    // The current album is the album of the selected fix; with no track or no selected fix it is
    // null, and no item is marked.
    const Fix *fix = track ? track->getSelectedFix() : nullptr;
    Album *current = fix ? fix->getAlbum() : nullptr;
    QVector<Album *> albums = candidateAlbums(track);
    // A stable sort keeps albums with equal titles in the order candidateAlbums gave them, with
    // the run's albums ahead of those only a fix names.
    std::stable_sort(albums.begin(), albums.end(), [](const Album *a, const Album *b) {
        return QString::localeAwareCompare(a->getTitle(), b->getTitle()) < 0;
    });
    for (Album *album : qAsConst(albums))
        addAlbum(isBySameArtist(album, track) ? sameArtist : other, album, current);
    // The same-artist tab comes first; when it is empty the popup opens on the other tab instead
    // of on a blank list.
    if (sameArtist->count() == 0)
        tabs->setCurrentWidget(other);

    // Size in units of the width of an 'm' in the font, so it follows the font: an 'm' of 10
    // pixels gives 360 by 240.
    const int em = fontMetrics().horizontalAdvance(QLatin1Char('m'));
    resize(36 * em, 24 * em);
}

QVector<Album *> AlbumPicker::candidateAlbums(Track *track)
{
    QVector<Album *> albums;
    // The list starts from the run's albums; with no track or no run it starts empty.
    if (track && track->getRun())
        albums = track->getRun()->getAlbums();
    if (track) {
        // Albums named by fixes but missing from the run are appended once each; a fix with no
        // album is skipped.
        for (const Fix *fix : track->getFixes()) {
            Album *album = fix->getAlbum();
            if (album && !albums.contains(album))
                albums.append(album);
        }
    }
    return albums;
}

bool AlbumPicker::isBySameArtist(Album *album, Track *track)
{
    const Fix *fix = track ? track->getSelectedFix() : nullptr;
    // Without a selected fix there are no artists to compare, so every album goes to the other
    // tab.
    if (!fix)
        return false;
    // The track's own artists and those of its album, by their shared records.
    QVector<Artist *> artists = fix->getArtists();
    if (fix->getAlbum())
        artists += fix->getAlbum()->getArtists();
    // Artists are compared as pointers; the first artist of the album found in the list decides,
    // and an album without artists never matches.
    for (const Artist *artist : album->getArtists()) {
        if (artists.contains(const_cast<Artist *>(artist)))
            return true;
    }
    return false;
}

void AlbumPicker::popupBelow(QWidget *anchor)
{
    // Starts at the anchor's bottom-left corner, in global coordinates.
    QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height()));
    if (const QScreen *screen = anchor->screen()) {
        const QRect available = screen->availableGeometry();
        // If the popup would run past the bottom of the screen, it goes above the anchor instead,
        // its bottom edge meeting the anchor's top.
        if (at.y() + height() > available.bottom())
            at.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - height());
        // Clamped so that the popup stays within the screen's available width: with an available
        // area of 0..1919 and a width of 400, an anchor at x 1700 gives x 1519.
        at.setX(qBound(available.left(), at.x(), available.right() - width()));
    }
    move(at);
    show();
}

QListWidget *AlbumPicker::createList()
{
    auto *list = new QListWidget(this);
    list->setIconSize(QSize(coverSide, coverSide));
    // Uniform sizes let the list skip measuring each item separately.
    list->setUniformItemSizes(true);
    list->setFrameShape(QFrame::NoFrame);
    // One click picks: this is a popup, not a place to browse.
    connect(list, &QListWidget::itemClicked, this, &AlbumPicker::itemActivated);
    // Activation also covers the keyboard, so Return on the current item picks it.
    connect(list, &QListWidget::itemActivated, this, &AlbumPicker::itemActivated);
    return list;
}

void AlbumPicker::addAlbum(QListWidget *list, Album *album, Album *current)
{
    auto *item = new QListWidgetItem(describe(album), list);
    // The album pointer travels in the item's user data, wrapped as AlbumPointer, and
    // itemActivated reads it back from there.
    item->setData(Qt::UserRole, QVariant::fromValue(AlbumPointer(album)));
    const QPixmap cover = AlbumCover::getPixmap(*album);
    // An album without a cover gets no icon.
    if (!cover.isNull())
        item->setIcon(QIcon(cover.scaled(
            coverSide * 2, coverSide * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // The album the track belongs to now is shown bold and made the current item, so keyboard
    // movement starts from it.
    if (album == current) {
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
        list->setCurrentItem(item);
    }
}

void AlbumPicker::itemActivated(QListWidgetItem *item)
{
    // A null item, or one whose data holds no album, is ignored.
    Album *album = item ? item->data(Qt::UserRole).value<AlbumPointer>() : nullptr;
    if (!album)
        return;
    // Closed first: whoever takes the album may rebuild the widget that owns us.
    close();
    emit albumPicked(album);
}
