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
#include "ui/fontutils.h"
#include "ui/iconutils.h"
#include "ui/painterutils.h"
#include "ui/tracklistview.h"

#include <QPainter>

namespace {

const int margin = 10;
const int iconSize = 16;

QString badgeText(const Tag *tag)
{
    return tag->getDefinition()->getLabel().toUpper();
}

} // namespace

TrackItemDelegate::TrackItemDelegate(TrackListView *view)
    : QStyledItemDelegate(view)
    , view(view)
{
}

int TrackItemDelegate::trackRowHeight(const QFontMetrics &metrics)
{
    return qMax(metrics.height() + 14, 30);
}

int TrackItemDelegate::albumRowHeight(const QFontMetrics &metrics)
{
    return qMax(metrics.height() * 2 + 24, 60);
}

int TrackItemDelegate::noteHeight(const QFontMetrics &metrics)
{
    return metrics.height() + 4;
}

QSize TrackItemDelegate::sizeHint(const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    const bool album = !index.data(TrackListModel::ObjectRole).value<AlbumPointer>().isNull();
    int height = album ? albumRowHeight(option.fontMetrics) : trackRowHeight(option.fontMetrics);
    if (!album && !index.data(TrackListModel::NoteRole).toString().isEmpty())
        height += noteHeight(option.fontMetrics);
    return QSize(option.rect.width(), height + view->extraHeight(index));
}

