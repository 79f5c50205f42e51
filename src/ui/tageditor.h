#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>

class Album;
class AlbumPicker;
class Fix;
class QAction;
class QHBoxLayout;
class QToolButton;
class Tag;
class TagDefinition;

// The new value of one tag in the track editor: shown as a label until
// clicked, then edited with the widget its kind of value calls for. A value
// that differs from what the fix proposes is kept as the tag's custom value
// and marked, with an action to reset it; typing the proposed value back
// drops the mark again. The album's editor also moves the track to another
// album.
class TagEditor : public QWidget
{
    Q_OBJECT

public:
    explicit TagEditor(Tag *tag, QWidget *parent = nullptr);
    ~TagEditor() override;

    Tag *getTag() const { return tag; }
    // An eliding label, or an image label for the cover.
    QWidget *getDisplayWidget() const { return display; }
    // Created the first time the editor is shown.
    QWidget *getEditorWidget() const { return editor; }
    bool isEditing() const;
    // Only while the tag holds a custom value.
    QAction *getResetAction() const { return resetAction; }
    // The album's row only: the action, shown as a button beside the value
    // and inside the line while it is edited.
    QAction *getPickAlbumAction() const { return pickAlbumAction; }
    QToolButton *getPickAlbumButton() const { return pickAlbumButton; }
    AlbumPicker *getAlbumPicker() const;

    // How a value reads in the label: numbers 0 and empty texts as nothing.
    static QString displayText(const TagDefinition *definition, const QVariant &value);
    // Whether a value the user gave is the one the fix proposes anyway.
    static bool isSameValue(const TagDefinition *definition, const QVariant &a, const QVariant &b);

public slots:
    void showEditor();
    void hideEditor();
    void handleValueChange(const QString &value);
    void handleValueChange(int value);
    void handleValueChange(bool value);
    void handleValueChange(const QVariant &value);
    void resetValue();
    void showAlbumPicker();
    void handleAlbumPicked(Album *album);

signals:
    void valueChanged();
    // The track changed album: every row may read differently now.
    void multipleTagsChanged();
    // The editor opened or closed, which may change the height of the row.
    void sizeChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createEditor();
    void setEditorValue(const QVariant &value);
    void updateDisplay(const QVariant &value);
    void setCustomMark(bool on);
    // What the fix proposes beyond its properties: the cleared comment, which
    // it holds as an override of its own. Invalid when there is none.
    QVariant proposedOverride() const;
    // What the fix proposes, that override included.
    QVariant proposedValue() const;
    // An override the user gave, not the fix's own.
    bool hasUserValue() const;

    Tag *tag = nullptr;
    QHBoxLayout *layout = nullptr;
    QWidget *display = nullptr;
    QWidget *editor = nullptr;
    QAction *resetAction = nullptr;
    QToolButton *resetButton = nullptr;
    QAction *pickAlbumAction = nullptr;
    QToolButton *pickAlbumButton = nullptr;
    QPointer<AlbumPicker> picker;
};
