#include "ui/tracklistview.h"

#include "model/album.h"
#include "model/track.h"
#include "model/tracklistmodel.h"
#include "model/trackstatus.h"
#include "ui/painterutils.h"
#include "ui/trackeditor.h"
#include "ui/trackitemdelegate.h"

#include <QMouseEvent>
#include <QPainter>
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
    setModel(model);
    setItemDelegate(new TrackItemDelegate(this));
    // The editor opens on a click, never from the keyboard or a double click.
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
    });
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &TrackListView::closeEditor);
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
    connect(editor, &TrackEditor::sizeChanged, this, &TrackListView::relayout);
    connect(editor, &TrackEditor::tagsChanged, this, [this] {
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
    if (!checkBoxRect(row, baseHeight(index)).adjusted(-4, -4, 4, 4).contains(pos))
        return false;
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
