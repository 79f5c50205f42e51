/*
 * Lists the review's categories in the fixed order of a table, with rows whose flags lack
 * ItemIsSelectable acting as section headers; the delegate, the counting, the hiding and the
 * selection all tell headers from items by that flag alone. Counts come from the run through
 * countFor and are stored on each item under CountRole, where the delegate reads them to paint.
 * setRun and updateCounts refresh the numbers only, while updateVisibility recounts first and then
 * hides empty items and whole empty sections. scheduleCountUpdate folds a burst of calls into one
 * updateVisibility(true) through a zero-interval single-shot timer.
 */
#include "ui/sidebar.h"

#include "model/contrast.h"
#include "model/run.h"
#include "model/trackstatus.h"
#include "ui/fontutils.h"
#include "ui/painterutils.h"

#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {

// One row of the sidebar; header rows are added without ItemIsSelectable, which is how every other
// part of the sidebar recognises them.
struct Entry
{
    Sidebar::ItemId id;
    const char *text;
    bool header;
};

// The rows appear in this order, not in the order of the ItemId values; the texts are only marked
// for translation here and are translated when the constructor makes the items.
const Entry entries[] = {
    {Sidebar::TracksHeader, QT_TRANSLATE_NOOP("Sidebar", "Tracks"), true},
    {Sidebar::ReadyToFix, QT_TRANSLATE_NOOP("Sidebar", "Ready to Fix"), false},
    {Sidebar::Missing, QT_TRANSLATE_NOOP("Sidebar", "Missing"), false},
    {Sidebar::Duplicates, QT_TRANSLATE_NOOP("Sidebar", "Duplicates"), false},
    {Sidebar::DontRemove, QT_TRANSLATE_NOOP("Sidebar", "Don't Remove"), false},
    {Sidebar::DontFix, QT_TRANSLATE_NOOP("Sidebar", "Don't Fix"), false},
    {Sidebar::AlreadyFixed, QT_TRANSLATE_NOOP("Sidebar", "Already Fixed"), false},
    {Sidebar::CannotFix, QT_TRANSLATE_NOOP("Sidebar", "Cannot Fix"), false},
    {Sidebar::NotIdentified, QT_TRANSLATE_NOOP("Sidebar", "Not Identified"), false},
    {Sidebar::AlbumsHeader, QT_TRANSLATE_NOOP("Sidebar", "Albums"), true},
    {Sidebar::Incomplete, QT_TRANSLATE_NOOP("Sidebar", "Incomplete"), false},
    {Sidebar::MissingCover, QT_TRANSLATE_NOOP("Sidebar", "Missing Cover"), false},
    {Sidebar::ReportsHeader, QT_TRANSLATE_NOOP("Sidebar", "Reports"), true},
    {Sidebar::Statistics, QT_TRANSLATE_NOOP("Sidebar", "Statistics"), false},
    {Sidebar::Logs, QT_TRANSLATE_NOOP("Sidebar", "Logs"), false},
};

