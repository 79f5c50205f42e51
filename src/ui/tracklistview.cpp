#include "ui/tracklistview.h"

#include "model/album.h"
#include "model/fix.h"
#include "model/run.h"
#include "model/track.h"
#include "model/tracklistmodel.h"
#include "model/trackstatus.h"
#include "ui/painterutils.h"
#include "ui/trackeditor.h"
#include "ui/trackitemdelegate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimeLine>

namespace {

// The editor grows over these frames of its time line.
const int firstFrame = 2;
const int lastFrame = 15;

} // namespace

TrackListView::TrackListView(QWidget *parent)
    : QListView(parent)
    , model(new TrackListModel(this))
    , timeLine(new QTimeLine(250, this))
{
    setObjectName(QStringLiteral("trackList"));
    setAccessibleName(tr("Tracks"));
    setModel(model);
    setItemDelegate(new TrackItemDelegate(this));
    // The editor opens on a click or on Return, never on a double click.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows are as wide as the list, laid out again when it narrows: their
    // texts and badges give way instead of going out of sight.
    setResizeMode(QListView::Adjust);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    // Room for a row's check box, status, number, some of its title and a
    // badge, so that the review still fits an 800 by 600 window.
    const int m = fontMetrics().horizontalAdvance(QLatin1Char('m'));
    setMinimumSize(30 * m, 12 * m);
    timeLine->setFrameRange(firstFrame, lastFrame);
    connect(timeLine, &QTimeLine::frameChanged, this, [this](int frame) {
        grown = qreal(frame) / lastFrame;
        relayout();
        revealEditor();
    });
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (!regrouping)
            closeEditor();
    });
}

TrackListView::~TrackListView()
{
    timeLine->stop();
    // The editor goes with the list's children, after the list itself.
    if (editor)
        disconnect(editor, nullptr, this, nullptr);
}

QRect TrackListView::checkBoxRect(const QRect &rowRect, int rowHeight)
{
    const int side = 16;
    return QRect(rowRect.left() + 10, rowRect.top() + (rowHeight - side) / 2, side, side);
}

int TrackListView::baseHeight(const QModelIndex &index) const
{
    if (model->typeForRow(index.row()) == QLatin1String("Album"))
        return TrackItemDelegate::albumRowHeight(fontMetrics());
    const bool noted = !index.data(TrackListModel::NoteRole).toString().isEmpty();
    return TrackItemDelegate::trackRowHeight(fontMetrics()) +
           (noted ? TrackItemDelegate::noteHeight(fontMetrics()) : 0);
}

int TrackListView::lineHeight(const QModelIndex &index) const
{
    if (model->typeForRow(index.row()) == QLatin1String("Album"))
        return TrackItemDelegate::albumRowHeight(fontMetrics());
    return TrackItemDelegate::trackRowHeight(fontMetrics());
}

TrackEditor *TrackListView::getEditor() const
{
    return editor;
}

int TrackListView::extraHeight(const QModelIndex &index) const
{
    if (!editor || !editorIndex.isValid() || index != QModelIndex(editorIndex))
        return 0;
    return qRound(editor->sizeHint().height() * grown);
}

bool TrackListView::isEditorSettled() const
{
    return editor && grown >= 1.0 && timeLine->state() == QTimeLine::NotRunning;
}

void TrackListView::openEditor(const QModelIndex &index)
{
    Track *track = model->trackAt(index.row());
    if (!track || track->getStatus() == TrackStatus::Missing)
        return;
    if (editor && editor->getTrack() == track)
        return;
    closeEditor();
    setCurrentIndex(index);
    editorIndex = index;
    editorFrame = new QWidget(viewport());
    editorFrame->setObjectName(QStringLiteral("editorFrame"));
    editor = new TrackEditor(editorFrame);
    editor->setDataFromIndex(index);
    connect(editor, &TrackEditor::closed, this, &TrackListView::closeEditor);
    connect(editor, &TrackEditor::sizeChanged, this, [this] {
        relayout();
        revealEditor();
    });
    connect(editor, &TrackEditor::tagsChanged, this, [this] {
        regroup();
        model->refreshAll();
        emit changed();
    });
    grown = 0;
    editorFrame->show();
    editor->show();
    timeLine->stop();
    timeLine->start();
    relayout();
}

void TrackListView::closeEditor()
{
    if (!editorFrame)
        return;
    timeLine->stop();
    // The keyboard's place stays in the list, on the track.
    if (editorFrame->isAncestorOf(QApplication::focusWidget()))
        setFocus(Qt::OtherFocusReason);
    // The editor may be the one asking: it goes once its signal is done.
    editorFrame->hide();
    editorFrame->deleteLater();
    editorFrame = nullptr;
    editor = nullptr;
    editorIndex = QPersistentModelIndex();
    grown = 0;
    relayout();
}

void TrackListView::relayout()
{
    // The rows' heights change with the editor: lay them out again at once,
    // so the editor and the rows below move together.
    doItemsLayout();
    placeEditor();
    viewport()->update();
}

