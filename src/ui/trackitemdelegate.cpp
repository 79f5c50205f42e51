/*
 * Lays out and paints the rows of a track list, which are either album headers or tracks, and
 * gives tooltips for text that was cut short. albumRow and trackRow work out every rect and every
 * elided text from the row rect and the font alone. paint and toolTipAt both call them, so a
 * tooltip always matches what was drawn under the pointer. sizeHint picks the header or track
 * height, adds a note line for tracks that have a note, and adds whatever the view asks for that
 * index. helpEvent passes toolTipAt's text to QToolTip, or hides the tip when the text is empty.
 */
#include "ui/trackitemdelegate.h"

#include "model/album.h"
#include "model/contrast.h"
#include "model/fix.h"
#include "model/tag.h"
#include "model/tagdefinition.h"
#include "model/tags.h"
#include "model/track.h"
#include "model/tracklistmodel.h"
#include "model/trackstatus.h"
#include "ui/albumitemdelegate.h"
#include "ui/fontutils.h"
#include "ui/iconutils.h"
#include "ui/painterutils.h"
#include "ui/tracklistview.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {

// Pixels between neighbouring parts of a row, and kept free at its right edge.
const int margin = 10;
// Side of the square status icon.
const int iconSize = 16;
// Pixels between two neighbouring badges.
const int badgeGap = 4;
// Narrower than this, an artist is left out rather than shown as "A…".
const int minimumArtistWidth = 20;

QString badgeText(const Tag *tag)
{
    // A badge shows the tag definition's label in capitals.
    return tag->getDefinition()->getLabel().toUpper();
}

// The room a text takes whole. The advance is rounded, and a text eliding to
// a width a fraction short of its own would lose its end for nothing.
int wholeWidth(const QFontMetrics &metrics, const QString &text)
{
    // An empty text takes 0 rather than 1, so a missing year or artist claims no room at all.
    return text.isEmpty() ? 0 : metrics.horizontalAdvance(text) + 1;
}

QFont badgeFont()
{
    QFont font = FontUtils::smallBold();
    // 85% of the small bold size, never below 6 points: 8 pt gives 6.8 pt, while 6 pt would give
    // 5.1 and is raised to 6.
    font.setPointSizeF(qMax(6.0, font.pointSizeF() * 0.85));
    return font;
}

QString tipFor(const QRect &rect, const QPoint &pos, const QString &shown, const QString &full)
{
    // The full text only when the pointer is in the rect and the shown text differs from it, that
    // is, when it was elided; otherwise empty, which helpEvent takes as "hide".
    return rect.contains(pos) && shown != full ? full : QString();
}

} // namespace

// The view is kept for its extra row height, its palette, its pixel ratio and as the widget for
// drawing check boxes; it may be null where the code checks.
TrackItemDelegate::TrackItemDelegate(TrackListView *view)
    : QStyledItemDelegate(view)
    , view(view)
{
}

QColor TrackItemDelegate::badgeColor(BadgeKind kind, const QPalette &palette)
{
    // Added tags in green, changed ones in the highlight colour, the count of
    // the others in grey: each made deep enough for the white text.
    QColor color(0x80, 0x80, 0x80);
    // Any other kind, so More, keeps the grey.
    if (kind == BadgeKind::Added)
        color = QColor(0x2e, 0x9e, 0x4f);
    else if (kind == BadgeKind::Changed)
        color = palette.color(QPalette::Highlight);
    return PainterUtils::withContrast(color, Qt::white, Contrast::text);
}

int TrackItemDelegate::trackRowHeight(const QFontMetrics &metrics)
{
    // A font 13 pixels high gives 27, raised to the 30 minimum; one 20 high gives 34.
    return qMax(metrics.height() + 14, 30);
}

int TrackItemDelegate::albumRowHeight(const QFontMetrics &metrics)
{
    // Room for two lines of text: a height of 13 gives 50, raised to 60; 20 gives 64.
    return qMax(metrics.height() * 2 + 24, 60);
}