// Headers in small capitals, items with their count at the right.
class SidebarDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Headers take two text lines to leave room above each section; items take one line plus 12
    // pixels, so with a 16-pixel font a header is 32 high and an item 28.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool header = !(index.flags() & Qt::ItemIsSelectable);
        const int line = option.fontMetrics.height();
        return QSize(150, header ? line * 2 : line + 12);
    }

    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const bool header = !(index.flags() & Qt::ItemIsSelectable);
        const QPalette &palette = option.palette;
        painter->save();
        // Insets of 12 on the left and 10 on the right are shared by header and item text, so both
        // line up in one column.
        QRect rect = option.rect.adjusted(12, 0, -10, 0);
        if (header) {
            painter->setFont(FontUtils::smallBold());
            painter->setPen(PainterUtils::secondaryTextColor(palette));
            // Moving the top down a third sets the header text low, near the items it leads: a
            // 32-high row loses 10 pixels at the top.
            rect.setTop(rect.top() + rect.height() / 3);
            painter->drawText(
                rect, Qt::AlignLeft | Qt::AlignVCenter, index.data().toString().toUpper());
            // Restores before the early return so the header's font and pen do not carry into the
            // next row painted.
            painter->restore();
            return;
        }
        const bool selected = option.state & QStyle::State_Selected;
        if (selected) {
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            // Deepened where the desktop's highlight is too pale for its text.
            painter->setBrush(PainterUtils::withContrast(palette.color(QPalette::Highlight),
                                                         palette.color(QPalette::HighlightedText),
                                                         Contrast::text));
            // The selection is drawn as a rounded block inset 4 pixels at each side, in place of a
            // full-width highlight.
            painter->drawRoundedRect(option.rect.adjusted(4, 1, -4, -1), 5, 5);
        }
        if (option.state & QStyle::State_HasFocus)
            PainterUtils::focusFrame(*painter, option.rect.adjusted(2, -1, -2, 1), palette);
        const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        const QString count = QString::number(index.data(Sidebar::CountRole).toInt());
        painter->setFont(FontUtils::small());
        // The pill is the count's text width plus 6 pixels on each side: a count of 12 that
        // advances 14 pixels gets a 26-pixel pill, placed so its right edge meets rect.right() and
        // inset 4 pixels at top and bottom.
        const int countWidth = painter->fontMetrics().horizontalAdvance(count) + 12;
        const QRect countRect(
            rect.right() - countWidth + 1, rect.top() + 4, countWidth, rect.height() - 8);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        // The pill is the text colour made translucent, stronger on the selection so it still
        // shows against the highlight.
        QColor pill = text;
        pill.setAlpha(selected ? 60 : 30);
        painter->setBrush(pill);
        // A radius of half the height gives the pill fully round ends.
        painter->drawRoundedRect(countRect, countRect.height() / 2.0, countRect.height() / 2.0);
        painter->setPen(text);
        painter->drawText(countRect, Qt::AlignCenter, count);
        painter->setFont(option.font);
        // The name stops 6 pixels short of the pill and is elided at the right when the sidebar is
        // too narrow for it.
        const QRect textRect = rect.adjusted(4, 0, -countWidth - 6, 0);
        painter->drawText(textRect,
                          Qt::AlignLeft | Qt::AlignVCenter,
                          painter->fontMetrics().elidedText(
                              index.data().toString(), Qt::ElideRight, textRect.width()));
        painter->restore();
    }
};

// Without a run every count is 0. Album and report categories count their own lists, Statistics
// counts every track, the track categories count tracks by status, and headers, having no status,
// get 0.
int countFor(const Run *run, Sidebar::ItemId id)
{
    if (!run)
        return 0;
    switch (id) {
    case Sidebar::Incomplete:
        return run->getIncompleteAlbums().size();
    case Sidebar::MissingCover:
        return run->getAlbumsWithoutCover().size();
    case Sidebar::Statistics:
        return run->getTracks().size();
    case Sidebar::Logs:
        return run->getLogs().size();
    default:
        break;
    }
    const quint32 status = Sidebar::statusFor(id);
    return status ? run->countTracksWithStatus(status) : 0;
}

} // namespace