void TrackListView::regroup()
{
    QVector<Track *> tracks;
    bool grouped = true;
    Album *header = nullptr;
    for (QObject *item : model->getItems()) {
        if (auto *album = qobject_cast<Album *>(item)) {
            header = album;
        } else if (auto *track = qobject_cast<Track *>(item)) {
            tracks.append(track);
            const Fix *fix = track->getSelectedFix();
            if (fix && fix->getAlbum() && fix->getAlbum() != header)
                grouped = false;
        }
    }
    if (grouped)
        return;
    Run::sortTracks(tracks);
    QVector<Album *> albums;
    const QVector<QObject *> rows = Run::albumize(tracks, albums);
    const Track *open = editor ? editor->getTrack() : nullptr;
    regrouping = true;
    model->setItems(rows);
    regrouping = false;
    if (editor) {
        editorIndex = model->index(model->rowOf(open));
        setCurrentIndex(editorIndex);
    }
    relayout();
    // The track may have gone anywhere in the list: its row comes first.
    if (editorIndex.isValid()) {
        const QRect row = visualRect(editorIndex);
        if (row.top() < 0 || row.top() >= viewport()->height())
            scrollTo(editorIndex, QAbstractItemView::PositionAtTop);
    }
    revealEditor();
    emit regrouped(albums);
}

void TrackListView::revealEditor()
{
    if (!editor || !editorIndex.isValid())
        return;
    // Up as far as the whole of the row and the editor shows, or the row
    // reaches the top. Never back down: a user who scrolled into a tall
    // editor stays where the field being edited is.
    const QRect row = visualRect(editorIndex);
    if (row.top() < 0 || row.bottom() < viewport()->height())
        return;
    const int delta = qMin(row.bottom() - viewport()->height() + 1, row.top());
    if (delta > 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + delta);
}

void TrackListView::placeEditor()
{
    if (!editorFrame || !editor)
        return;
    if (!editorIndex.isValid()) {
        closeEditor();
        return;
    }
    const QRect row = visualRect(editorIndex);
    const int top = row.top() + baseHeight(editorIndex);
    const int fullHeight = editor->sizeHint().height();
    editorFrame->setGeometry(row.left(), top, viewport()->width(), extraHeight(editorIndex));
    editor->setGeometry(0, 0, viewport()->width(), fullHeight);
}

void TrackListView::updateGeometries()
{
    QListView::updateGeometries();
    placeEditor();
}

void TrackListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    placeEditor();
}

void TrackListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    placeEditor();
}

bool TrackListView::toggleAt(const QPoint &pos)
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return false;
    const QRect row = visualRect(index);
    if (!checkBoxRect(row, lineHeight(index)).adjusted(-4, -4, 4, 4).contains(pos))
        return false;
    return toggle(index);
}

bool TrackListView::toggle(const QModelIndex &index)
{
    if (Track *track = model->trackAt(index.row())) {
        track->toggleChecked();
        // The album's box follows its tracks.
        model->refreshAll();
    } else if (Album *album = model->albumAt(index.row())) {
        album->toggleChecked();
        model->refresh(album);
    } else {
        return false;
    }
    emit changed();
    return true;
}

void TrackListView::keyPressEvent(QKeyEvent *event)
{
    // Keys the editor's fields leave unused come here too.
    const QModelIndex index = currentIndex();
    switch (event->key()) {
    case Qt::Key_Space:
        if (index.isValid() && toggle(index))
            return;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (index.isValid() && model->trackAt(index.row())) {
            openEditor(index);
            return;
        }
        break;
    case Qt::Key_Escape:
        if (editorFrame) {
            closeEditor();
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

void TrackListView::mousePressEvent(QMouseEvent *event)
{
    pressed = QPersistentModelIndex();
    if (event->button() != Qt::LeftButton) {
        QListView::mousePressEvent(event);
        return;
    }
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid() && event->pos().y() - visualRect(index).top() >= baseHeight(index)) {
        // Inside the editor's space of the row: the editor handles it.
        return;
    }
    pressed = index;
}

void TrackListView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !pressed.isValid()) {
        QListView::mouseReleaseEvent(event);
        return;
    }
    const QModelIndex index = indexAt(event->pos());
    const bool same = index == QModelIndex(pressed);
    pressed = QPersistentModelIndex();
    if (!same)
        return;
    if (toggleAt(event->pos()))
        return;
    if (model->trackAt(index.row()))
        openEditor(index);
}

void TrackListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click is two clicks, no more: it neither edits nor toggles twice.
    event->accept();
}

void TrackListView::paintEvent(QPaintEvent *event)
{
    if (model->rowCount() == 0) {
        QPainter painter(viewport());
        PainterUtils::centeredMessage(painter,
                                      tr("No Tracks"),
                                      viewport()->rect(),
                                      PainterUtils::secondaryTextColor(palette()));
        return;
    }
    QListView::paintEvent(event);
}
