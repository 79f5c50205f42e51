#pragma once

#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>

class Album;
class QTimeLine;
class Track;
class TrackEditor;
class TrackListModel;

// Tracks under their album headers. A click on a check box toggles the track
// or the album; a click on a track opens its editor under the row, growing
// into place. From the keyboard, Space toggles the current row, Return opens
// its editor and Escape closes it.
class TrackListView : public QListView
{
    Q_OBJECT

public:
    explicit TrackListView(QWidget *parent = nullptr);
    ~TrackListView() override;

    TrackListModel *trackModel() const { return model; }

    // The height the open editor adds under its row, as far as it has grown.
    int extraHeight(const QModelIndex &index) const;
    TrackEditor *getEditor() const;
    // True once the editor has grown to its full height.
    bool isEditorSettled() const;

    // Where a row's check box lies, for painting and for clicks.
    static QRect checkBoxRect(const QRect &rowRect, int rowHeight);
    // The height of a row without the editor under it, and of its first
    // line, where the check box is.
    int baseHeight(const QModelIndex &index) const;
    int lineHeight(const QModelIndex &index) const;

public slots:
    void openEditor(const QModelIndex &index);
    void closeEditor();

signals:
    // A track or an album was checked or unchecked, or the editor changed
    // something: the owner updates what depends on it.
    void changed();
    // A track moved to another album: the rows are grouped afresh, under
    // these albums.
    void regrouped(const QVector<Album *> &albums);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void updateGeometries() override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void placeEditor();
    void relayout();
    bool toggleAt(const QPoint &pos);
    bool toggle(const QModelIndex &index);
    // Puts each track under the header of its album again, when one moved;
    // the editor stays open on its track.
    void regroup();
    // Scrolls the open editor, and its row, into sight.
    void revealEditor();

    TrackListModel *model;
    QPointer<TrackEditor> editor;
    QWidget *editorFrame = nullptr;
    QPersistentModelIndex editorIndex;
    QTimeLine *timeLine;
    qreal grown = 0;
    QPersistentModelIndex pressed;
    bool regrouping = false;
};