void TrackItemDelegate::paint(QPainter *painter,
                              const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
{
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
    const int height = albumRowHeight(option.fontMetrics);
    QRect rect = option.rect;
    rect.setHeight(height);

    // A header is a band of its own: a faint fill and a line above.
    QColor band = palette.color(QPalette::WindowText);
    band.setAlpha(14);
    painter->fillRect(rect, band);
    QColor line = palette.color(QPalette::WindowText);
    line.setAlpha(40);
    painter->setPen(line);
    painter->drawLine(rect.topLeft(), rect.topRight());

    PainterUtils::checkBox(
        *painter, TrackListView::checkBoxRect(option.rect, height), album->isChecked(), view);
    if (option.state & QStyle::State_HasFocus)
        PainterUtils::focusFrame(*painter, rect, palette);

    const int coverSide = height - 16;
    const QRect coverRect(TrackListView::checkBoxRect(option.rect, height).right() + margin,
                          rect.top() + 8,
                          coverSide,
                          coverSide);
    const QPixmap cover =
        PainterUtils::albumCover(*album, coverRect.size(), view ? view->devicePixelRatioF() : 1.0);
    if (!cover.isNull()) {
        const QSize shown = cover.size() / cover.devicePixelRatio();
        painter->drawPixmap(QRect(coverRect.topLeft() + QPoint((coverSide - shown.width()) / 2,
                                                               (coverSide - shown.height()) / 2),
                                  shown),
                            cover);
    } else {
        QColor empty = palette.color(QPalette::WindowText);
        empty.setAlpha(30);
        PainterUtils::roundedBox(*painter, coverRect, empty, 3);
    }

    const int textLeft = coverRect.right() + margin;
    const QRect textRect(textLeft, rect.top() + 8, rect.right() - textLeft - margin, coverSide);
    QString title = album->getTitle();
    // An album without a name, such as that of files right in the music folder.
    if (title.isEmpty())
        title = tr("[Empty Album]");
    if (album->getYear() > 0)
        title += QStringLiteral(" (%1)").arg(album->getYear());
    painter->setFont(FontUtils::mediumBold());
    painter->setPen(palette.color(QPalette::Text));
    const QRect titleRect(textRect.left(), textRect.top(), textRect.width(), textRect.height() / 2);
    painter->drawText(titleRect,
                      Qt::AlignLeft | Qt::AlignBottom,
                      painter->fontMetrics().elidedText(title, Qt::ElideRight, titleRect.width()));
    painter->setFont(option.font);
    painter->setPen(PainterUtils::secondaryTextColor(palette));
    const QRect artistRect(
        textRect.left(), titleRect.bottom() + 3, textRect.width(), textRect.height() / 2 - 3);
    painter->drawText(artistRect,
                      Qt::AlignLeft | Qt::AlignTop,
                      painter->fontMetrics().elidedText(
                          album->getArtistString(), Qt::ElideRight, artistRect.width()));
    // Whatever else is said of the album, where the artist's name leaves room.
    const QString note = index.data(TrackListModel::NoteRole).toString();
    const int artistWidth = qMin(painter->fontMetrics().horizontalAdvance(album->getArtistString()),
                                 artistRect.width());
    const QRect noteRect = artistRect.adjusted(artistWidth ? artistWidth + 2 * margin : 0, 0, 0, 0);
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
    const int height = trackRowHeight(option.fontMetrics);
    QRect rect = option.rect;
    rect.setHeight(height);
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) {
        QColor highlight = palette.color(QPalette::Highlight);
        highlight.setAlpha(50);
        painter->fillRect(option.rect, highlight);
    }
    if (option.state & QStyle::State_HasFocus)
        PainterUtils::focusFrame(*painter, rect, palette);

    const TrackStatus::Code status = track->getStatus();
    const QRect box = TrackListView::checkBoxRect(option.rect, height);
    const bool checkable = status == TrackStatus::ReadyToFix || status == TrackStatus::DontFix ||
                           status == TrackStatus::Duplicate || status == TrackStatus::DontRemove;
    if (checkable) {
        const bool checked = status == TrackStatus::ReadyToFix || status == TrackStatus::Duplicate;
        PainterUtils::checkBox(*painter, box, checked, view);
    }

    int x = box.right() + margin;
    if (const TrackStatus *info = TrackStatus::forCode(status)) {
        const QIcon icon =
            IconUtils::icon(QStringLiteral("status-") + info->key, palette.color(QPalette::Text));
        icon.paint(painter, QRect(x, rect.top() + (height - iconSize) / 2, iconSize, iconSize));
    }
    x += iconSize + margin;

    Fix *fix = track->getSelectedFix();
    const Tags *old = track->getTags();
    QString title;
    QString artist;
    int number = 0;
    if (fix) {
        title = fix->getCurrentValue(Tags::TITLE).toString();
        artist = fix->getCurrentValue(Tags::ARTIST_STRING).toString();
        number = fix->getCurrentValue(Tags::TRACK_NUMBER).toInt();
    } else if (old) {
        title = old->title;
        artist = old->artistString;
        number = old->trackNumber;
    }
    if (title.isEmpty())
        title = tr("[Empty Title]");

    painter->setFont(option.font);
    const QFontMetrics metrics = painter->fontMetrics();
    const int numberWidth = metrics.horizontalAdvance(QStringLiteral("000"));
    // A number another track of the album has too stands out, on both rows.
    const bool clash = index.data(TrackListModel::ClashRole).toBool();
    painter->setPen(clash ? PainterUtils::warningTextColor(palette)
                          : PainterUtils::secondaryTextColor(palette));
    if (number > 0)
        painter->drawText(QRect(x, rect.top(), numberWidth, height),
                          Qt::AlignRight | Qt::AlignVCenter,
                          QString::number(number));
    x += numberWidth + margin;

    // Badges at the right, one per main tag the fix changes.
    int right = rect.right() - margin;
    if (fix && (status == TrackStatus::ReadyToFix || status == TrackStatus::DontFix)) {
        QFont badgeFont = FontUtils::smallBold();
        badgeFont.setPointSizeF(qMax(6.0, badgeFont.pointSizeF() * 0.85));
        const QFontMetrics badgeMetrics(badgeFont);
        const QVector<Tag *> tags = fix->getTags();
        painter->setFont(badgeFont);
        for (int i = tags.size() - 1; i >= 0; --i) {
            Tag *tag = tags.at(i);
            if (!tag->getDefinition()->isPrimary() || !tag->isModified())
                continue;
            const QString text = badgeText(tag);
            const int width = badgeMetrics.horizontalAdvance(text) + 10;
            const int badgeHeight = badgeMetrics.height() + 2;
            const QRect badge(
                right - width, rect.top() + (height - badgeHeight) / 2, width, badgeHeight);
            if (badge.left() < x + 120)
                break;
            // Added tags in green, changed ones in the highlight colour, either
            // deep enough for the white text.
            QColor color = tag->getStatus() == Tag::Added ? QColor(0x2e, 0x9e, 0x4f)
                                                          : palette.color(QPalette::Highlight);
            color = PainterUtils::withContrast(color, Qt::white, Contrast::text);
            painter->setPen(Qt::NoPen);
            painter->setBrush(color);
            painter->drawRoundedRect(badge, 4, 4);
            painter->setPen(Qt::white);
            painter->drawText(badge, Qt::AlignCenter, text);
            right = badge.left() - 4;
        }
        painter->setFont(option.font);
    }

    const int textWidth = right - x - margin;
    const int titleWidth = qMin(metrics.horizontalAdvance(title), textWidth * 3 / 5);
    painter->setPen(palette.color(QPalette::Text));
    painter->drawText(QRect(x, rect.top(), titleWidth, height),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(title, Qt::ElideRight, titleWidth));
    x += titleWidth + margin;
    if (!artist.isEmpty() && right - x > 20) {
        painter->setPen(PainterUtils::secondaryTextColor(palette));
        painter->drawText(QRect(x, rect.top(), right - x - margin, height),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(artist, Qt::ElideRight, right - x - margin));
    }

    // The reason or the clash, under the names.
    const QString note = index.data(TrackListModel::NoteRole).toString();
    if (!note.isEmpty()) {
        const int noteLeft = box.right() + margin + iconSize + margin + numberWidth + margin;
        const QRect noteRect(noteLeft,
                             rect.bottom() - 4,
                             rect.right() - noteLeft - margin,
                             noteHeight(option.fontMetrics));
        painter->setPen(clash ? PainterUtils::warningTextColor(palette)
                              : PainterUtils::secondaryTextColor(palette));
        painter->drawText(noteRect,
                          Qt::AlignLeft | Qt::AlignTop,
                          metrics.elidedText(note, Qt::ElideRight, noteRect.width()));
        rect.setHeight(height + noteHeight(option.fontMetrics));
    }

    QColor line = palette.color(QPalette::WindowText);
    line.setAlpha(18);
    painter->setPen(line);
    painter->drawLine(QPoint(box.left(), rect.bottom()), QPoint(rect.right(), rect.bottom()));
}
