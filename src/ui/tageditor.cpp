/*
 * Edits one tag's new value in place. A clickable eliding label, or an image for a cover, shows
 * the value. A click builds, on first use, the editor widget for the tag's type and shows it in
 * place of the label. Each edit passes through handleValueChange, which updates the label and
 * stores the value as the tag's custom value unless it equals what the fix proposes; in that case
 * the custom value is cleared or set to the fix's override. hasUserValue decides the mark, and
 * setCustomMark turns it into a reset action and a styling property. Editing ends on return, on
 * the lyrics editor's done, or when focus is lost for a reason other than a popup or a window
 * switch.
 */
#include "ui/tageditor.h"

#include "model/album.h"
#include "model/albumutils.h"
#include "model/coverart.h"
#include "model/fix.h"
#include "model/inttagdefinition.h"
#include "model/tag.h"
#include "model/tagdefinition.h"
#include "model/tags.h"
#include "model/track.h"
#include "ui/albumpicker.h"
#include "ui/elidinglabel.h"
#include "ui/iconutils.h"
#include "ui/imagelabel.h"
#include "ui/multilineeditor.h"
#include "ui/painterutils.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QToolButton>

namespace {

bool isLyrics(const TagDefinition *definition)
{
    // Lyrics get a multiline editor and do not close on focus loss.
    return definition->getName() == QLatin1String(Tags::LYRICS);
}

bool isAlbum(const TagDefinition *definition)
{
    // Only the album's row gets the pick action and its button.
    return definition->getName() == QLatin1String(Tags::ALBUM_STRING);
}

} // namespace

TagEditor::TagEditor(Tag *tag, QWidget *parent)
    : QWidget(parent)
    , tag(tag)
{
    layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    const TagDefinition *definition = tag->getDefinition();
    // A cover shows as a 100-pixel image and never opens an editor, because createEditor makes
    // none for the image type.
    if (definition->type() == TagDefinition::ImageType) {
        auto *image = new ImageLabel(100, this);
        image->setCoverArt(CoverArt::fromVariant(tag->getValue()));
        display = image;
    } else {
        auto *label = new ElidingLabel(this);
        label->setClickable(true);
        label->setAccessibleName(definition->getLabel());
        label->setFullText(displayText(definition, tag->getValue()));
        connect(label, &ElidingLabel::clicked, this, &TagEditor::showEditor);
        // A value that reads as nothing still needs somewhere to click.
        label->setMinimumHeight(label->fontMetrics().height() + 6);
        display = label;
    }
    // An image keeps its own size at the top left and a stretch takes the rest; a text label takes
    // all the spare width.
    if (definition->type() == TagDefinition::ImageType) {
        layout->addWidget(display, 0, Qt::AlignLeft | Qt::AlignTop);
        layout->addStretch();
    } else {
        layout->addWidget(display, 1);
    }

    resetButton = new QToolButton(this);
    resetButton->setAutoRaise(true);
    resetButton->setIconSize(QSize(16, 16));
    // Stays hidden until setCustomMark gives it the reset action.
    resetButton->hide();
    layout->addWidget(resetButton, 0, Qt::AlignTop);

    if (isAlbum(definition)) {
        pickAlbumAction = new QAction(tr("Pick an Album..."), this);
        pickAlbumAction->setToolTip(tr("Move the track to another album"));
        IconUtils::setIcon(pickAlbumAction, QStringLiteral("ellipsis"));
        connect(pickAlbumAction, &QAction::triggered, this, &TagEditor::showAlbumPicker);
        // In sight whether the value is being edited or not: moving a track
        // is no edit of its album's name.
        pickAlbumButton = new QToolButton(this);
        pickAlbumButton->setObjectName(QStringLiteral("pickAlbumButton"));
        pickAlbumButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
        pickAlbumButton->setDefaultAction(pickAlbumAction);
        // The action's icon text would lose the dots that say a choice follows.
        pickAlbumButton->setText(pickAlbumAction->text());
        layout->addWidget(pickAlbumButton, 0, Qt::AlignVCenter);
    }

    // A tag that already holds a user value starts marked.
    setCustomMark(hasUserValue());
}