int TrackItemDelegate::noteHeight(const QFontMetrics &metrics)
{
    return metrics.height() + 4;
}

QSize TrackItemDelegate::sizeHint(const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    // An index whose ObjectRole holds a non-null AlbumPointer is a header; anything else is
    // treated as a track.
    const bool album = !index.data(TrackListModel::ObjectRole).value<AlbumPointer>().isNull();
    int height = album ? albumRowHeight(option.fontMetrics) : trackRowHeight(option.fontMetrics);
    // Only track notes add a line; a header's note goes beside its artist, inside the header
    // height.
    if (!album && !index.data(TrackListModel::NoteRole).toString().isEmpty())
        height += noteHeight(option.fontMetrics);
    return QSize(option.rect.width(), height + view->extraHeight(index));
}

TrackItemDelegate::AlbumRow
TrackItemDelegate::albumRow(const QRect &rowRect, const QFont &font, const QModelIndex &index) const
{
    AlbumRow row;
    // Height comes from the given font, as sizeHint and paintAlbum derive it from
    // option.fontMetrics, so the rects line up with the painted band.
    const int height = albumRowHeight(QFontMetrics(font));
    row.box = TrackListView::checkBoxRect(rowRect, height);
    // The cover square is 8 pixels clear of the band above and below: a 60 pixel header gives a 44
    // pixel cover.
    const int coverSide = height - 16;
    row.cover = QRect(row.box.right() + margin, rowRect.top() + 8, coverSide, coverSide);
    Album *album = index.data(TrackListModel::ObjectRole).value<AlbumPointer>();
    // Without an album only the box and cover are set; every text and text rect stays empty.
    if (!album)
        return row;

    const int textLeft = row.cover.right() + margin;
    // Clamped at zero so a very narrow row cannot give the texts a negative width.
    const int textWidth = qMax(0, rowRect.right() - textLeft - margin);
    // An album without a name, such as that of files right in the music
    // folder, is named as in the grid.
    row.fullName = AlbumItemDelegate::nameOf(*album);
    if (album->getYear() > 0)
        row.yearText = QStringLiteral(" (%1)").arg(album->getYear());
    // The year tells editions apart, so the name is cut short and not the year.
    const QFontMetrics bold(FontUtils::mediumBold());
    // The year takes its whole width, capped by the room there is, and the name is elided into the
    // rest: with 200 pixels and a year 45 wide, the name gets 155.
    const int yearWidth = qMin(textWidth, wholeWidth(bold, row.yearText));
    row.shownName = bold.elidedText(row.fullName, Qt::ElideRight, textWidth - yearWidth);
    // The name rect shrinks to the text actually shown, so the year follows right after it rather
    // than at a fixed spot.
    const int nameWidth = qMin(textWidth - yearWidth, wholeWidth(bold, row.shownName));
    // Name and artist each take half the cover height: 22 pixels for a 44 pixel cover.
    const int lineHeight = coverSide / 2;
    row.name = QRect(textLeft, row.cover.top(), nameWidth, lineHeight);
    row.year = QRect(row.name.right() + 1, row.cover.top(), yearWidth, lineHeight);

    row.fullArtist = album->getArtistString();
    // The artist line starts 3 pixels below the name and is 3 shorter, so both lines stay within
    // the cover's height.
    row.artist = QRect(textLeft, row.name.bottom() + 3, textWidth, lineHeight - 3);
    row.shownArtist =
        QFontMetrics(font).elidedText(row.fullArtist, Qt::ElideRight, row.artist.width());
    return row;
}

