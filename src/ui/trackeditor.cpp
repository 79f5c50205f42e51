/*
 * Shows one track in a panel: a vertical toolbar with three exclusive modes and three commands,
 * beside a content area. The area holds a reason label and, under it, a page that is thrown away
 * and rebuilt on every mode switch, track change or album move. In the two tag modes the page is a
 * grid with a row per tag of the selected fix: label, old value, status symbol and a TagEditor. In
 * info mode it lists facts about the file. setTrack registers the editor on its track and drops
 * the page if the track is destroyed. Edits reported by the rows refresh the symbol, the track
 * status and the reason, and pageChanged grows the window to fit.
 */
#include "ui/trackeditor.h"

#include "model/album.h"
#include "model/coverart.h"
#include "model/fix.h"
#include "model/tag.h"
#include "model/tagdefinition.h"
#include "model/tags.h"
#include "model/track.h"
#include "model/tracklistmodel.h"
#include "ui/desktopactions.h"
#include "ui/elidinglabel.h"
#include "ui/iconutils.h"
#include "ui/imagelabel.h"
#include "ui/painterutils.h"
#include "ui/tageditor.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QModelIndex>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The same side as a TagEditor's cover, so the old and new covers match.
const int coverSide = 100;

// The file's value as it was read, dimmed beside the new one; nothing for a
// value the file did not have.
QWidget *oldValueWidget(const Tag *tag, QWidget *parent)
{
    const TagDefinition *definition = tag->getDefinition();
    const QVariant &value = tag->getOldValue();
    QWidget *widget = nullptr;
    switch (definition->type()) {
    case TagDefinition::StringType:
        // Empty strings and 0 give no widget, just as displayText reads them as nothing.
        if (!value.toString().isEmpty())
            widget = new ElidingLabel(value.toString(), parent);
        break;
    case TagDefinition::IntType:
        if (value.toInt() != 0)
            widget = new ElidingLabel(QString::number(value.toInt()), parent);
        break;
    // A bool always gets a box, disabled, since false is a value and not an absence.
    case TagDefinition::BoolType: {
        auto *check = new QCheckBox(parent);
        check->setChecked(value.toBool());
        check->setEnabled(false);
        // Tells a screen reader this box is the file's value, not the new one.
        check->setAccessibleName(TrackEditor::tr("%1 in the file").arg(definition->getLabel()));
        widget = check;
        break;
    }
    case TagDefinition::ImageType: {
        const CoverArt cover = CoverArt::fromVariant(value);
        if (!cover.isNull()) {
            auto *image = new ImageLabel(coverSide, parent);
            image->setCoverArt(cover);
            widget = image;
        }
        break;
    }
    }
    // Lets styling tell old values from new ones.
    if (widget)
        widget->setProperty("old", true);
    return widget;
}

} // namespace