TagEditor::~TagEditor()
{
    // A line edit that loses its focus as the window goes would otherwise
    // report the end of its editing to an editor already half destroyed.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
}

AlbumPicker *TagEditor::getAlbumPicker() const
{
    return picker;
}

bool TagEditor::isEditing() const
{
    // An editor that has not been made yet counts as not editing. isHidden, unlike isVisible,
    // still counts an editor shown inside a hidden window.
    return editor && !editor->isHidden();
}

QString TagEditor::displayText(const TagDefinition *definition, const QVariant &value)
{
    switch (definition->type()) {
    case TagDefinition::IntType:
        // 0 reads as nothing, so a track number of 0 leaves the label empty rather than showing
        // "0".
        return value.toInt() == 0 ? QString() : QString::number(value.toInt());
    case TagDefinition::BoolType:
        return value.toBool() ? tr("Yes") : tr("No");
    case TagDefinition::StringType:
        return value.toString();
    default:
        return {};
    }
}

// Compares through the type's own conversion, so QVariant("5") and QVariant(5) match as ints, and
// an invalid variant matches an empty string.
bool TagEditor::isSameValue(const TagDefinition *definition, const QVariant &a, const QVariant &b)
{
    switch (definition->type()) {
    case TagDefinition::IntType:
        return a.toInt() == b.toInt();
    case TagDefinition::BoolType:
        return a.toBool() == b.toBool();
    case TagDefinition::StringType:
        return a.toString() == b.toString();
    default:
        return a == b;
    }
}

void TagEditor::createEditor()
{
    // Built once; every later showing reuses it.
    if (editor)
        return;
    const TagDefinition *definition = tag->getDefinition();
    switch (definition->type()) {
    case TagDefinition::StringType:
        if (isLyrics(definition)) {
            auto *text = new MultilineEditor(this);
            // Lyrics are committed only on done, not as they are typed.
            connect(text, &MultilineEditor::done, this, [this](const QString &value) {
                handleValueChange(value);
                hideEditor();
            });
            connect(text, &MultilineEditor::reset, this, &TagEditor::resetValue);
            editor = text;
        } else {
            auto *line = new QLineEdit(this);
            // About twenty average characters wide.
            line->setMinimumWidth(20 * line->fontMetrics().averageCharWidth());
            // textEdited, unlike textChanged, fires only for typing, never for a text set in code.
            connect(line,
                    &QLineEdit::textEdited,
                    this,
                    qOverload<const QString &>(&TagEditor::handleValueChange));
            connect(line, &QLineEdit::editingFinished, this, &TagEditor::hideEditor);
            // While it is being edited, the album's line carries the pick action inside it.
            if (pickAlbumAction)
                line->addAction(pickAlbumAction, QLineEdit::TrailingPosition);
            editor = line;
        }
        break;
    case TagDefinition::IntType: {
        auto *spin = new QSpinBox(this);
        // The cast relies on each IntType definition being an IntTagDefinition.
        const auto *range = static_cast<const IntTagDefinition *>(definition);
        spin->setRange(range->getMinimum(), range->getMaximum());
        // Every step or typed digit writes the tag at once.
        connect(spin,
                qOverload<int>(&QSpinBox::valueChanged),
                this,
                qOverload<int>(&TagEditor::handleValueChange));
        connect(spin, &QSpinBox::editingFinished, this, &TagEditor::hideEditor);
        editor = spin;
        break;
    }
    case TagDefinition::BoolType: {
        // A check box has no editingFinished. A toggle commits, and only focus loss, through the
        // event filter, closes it.
        auto *check = new QCheckBox(this);
        connect(check, &QCheckBox::toggled, this, qOverload<bool>(&TagEditor::handleValueChange));
        editor = check;
        break;
    }
    default:
        // A cover is not edited here.
        return;
    }
    // A screen reader names the field after its tag, as the row's label does.
    if (auto *text = qobject_cast<MultilineEditor *>(editor))
        text->getTextEdit()->setAccessibleName(definition->getLabel());
    else
        editor->setAccessibleName(definition->getLabel());
    // Hidden at first; showEditor loads the value and then shows it.
    editor->hide();
    // The lyrics end with their own "Done": moving to its toolbar is no end.
    if (!isLyrics(definition))
        editor->installEventFilter(this);
    // Index 1 is right after the display and before the reset and pick buttons.
    layout->insertWidget(1, editor, 1);
}