TrackItemDelegate::TrackRow
TrackItemDelegate::trackRow(const QRect &rowRect, const QFont &font, const QModelIndex &index) const
{
    TrackRow row;
    const QFontMetrics metrics(font);
    const int height = trackRowHeight(metrics);
    row.box = TrackListView::checkBoxRect(rowRect, height);
    int x = row.box.right() + margin;
    // Centred in the row's own height: a 30 pixel row puts the 16 pixel icon 7 pixels down.
    row.status = QRect(x, rowRect.top() + (height - iconSize) / 2, iconSize, iconSize);
    x += iconSize + margin;
    // The number column is as wide as three digits in this font.
    const int numberWidth = metrics.horizontalAdvance(QStringLiteral("000"));
    row.number = QRect(x, rowRect.top(), numberWidth, height);
    x += numberWidth + margin;

    Track *track = index.data(TrackListModel::ObjectRole).value<TrackPointer>();
    if (!track)
        return row;
    const TrackStatus::Code status = track->getStatus();
    Fix *fix = track->getSelectedFix();
    // With a selected fix the names are its current values; without one they come from the file's
    // own tags, and both stay empty if neither exists.
    if (fix) {
        row.fullTitle = fix->getCurrentValue(Tags::TITLE).toString();
        row.fullArtist = fix->getCurrentValue(Tags::ARTIST_STRING).toString();
    } else if (const Tags *old = track->getTags()) {
        row.fullTitle = old->title;
        row.fullArtist = old->artistString;
    }
    // An empty title gets placeholder text, so the title rect and its tooltip never rest on an
    // empty string.
    if (row.fullTitle.isEmpty())
        row.fullTitle = tr("[Empty Title]");

    // One badge per main tag the fix changes.
    const QPalette palette = view ? view->palette() : QPalette();
    QVector<Badge> all;
    // Badges appear only for tracks that are ReadyToFix or DontFix and have a selected fix.
    if (fix && (status == TrackStatus::ReadyToFix || status == TrackStatus::DontFix)) {
        const QColor changed = badgeColor(BadgeKind::Changed, palette);
        const QColor added = badgeColor(BadgeKind::Added, palette);
        for (Tag *tag : fix->getTags()) {
            // Tags whose definition is not primary, and unmodified tags, get no badge.
            if (!tag->getDefinition()->isPrimary() || !tag->isModified())
                continue;
            all.append({badgeText(tag), tag->getStatus() == Tag::Added ? added : changed, QRect()});
        }
    }
    const QFontMetrics badgeMetrics(badgeFont());
    const auto badgeWidth = [&badgeMetrics](const QString &text) {
        // Each badge is its text's advance plus 10 pixels of padding.
        return badgeMetrics.horizontalAdvance(text) + 10;
    };
    const auto moreText = [](int hidden) {
        return QStringLiteral("+%1").arg(hidden);
    };
    // The first count badges, and the one that counts the rest.
    const auto badgesWidth = [&](int count) {
        int width = 0;
        for (int i = 0; i < count; ++i)
            width += badgeWidth(all.at(i).text) + badgeGap;
        if (count < all.size())
            width += badgeWidth(moreText(all.size() - count)) + badgeGap;
        // The trailing gap is dropped and a margin added to separate the badges from the texts;
        // with no badges at all the width is 0. Two badges 30 and 40 wide give 30+4+40+4 = 78,
        // then 74+10 = 84.
        return width > 0 ? width - badgeGap + margin : 0;
    };
    const int right = rowRect.right() - margin;
    // The texts' full need, title plus a margin and artist when there is an artist.
    const int need = wholeWidth(metrics, row.fullTitle) +
                     (row.fullArtist.isEmpty() ? 0 : margin + wholeWidth(metrics, row.fullArtist));
    int shown = all.size();
    // Badges are dropped from the end until the texts fit. Even at zero shown, a "+n" badge
    // counting all of them still takes room.
    while (shown > 0 && right - badgesWidth(shown) - x < need)
        --shown;
    const int badgeHeight = badgeMetrics.height() + 2;
    // Adding back the margin puts the first badge where the run of badges ends just before right,
    // leaving the margin on the texts' side.
    int badgeLeft = right - badgesWidth(shown) + margin;
    for (int i = 0; i < all.size(); ++i) {
        if (i >= shown) {
            // The labels of the badges that do not fit are kept for the "+n" badge's tooltip.
            row.hiddenBadges << all.at(i).text;
            continue;
        }
        Badge badge = all.at(i);
        badge.rect = QRect(badgeLeft,
                           rowRect.top() + (height - badgeHeight) / 2,
                           badgeWidth(badge.text),
                           badgeHeight);
        badgeLeft = badge.rect.right() + 1 + badgeGap;
        row.badges.append(badge);
    }
    // The counting badge goes after the shown ones, so it is always last in row.badges.
    if (!row.hiddenBadges.isEmpty()) {
        const QString text = moreText(row.hiddenBadges.size());
        row.badges.append({text,
                           badgeColor(BadgeKind::More, palette),
                           QRect(badgeLeft,
                                 rowRect.top() + (height - badgeHeight) / 2,
                                 badgeWidth(text),
                                 badgeHeight)});
    }

    // Short of room even without badges, the title keeps the larger share.
    const int room = qMax(0, right - badgesWidth(shown) - x);
    const int titleNeed = wholeWidth(metrics, row.fullTitle);
    int titleWidth = titleNeed;
    // The title yields only what the artist needs, but never below three fifths of the room. With
    // room 200, title 180 and artist 100 plus a margin 10, need is 290 and room less 110 is 90, so
    // the title gets 120 and the artist 70.
    if (need > room)
        titleWidth = qMin(titleNeed, qMax(room * 3 / 5, room - (need - titleNeed)));
    row.title = QRect(x, rowRect.top(), titleWidth, height);
    row.shownTitle = metrics.elidedText(row.fullTitle, Qt::ElideRight, titleWidth);
    const int artistLeft = x + titleWidth + margin;
    // The artist takes whatever is left up to the badges.
    const int artistWidth = x + room - artistLeft;
    // Under minimumArtistWidth the artist rect and text stay empty, so nothing is painted and no
    // tooltip applies.
    if (!row.fullArtist.isEmpty() && artistWidth >= minimumArtistWidth) {
        row.artist = QRect(artistLeft, rowRect.top(), artistWidth, height);
        row.shownArtist = metrics.elidedText(row.fullArtist, Qt::ElideRight, artistWidth);
    }
    return row;
}