TrackEditor::TrackEditor(QWidget *parent)
    : QWidget(parent)
{
    // Paints the base colour behind the whole editor.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    toolBar = new QToolBar(this);
    toolBar->setOrientation(Qt::Vertical);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar->setIconSize(QSize(16, 16));
    toolBar->setMovable(false);

    modeGroup = new QActionGroup(this);
    // Checking one mode unchecks the other two.
    modeGroup->setExclusive(true);
    // triggered fires only when the user acts, which is why each show method checks its own action
    // when it is called from code.
    auto addMode = [this](const QString &text, void (TrackEditor::*slot)()) {
        auto *action = new QAction(text, this);
        action->setCheckable(true);
        modeGroup->addAction(action);
        toolBar->addAction(action);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    changesAction = addMode(tr("Changes"), &TrackEditor::showChanges);
    allTagsAction = addMode(tr("All Tags"), &TrackEditor::showAll);
    infoAction = addMode(tr("File information"), &TrackEditor::showInfo);
    changesAction->setChecked(true);
    toolBar->addSeparator();

    // Commands are plain, not checkable, and belong to no group.
    auto addCommand = [this](const QString &text, const char *icon, void (TrackEditor::*slot)()) {
        auto *action = new QAction(text, this);
        IconUtils::setIcon(action, QLatin1String(icon));
        toolBar->addAction(action);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    playAction = addCommand(tr("Play"), "play", &TrackEditor::playTrack);
    folderAction = addCommand(tr("Show in Folder"), "search", &TrackEditor::showFolder);
    // Only emits closed; whoever holds the editor decides what closing means.
    closeAction = addCommand(tr("Close"), "close", &TrackEditor::close);
    layout->addWidget(toolBar);

    area = new QWidget(this);
    auto *areaLayout = new QVBoxLayout(area);
    areaLayout->setContentsMargins(12, 10, 12, 10);
    areaLayout->setSpacing(0);
    reasonLabel = new QLabel(area);
    reasonLabel->setObjectName(QStringLiteral("reasonLabel"));
    reasonLabel->setWordWrap(true);
    reasonLabel->setContentsMargins(0, 0, 0, 8);
    // The reason can be selected and copied.
    reasonLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    reasonLabel->hide();
    areaLayout->addWidget(reasonLabel);
    // The rows keep to the top however tall the toolbar makes the editor.
    areaLayout->addStretch();
    layout->addWidget(area, 1);
}

TrackEditor::~TrackEditor()
{
    // Rows that lose their focus as the editor goes report to it no more.
    for (TagEditor *child : findChildren<TagEditor *>())
        disconnect(child, nullptr, this, nullptr);
    // Unregisters only if the track still points here, so an editor that has since taken the track
    // over is left alone.
    if (track && track->getEditor() == this)
        track->setEditor(nullptr);
}

Track *TrackEditor::getTrack() const
{
    return track;
}

void TrackEditor::setDataFromIndex(const QModelIndex &index)
{
    setTrack(index.data(TrackListModel::ObjectRole).value<TrackPointer>());
}

void TrackEditor::setTrack(Track *value)
{
    // For the same track nothing is reconnected, but the reason and page are still rebuilt, so
    // calling again refreshes the view.
    if (track != value) {
        if (track) {
            // Drops every connection from the old track, including the destroyed handler below.
            disconnect(track, nullptr, this, nullptr);
            if (track->getEditor() == this)
                track->setEditor(nullptr);
        }
        track = value;
        if (track) {
            track->setEditor(this);
            // The rows point into the track's fixes, which go with it.
            connect(track, &QObject::destroyed, this, [this] {
                clearPage();
                pageChanged();
            });
        }
    }
    // Rebuilds the page in whichever mode is current.
    updateReason();
    switch (mode) {
    case ChangesMode:
        showChanges();
        break;
    case AllTagsMode:
        showAll();
        break;
    case InfoMode:
        showInfo();
        break;
    }
}

void TrackEditor::showChanges()
{
    mode = ChangesMode;
    changesAction->setChecked(true);
    layoutProperties(true);
}

void TrackEditor::showAll()
{
    mode = AllTagsMode;
    allTagsAction->setChecked(true);
    layoutProperties(false);
}

void TrackEditor::clearPage()
{
    // Later: a row's own signal may be what got us here.
    if (page) {
        page->hide();
        // Hidden at once, since the deletion waits for the event loop.
        page->deleteLater();
    }
    // Pointers and maps are emptied now, even though the widgets live a little longer, so no
    // lookup reaches the old page.
    page = nullptr;
    grid = nullptr;
    noChangesLabel = nullptr;
    rowNames.clear();
    tagEditors.clear();
    symbolLabels.clear();
    infoValues.clear();
}

QWidget *TrackEditor::newPage()
{
    clearPage();
    page = new QWidget(area);
    grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(6);
    // Under the reason.
    static_cast<QVBoxLayout *>(area->layout())->insertWidget(1, page);
    return page;
}

QLabel *TrackEditor::propertyLabel(const QString &text)
{
    // Shown in upper case. The property lets styling pick these labels out.
    auto *label = new QLabel(text.toUpper(), page);
    label->setProperty("property", true);
    return label;
}

void TrackEditor::layoutProperties(bool changesOnly)
{
    newPage();
    // With no track or no selected fix there are no rows, so the page says "No changes".
    Fix *fix = track ? track->getSelectedFix() : nullptr;
    int row = 0;
    if (fix) {
        for (Tag *tag : fix->getTags()) {
            // In changes mode only modified tags get a row.
            if (!changesOnly || tag->isModified())
                addTagRow(row++, tag);
        }
    }
    // Also shown in the all-tags mode when there is no fix.
    if (row == 0) {
        noChangesLabel = new QLabel(tr("No changes"), page);
        noChangesLabel->setMargin(20);
        noChangesLabel->setAlignment(Qt::AlignCenter);
        grid->addWidget(noChangesLabel, 0, 0);
    } else {
        // The two values share the width; the label and symbol take what they need.
        grid->setColumnStretch(1, 2);
        grid->setColumnStretch(3, 3);
    }
    page->show();
    pageChanged();
}

void TrackEditor::addTagRow(int row, Tag *tag)
{
    const TagDefinition *definition = tag->getDefinition();
    const QString &name = definition->getName();
    const bool image = definition->type() == TagDefinition::ImageType;
    const bool lyrics = name == QLatin1String(Tags::LYRICS);
    // Tall rows read from their top.
    const Qt::Alignment vertical = image || lyrics ? Qt::AlignTop : Qt::AlignVCenter;

    grid->addWidget(propertyLabel(definition->getLabel()), row, 0, Qt::AlignRight | vertical);
    // A value the file lacked leaves its cell empty.
    if (QWidget *old = oldValueWidget(tag, page))
        grid->addWidget(old, row, 1, Qt::AlignLeft | vertical);

    auto *symbol = new QLabel(page);
    symbol->setProperty("symbol", true);
    symbol->setAlignment(Qt::AlignCenter);
    // At least as wide as an arrow plus 8 pixels, so column 2 has a steady width.
    symbol->setMinimumWidth(symbol->fontMetrics().horizontalAdvance(QStringLiteral("\u2192")) + 8);
    grid->addWidget(symbol, row, 2, vertical);
    // Keyed by tag name, so updateSymbol finds nothing for a tag that has no row in this mode.
    symbolLabels.insert(name, symbol);
    updateSymbol(tag);

    auto *editor = new TagEditor(tag, page);
    grid->addWidget(editor, row, 3, vertical);
    tagEditors.insert(name, editor);
    rowNames.append(name);
    // Captures the tag, so one slot serves every row.
    connect(editor, &TagEditor::valueChanged, this, [this, tag] { tagValueChanged(tag); });
    connect(editor, &TagEditor::multipleTagsChanged, this, &TrackEditor::albumChanged);
    connect(editor, &TagEditor::sizeChanged, this, &TrackEditor::pageChanged);
}

void TrackEditor::updateSymbol(Tag *tag)
{
    QLabel *symbol = symbolLabels.value(tag->getDefinition()->getName());
    // The tag has no row on this page.
    if (!symbol)
        return;
    // The status number serves both as the tool tip and as the styling property.
    const QString status = QString::number(tag->getStatus());
    symbol->setText(tag->getSymbol());
    symbol->setToolTip(status);
    // Repolished only when the status changes.
    if (symbol->property("status").toString() != status) {
        symbol->setProperty("status", status);
        PainterUtils::repolish(symbol);
    }
}

void TrackEditor::tagValueChanged(Tag *tag)
{
    updateSymbol(tag);
    // An edit can make an already fixed track worth writing, or the reverse.
    if (track)
        track->updateTrackStatus();
    // A new number may make or end a clash.
    updateReason();
    emit tagsChanged();
}

void TrackEditor::albumChanged()
{
    // Another fix may be selected now: its rows replace these.
    updateReason();
    // The page is rebuilt in the current mode.
    if (mode == InfoMode)
        showInfo();
    else
        layoutProperties(mode == ChangesMode);
    emit tagsChanged();
}

void TrackEditor::addInfoRow(const QString &label, const QString &value, Qt::TextElideMode elide)
{
    // Appended after the last row in use.
    const int row = grid->rowCount();
    grid->addWidget(propertyLabel(label), row, 0, Qt::AlignRight | Qt::AlignVCenter);
    auto *text = new ElidingLabel(value, page);
    text->setElideMode(elide);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(text, row, 1);
    // Keyed by the translated label; getInfoText looks values up the same way.
    infoValues.insert(label, text);
}

void TrackEditor::addLinkRow(const QString &label, const QString &entity, const QString &id)
{
    // A missing id gives no row.
    if (id.isEmpty())
        return;
    const int row = grid->rowCount();
    grid->addWidget(propertyLabel(label), row, 0, Qt::AlignRight | Qt::AlignVCenter);
    // Both parts are escaped because the label is rich text.
    const QString url = QStringLiteral("https://musicbrainz.org/%1/%2").arg(entity, id);
    auto *link = new QLabel(
        QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), id.toHtmlEscaped()), page);
    link->setTextFormat(Qt::RichText);
    link->setOpenExternalLinks(true);
    link->setTextInteractionFlags(Qt::TextBrowserInteraction);
    grid->addWidget(link, row, 1);
    infoValues.insert(label, link);
}