void TagEditor::setEditorValue(const QVariant &value)
{
    if (!editor)
        return;
    // Blocked so that loading a value does not come back as an edit and set a custom value.
    const QSignalBlocker blocker(editor);
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->setText(value.toString());
    else if (auto *spin = qobject_cast<QSpinBox *>(editor))
        spin->setValue(value.toInt());
    else if (auto *check = qobject_cast<QCheckBox *>(editor))
        check->setChecked(value.toBool());
    else if (auto *text = qobject_cast<MultilineEditor *>(editor))
        text->setText(value.toString());
}

void TagEditor::showEditor()
{
    createEditor();
    // Covers have no editor. An editor that is already open is not reloaded, which would throw
    // away the text being typed.
    if (!editor || isEditing())
        return;
    // Reloaded from the tag at each opening.
    setEditorValue(tag->getValue());
    display->hide();
    editor->show();
    if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        // The reset action lives inside the line while it shows.
        resetButton->hide();
        if (resetAction)
            line->addAction(resetAction, QLineEdit::TrailingPosition);
        line->setFocus(Qt::MouseFocusReason);
        // With everything selected, typing replaces the value.
        line->selectAll();
    } else if (auto *text = qobject_cast<MultilineEditor *>(editor)) {
        text->getTextEdit()->setFocus(Qt::MouseFocusReason);
    } else {
        editor->setFocus(Qt::MouseFocusReason);
    }
    // The editor, lyrics above all, may be taller than the label.
    emit sizeChanged();
}

void TagEditor::hideEditor()
{
    // Return ends editing, and hiding then loses the focus, which calls this again; the second
    // call finds the editor hidden and returns.
    if (!isEditing())
        return;
    // Ended from the keyboard: the keyboard stays on the value.
    const bool focused = editor->hasFocus() || editor->isAncestorOf(QApplication::focusWidget());
    editor->hide();
    display->show();
    if (focused && display->focusPolicy() != Qt::NoFocus)
        display->setFocus(Qt::OtherFocusReason);
    // Also moves the reset action from inside the line back to the button.
    setCustomMark(hasUserValue());
    emit sizeChanged();
}

bool TagEditor::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving the field ends the editing, as return does; a popup of our own
    // (the album picker) or another window coming to the front does not.
    if (watched == editor && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
            hideEditor();
    }
    // The event is never consumed, so the editor still receives it.
    return QWidget::eventFilter(watched, event);
}

void TagEditor::handleValueChange(const QString &value)
{
    handleValueChange(QVariant(value));
}

void TagEditor::handleValueChange(int value)
{
    handleValueChange(QVariant(value));
}

void TagEditor::handleValueChange(bool value)
{
    handleValueChange(QVariant(value));
}

// Suppose the fix proposes "Rock". Typing "Rock" clears the custom value and the mark goes; typing
// "Pop" stores "Pop". On a fix that clears the comment, typing the comment empty stores the empty
// override, so the fix's own value is kept.
void TagEditor::handleValueChange(const QVariant &value)
{
    updateDisplay(value);
    const QVariant proposal = proposedOverride();
    if (isSameValue(tag->getDefinition(), value, proposedValue())) {
        if (proposal.isValid())
            tag->setCustomValue(proposal);
        else
            tag->clearCustomValue();
    } else {
        tag->setCustomValue(value);
    }
    setCustomMark(hasUserValue());
    // Emitted on every call, even when the stored value is unchanged.
    emit valueChanged();
}