Sidebar::Sidebar(QWidget *parent)
    : QListWidget(parent)
    , countTimer(new QTimer(this))
{
    setAccessibleName(tr("Categories"));
    // A zero interval fires once control returns to the event loop, and each start() before then
    // restarts the same timer, so many calls in one burst give a single recount.
    countTimer->setSingleShot(true);
    countTimer->setInterval(0);
    // A category the user's choices fill shows at once; one they empty goes,
    // unless it is the one on show.
    connect(countTimer, &QTimer::timeout, this, [this] { updateVisibility(true); });
    setObjectName(QStringLiteral("sidebar"));
    setItemDelegate(new SidebarDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    for (const Entry &entry : entries) {
        // IdRole keeps the category because an item's row does not match its ItemId; counts start
        // at 0 until a run is set.
        auto *item = new QListWidgetItem(tr(entry.text), this);
        item->setData(IdRole, entry.id);
        item->setData(CountRole, 0);
        item->setFlags(entry.header ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
}

QSize Sidebar::sizeHint() const
{
    return QSize(190, QListWidget::sizeHint().height());
}

// Linear search by IdRole; nullptr for an id that has no row.
QListWidgetItem *Sidebar::item(ItemId id) const
{
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem *candidate = QListWidget::item(row);
        if (candidate->data(IdRole).toInt() == id)
            return candidate;
    }
    return nullptr;
}

Sidebar::ItemId Sidebar::currentId() const
{
    const QListWidgetItem *current = currentItem();
    // TracksHeader doubles as the answer when no item is current.
    return current ? static_cast<ItemId>(current->data(IdRole).toInt()) : TracksHeader;
}

void Sidebar::setCurrentId(ItemId id)
{
    // An id without a row leaves the current item as it was.
    if (QListWidgetItem *target = item(id))
        setCurrentItem(target);
}

quint32 Sidebar::statusFor(ItemId id)
{
    switch (id) {
    case ReadyToFix:
        return TrackStatus::ReadyToFix;
    case Missing:
        return TrackStatus::Missing;
    case Duplicates:
        return TrackStatus::Duplicate;
    case DontRemove:
        return TrackStatus::DontRemove;
    case DontFix:
        return TrackStatus::DontFix;
    case AlreadyFixed:
        return TrackStatus::AlreadyFixed;
    case CannotFix:
        return TrackStatus::CannotFix;
    case NotIdentified:
        return TrackStatus::NotIdentified;
    default:
        return 0;
    }
}

void Sidebar::setRun(Run *value)
{
    // The run is held through a QPointer, so once the run is destroyed countFor sees null and
    // every count falls to 0.
    run = value;
    updateCounts();
}

void Sidebar::updateCounts()
{
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem *entry = QListWidget::item(row);
        // Headers keep their count of 0; which items are hidden is left unchanged here.
        if (entry->flags() & Qt::ItemIsSelectable)
            entry->setData(CountRole,
                           countFor(run, static_cast<ItemId>(entry->data(IdRole).toInt())));
    }
}

void Sidebar::scheduleCountUpdate()
{
    countTimer->start();
}

void Sidebar::updateVisibility(bool keepCurrent)
{
    // Recounts first, so the hiding always works from fresh counts.
    updateCounts();
    QListWidgetItem *header = nullptr;
    bool anyUnderHeader = false;
    // A header is hidden when no item in its section has a count, so a section of empty categories
    // vanishes as a whole.
    auto closeHeader = [&] {
        if (header)
            header->setHidden(!anyUnderHeader);
    };
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem *entry = QListWidget::item(row);
        // A header ends the previous section and starts a new one.
        if (!(entry->flags() & Qt::ItemIsSelectable)) {
            closeHeader();
            header = entry;
            anyUnderHeader = false;
            continue;
        }
        const bool empty = entry->data(CountRole).toInt() == 0;
        // For example, with Ready to Fix at 5 and Missing at 0, Missing hides and the Tracks
        // header stays; with keepCurrent and Missing current, Missing stays on show though empty.
        entry->setHidden(empty && !(keepCurrent && entry == currentItem()));
        anyUnderHeader = anyUnderHeader || !empty;
    }
    // The last section has no header after it to close it, so it is closed here.
    closeHeader();
}

bool Sidebar::selectFirst()
{
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem *entry = QListWidget::item(row);
        // Hidden items are skipped, so after updateVisibility this picks the first non-empty
        // category in table order.
        if ((entry->flags() & Qt::ItemIsSelectable) && !entry->isHidden()) {
            setCurrentItem(entry);
            return true;
        }
    }
    return false;
}