void TrackEditor::showInfo()
{
    mode = InfoMode;
    infoAction->setChecked(true);
    newPage();
    grid->setColumnStretch(1, 1);
    const QString path = track ? track->getPath() : QString();
    const QFileInfo info(path);
    const QLocale locale;

    addInfoRow(tr("Location"), QDir::toNativeSeparators(path), Qt::ElideMiddle);
    // Only a track marked as duplicate that names its original gets this row.
    if (track && track->getStatus() == TrackStatus::Duplicate && track->getDuplicateOf())
        addInfoRow(tr("Duplicate of"),
                   QDir::toNativeSeparators(track->getDuplicateOf()->getPath()),
                   Qt::ElideMiddle);
    // Size and date only for a file that exists at the path.
    if (info.exists()) {
        addInfoRow(tr("Size"),
                   locale.formattedDataSize(info.size(), 1, QLocale::DataSizeTraditionalFormat),
                   Qt::ElideRight);
        const QDateTime modified = info.lastModified();
        addInfoRow(tr("Date modified"),
                   locale.toString(modified.date(), QLocale::LongFormat) + QLatin1Char(' ') +
                       locale.toString(modified.time(), QLocale::ShortFormat),
                   Qt::ElideRight);
    }
    // -1 stands for no track. A negative duration falls back to the tags' length, and 0 adds no
    // row.
    int seconds = track ? track->getDuration() : -1;
    if (seconds < 0 && track && track->getTags())
        seconds = track->getTags()->length;
    if (seconds > 0)
        addInfoRow(tr("Duration"), formatDuration(seconds), Qt::ElideRight);
    // What the save writes where a fix is chosen, else what the file holds.
    const Tags *ids = track ? track->getSelectedFix() : nullptr;
    // With no selected fix, the ids come from the file's own tags.
    if (!ids && track)
        ids = track->getTags();
    if (ids) {
        addLinkRow(tr("Recording"), QStringLiteral("recording"), ids->getRecordingMbid());
        addLinkRow(tr("Release"), QStringLiteral("release"), ids->getReleaseMbid());
    }
    page->show();
    pageChanged();
}

