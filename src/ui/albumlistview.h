#pragma once

#include <QListView>
#include <QPersistentModelIndex>

class AlbumListModel;

// Albums as a grid of covers, each with its name and check box. A click on a
// cell opens its tracks (so does Return); a click on the check box toggles the
// album (so does Space).
class AlbumListView : public QListView
{
    Q_OBJECT

public:
    static constexpr int cellWidth = 170;
    static constexpr int cellHeight = 200;

    explicit AlbumListView(QWidget *parent = nullptr);

    AlbumListModel *albumModel() const { return model; }
    // Where a cell's check box lies.
    static QRect checkBoxRect(const QRect &cell);
    static QRect coverRect(const QRect &cell);

signals:
    void albumActivated(const QModelIndex &index);
    void changed();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void toggle(const QModelIndex &index);

    AlbumListModel *model;
    QPersistentModelIndex pressed;
};