void TagEditor::resetValue()
{
    // The editor is loaded with signals blocked, then closed, then the value is committed like an
    // edit. That drops the custom value or restores the override.
    const QVariant computed = proposedValue();
    setEditorValue(computed);
    hideEditor();
    handleValueChange(computed);
}

QVariant TagEditor::proposedOverride() const
{
    const Fix *fix = tag->getFix();
    // Only a fix that clears comments proposes an override, and only for the comment tag.
    if (fix && fix->clearsComment() &&
        tag->getDefinition()->getName() == QLatin1String(Tags::COMMENT))
        return QVariant(QStringLiteral(""));
    return {};
}

QVariant TagEditor::proposedValue() const
{
    const QVariant proposal = proposedOverride();
    return proposal.isValid() ? proposal : tag->getPropertyValue();
}

bool TagEditor::hasUserValue() const
{
    if (!tag->hasCustomValue())
        return false;
    const QVariant proposal = proposedOverride();
    // A custom value equal to the override is the fix's own and gets no mark, for example an empty
    // comment on a fix that clears comments.
    return !proposal.isValid() ||
           !isSameValue(tag->getDefinition(), tag->getCustomValue(), proposal);
}

void TagEditor::showAlbumPicker()
{
    Fix *fix = tag->getFix();
    // One picker at a time; the QPointer turns null once the picker is destroyed, which allows
    // another. Without a fix there is no track to move.
    if (picker || !fix)
        return;
    // Owned by the line being edited, so that opening it does not end the editing.
    QWidget *anchor = isEditing() ? editor : display;
    picker = new AlbumPicker(fix->getTrack(), anchor);
    connect(picker, &AlbumPicker::albumPicked, this, &TagEditor::handleAlbumPicked);
    picker->popupBelow(anchor);
}

void TagEditor::handleAlbumPicked(Album *album)
{
    Fix *fix = tag->getFix();
    Track *track = fix ? fix->getTrack() : nullptr;
    // A null album is ignored.
    if (!album || !track)
        return;
    AlbumUtils::moveTrack(track, album);
    // Not valueChanged: the track editor rebuilds all its rows for the other album.
    emit multipleTagsChanged();
}

void TagEditor::updateDisplay(const QVariant &value)
{
    // A cover has no text to update.
    if (auto *label = qobject_cast<ElidingLabel *>(display))
        label->setFullText(displayText(tag->getDefinition(), value));
}

void TagEditor::setCustomMark(bool on)
{
    // Made only when first needed and deleted when the mark goes, so getResetAction is null
    // without a user value.
    if (on && !resetAction) {
        resetAction = new QAction(tr("Reset %1").arg(tag->getDefinition()->getLabel()), this);
        resetAction->setToolTip(resetAction->text());
        IconUtils::setIcon(resetAction, QStringLiteral("refresh"));
        connect(resetAction, &QAction::triggered, this, &TagEditor::resetValue);
        resetButton->setDefaultAction(resetAction);
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->addAction(resetAction, QLineEdit::TrailingPosition);
    } else if (!on && resetAction) {
        // Deleting the action takes it out of the line edit too.
        delete resetAction;
        resetAction = nullptr;
    }
    // Inside the line edit while that shows; beside the value otherwise.
    const bool inLine = qobject_cast<QLineEdit *>(editor) && isEditing();
    resetButton->setVisible(resetAction && !inLine);
    // A dynamic property for styling, repolished only when it flips.
    if (display->property("customValue").toBool() != on) {
        display->setProperty("customValue", on);
        PainterUtils::repolish(display);
    }
}