QString TrackItemDelegate::toolTipAt(const QRect &rowRect,
                                     const QFont &font,
                                     const QModelIndex &index,
                                     const QPoint &pos) const
{
    // Headers first. The pointer anywhere over name or year gives name and year whole, but only
    // when the name was elided.
    if (index.data(TrackListModel::ObjectRole).value<AlbumPointer>()) {
        const AlbumRow row = albumRow(rowRect, font, index);
        if (row.name.united(row.year).contains(pos) && row.shownName != row.fullName)
            return row.fullName + row.yearText;
        return tipFor(row.artist, pos, row.shownArtist, row.fullArtist);
    }
    const TrackRow row = trackRow(rowRect, font, index);
    // When badges are hidden the last badge is the counting one, and its tip lists the hidden
    // labels.
    if (!row.hiddenBadges.isEmpty() && row.badges.last().rect.contains(pos))
        return row.hiddenBadges.join(QStringLiteral(", "));
    const QString title = tipFor(row.title, pos, row.shownTitle, row.fullTitle);
    // The title's tip wins, then the artist's; the two rects do not overlap.
    return title.isEmpty() ? tipFor(row.artist, pos, row.shownArtist, row.fullArtist) : title;
}

bool TrackItemDelegate::helpEvent(QHelpEvent *event,
                                  QAbstractItemView *itemView,
                                  const QStyleOptionViewItem &option,
                                  const QModelIndex &index)
{
    // Other help events, such as What's This, go to the base class.
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, itemView, option, index);
    const QString text = toolTipAt(option.rect, option.font, index, event->pos());
    // Hiding on empty text keeps a tip from another part of the row from lingering.
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), text, itemView->viewport(), option.rect);
    // The tooltip event counts as handled even when nothing was shown.
    return true;
}

void TrackItemDelegate::paint(QPainter *painter,
                              const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
    // Saving and restoring keeps this row's pen, brush, font and hints from reaching the next row
    // painted.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (index.data(TrackListModel::ObjectRole).value<AlbumPointer>())
        paintAlbum(painter, option, index);
    else
        paintTrack(painter, option, index);
    painter->restore();
}