// 3725 seconds gives 1, 2 and 5, so "1:02:05"; 125 gives "2:05". Minutes are padded only after
// hours.
QString TrackEditor::formatDuration(int seconds)
{
    const int hours = seconds / 3600;
    const int minutes = seconds / 60 % 60;
    const int rest = seconds % 60;
    if (hours > 0)
        return QString::asprintf("%d:%02d:%02d", hours, minutes, rest);
    return QString::asprintf("%d:%02d", minutes, rest);
}

void TrackEditor::playTrack()
{
    if (track)
        DesktopActions::open(this, track->getPath());
}

void TrackEditor::showFolder()
{
    if (track)
        DesktopActions::showInFolder(this, track->getPath());
}

void TrackEditor::close()
{
    emit closed();
}

TagEditor *TrackEditor::getTagEditor(const QString &name) const
{
    return tagEditors.value(name);
}

QLabel *TrackEditor::getSymbolLabel(const QString &name) const
{
    return symbolLabels.value(name);
}

QStringList TrackEditor::getRowNames() const
{
    return rowNames;
}

QString TrackEditor::getInfoText(const QString &label) const
{
    // A link row is a plain QLabel, so its markup comes back. An eliding label gives its full,
    // unelided text, and an unknown label gives an empty string.
    const QLabel *value = infoValues.value(label);
    const auto *eliding = qobject_cast<const ElidingLabel *>(value);
    if (!eliding && value)
        return value->text();
    return eliding ? eliding->getFullText() : QString();
}

void TrackEditor::updateReason()
{
    const QString reason = track ? TrackListModel::noteFor(track) : QString();
    reasonLabel->setText(reason);
    // A clash is worth the warning colour; a reason for leaving the track
    // alone is only information.
    const Fix *fix = track ? track->getSelectedFix() : nullptr;
    // A clash means the album has another track that collides with this one.
    const bool clash = fix && fix->getAlbum() && fix->getAlbum()->getClashingTrack(track);
    // Through a sheet of its own: the window's style sheet would override a
    // palette.
    const QColor color = clash ? PainterUtils::warningTextColor(area->palette())
                               : PainterUtils::secondaryTextColor(area->palette());
    reasonLabel->setStyleSheet(QStringLiteral("color: %1").arg(color.name(QColor::HexArgb)));
    // Visibility changes, and the resize that follows, happen only when the reason appears or
    // disappears.
    if (reasonLabel->isHidden() != reason.isEmpty()) {
        reasonLabel->setVisible(!reason.isEmpty());
        pageChanged();
    }
}

void TrackEditor::pageChanged()
{
    updateGeometry();
    emit sizeChanged();
    // A window too short for the rows grows, as far as the screen allows.
    QWidget *top = window();
    // Nothing to resize when the editor is its own window or its window is hidden.
    if (top == this || !top->isVisible())
        return;
    // Activated first so that sizeHint counts the new rows.
    if (QLayout *topLayout = top->layout())
        topLayout->activate();
    const int needed = top->sizeHint().height();
    // The window only grows here, never shrinks.
    if (needed <= top->height())
        return;
    int height = needed;
    if (const QScreen *screen = top->screen())
        height = qMin(height, screen->availableGeometry().height());
    top->resize(top->width(), height);
}