void TrackItemDelegate::paintAlbum(QPainter *painter,
                                   const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    Album *album = index.data(TrackListModel::ObjectRole).value<AlbumPointer>();
    const QPalette &palette = option.palette;
    const AlbumRow row = albumRow(option.rect, option.font, index);
    QRect rect = option.rect;
    // The band and focus frame cover only the header height, not any extra height the view adds
    // below.
    rect.setHeight(albumRowHeight(option.fontMetrics));

    // A header is a band of its own: a faint fill and a line above.
    QColor band = palette.color(QPalette::WindowText);
    band.setAlpha(14);
    painter->fillRect(rect, band);
    QColor line = palette.color(QPalette::WindowText);
    line.setAlpha(40);
    painter->setPen(line);
    painter->drawLine(rect.topLeft(), rect.topRight());

    const QVariant checkState = index.data(Qt::CheckStateRole);
    // A check box is drawn only when the model gives a check state for the header.
    if (checkState.isValid())
        PainterUtils::checkBox(*painter, row.box, checkState.value<Qt::CheckState>(), view);
    if (option.state & QStyle::State_HasFocus)
        PainterUtils::focusFrame(*painter, rect, palette);

    const QPixmap cover =
        PainterUtils::albumCover(*album, row.cover.size(), view ? view->devicePixelRatioF() : 1.0);
    if (!cover.isNull()) {
        // In logical pixels; a cover that is not square is centred in the cover square.
        const QSize shown = cover.size() / cover.devicePixelRatio();
        painter->drawPixmap(
            QRect(row.cover.topLeft() + QPoint((row.cover.width() - shown.width()) / 2,
                                               (row.cover.height() - shown.height()) / 2),
                  shown),
            cover);
    } else {
        QColor empty = palette.color(QPalette::WindowText);
        empty.setAlpha(30);
        // Without a cover, a faint rounded box keeps the place.
        PainterUtils::roundedBox(*painter, row.cover, empty, 3);
    }

    painter->setFont(FontUtils::mediumBold());
    painter->setPen(palette.color(QPalette::Text));
    painter->drawText(row.name, Qt::AlignLeft | Qt::AlignBottom, row.shownName);
    painter->drawText(row.year, Qt::AlignLeft | Qt::AlignBottom, row.yearText);
    painter->setFont(option.font);
    painter->setPen(PainterUtils::secondaryTextColor(palette));
    painter->drawText(row.artist, Qt::AlignLeft | Qt::AlignTop, row.shownArtist);
    // Whatever else is said of the album, where the artist's name leaves room.
    const QString note = index.data(TrackListModel::NoteRole).toString();
    const int artistWidth =
        qMin(wholeWidth(painter->fontMetrics(), row.shownArtist), row.artist.width());
    // The note starts two margins after the artist text drawn, or at the artist rect's left when
    // there is no artist, and is drawn only if more than 20 pixels remain.
    const QRect noteRect = row.artist.adjusted(artistWidth ? artistWidth + 2 * margin : 0, 0, 0, 0);
    if (!note.isEmpty() && noteRect.width() > 20) {
        painter->setPen(PainterUtils::warningTextColor(palette));
        painter->drawText(
            noteRect,
            Qt::AlignLeft | Qt::AlignTop,
            painter->fontMetrics().elidedText(note, Qt::ElideRight, noteRect.width()));
    }
}

void TrackItemDelegate::paintTrack(QPainter *painter,
                                   const QStyleOptionViewItem &option,
                                   const QModelIndex &index) const
{
    Track *track = index.data(TrackListModel::ObjectRole).value<TrackPointer>();
    if (!track)
        return;
    const QPalette &palette = option.palette;
    const TrackRow row = trackRow(option.rect, option.font, index);
    QRect rect = option.rect;
    rect.setHeight(trackRowHeight(option.fontMetrics));
    if (option.state & QStyle::State_Selected) {
        QColor highlight = palette.color(QPalette::Highlight);
        highlight.setAlpha(50);
        painter->fillRect(option.rect, highlight);
    }
    if (option.state & QStyle::State_HasFocus)
        PainterUtils::focusFrame(*painter, rect, palette);

    const TrackStatus::Code status = track->getStatus();
    // Only these four statuses have a check box. ReadyToFix and Duplicate draw it checked; DontFix
    // and DontRemove draw it unchecked.
    const bool checkable = status == TrackStatus::ReadyToFix || status == TrackStatus::DontFix ||
                           status == TrackStatus::Duplicate || status == TrackStatus::DontRemove;
    if (checkable) {
        const bool checked = status == TrackStatus::ReadyToFix || status == TrackStatus::Duplicate;
        PainterUtils::checkBox(*painter, row.box, checked, view);
    }
    // The icon name comes from the status key; a code that forCode does not know draws no icon.
    if (const TrackStatus *info = TrackStatus::forCode(status)) {
        IconUtils::icon(QStringLiteral("status-") + info->key, palette.color(QPalette::Text))
            .paint(painter, row.status);
    }

    Fix *fix = track->getSelectedFix();
    // The number comes from the fix, else from the file's tags, else 0; a value of 0 or less is
    // not drawn.
    const int number = fix ? fix->getCurrentValue(Tags::TRACK_NUMBER).toInt()
                           : (track->getTags() ? track->getTags()->trackNumber : 0);
    painter->setFont(option.font);
    // A number another track of the album has too stands out, on both rows.
    const bool clash = index.data(TrackListModel::ClashRole).toBool();
    painter->setPen(clash ? PainterUtils::warningTextColor(palette)
                          : PainterUtils::secondaryTextColor(palette));
    if (number > 0)
        painter->drawText(row.number, Qt::AlignRight | Qt::AlignVCenter, QString::number(number));

    painter->setFont(badgeFont());
    // Each badge is filled without an outline, then its label is drawn centred in white, the
    // colour badgeColor was made to contrast with.
    for (const Badge &badge : row.badges) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(badge.color);
        painter->drawRoundedRect(badge.rect, 4, 4);
        painter->setPen(Qt::white);
        painter->drawText(badge.rect, Qt::AlignCenter, badge.text);
    }

    painter->setFont(option.font);
    painter->setPen(palette.color(QPalette::Text));
    painter->drawText(row.title, Qt::AlignLeft | Qt::AlignVCenter, row.shownTitle);
    painter->setPen(PainterUtils::secondaryTextColor(palette));
    painter->drawText(row.artist, Qt::AlignLeft | Qt::AlignVCenter, row.shownArtist);

    // The reason or the clash, under the names.
    const QString note = index.data(TrackListModel::NoteRole).toString();
    if (!note.isEmpty()) {
        // This left edge equals the title's x, so the note lines up under the title.
        const int noteLeft = row.number.right() + 1 + margin;
        // The note starts 4 pixels above the bottom of the track row's height and runs into the
        // noteHeight that sizeHint added.
        const QRect noteRect(noteLeft,
                             rect.bottom() - 4,
                             rect.right() - noteLeft - margin,
                             noteHeight(option.fontMetrics));
        painter->setPen(clash ? PainterUtils::warningTextColor(palette)
                              : PainterUtils::secondaryTextColor(palette));
        painter->drawText(noteRect,
                          Qt::AlignLeft | Qt::AlignTop,
                          option.fontMetrics.elidedText(note, Qt::ElideRight, noteRect.width()));
        // Grown so the separator below goes under the note rather than through it.
        rect.setHeight(rect.height() + noteHeight(option.fontMetrics));
    }

    QColor line = palette.color(QPalette::WindowText);
    line.setAlpha(18);
    painter->setPen(line);
    // The separator runs from the check box's left to the row's right, along the bottom of the row
    // as drawn.
    painter->drawLine(QPoint(row.box.left(), rect.bottom()), QPoint(rect.right(), rect.bottom()));
}
