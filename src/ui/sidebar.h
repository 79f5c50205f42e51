#pragma once

#include <QListWidget>
#include <QPointer>

class QTimer;
class Run;

// The categories of the review: tracks by status, albums that need a look,
// and the reports. Each item shows its count and hides when there is nothing
// in it.
class Sidebar : public QListWidget
{
    Q_OBJECT

public:
    enum ItemId {
        TracksHeader = 2,
        AlreadyFixed = 3,
        ReadyToFix = 4,
        DontFix = 5,
        CannotFix = 6,
        Missing = 7,
        Duplicates = 8,
        DontRemove = 9,
        NotIdentified = 10,
        AlbumsHeader = 11,
        Incomplete = 12,
        MissingCover = 13,
        ReportsHeader = 15,
        Statistics = 16,
        Logs = 17
    };
    Q_ENUM(ItemId)

    static constexpr int IdRole = Qt::UserRole + 1;
    static constexpr int CountRole = Qt::UserRole + 2;

    explicit Sidebar(QWidget *parent = nullptr);

    using QListWidget::item;
    QListWidgetItem *item(ItemId id) const;
    ItemId currentId() const;
    void setCurrentId(ItemId id);
    // The track status an item lists, 0 for the other items.
    static quint32 statusFor(ItemId id);

    // The run whose counts the items show.
    void setRun(Run *run);
    // Counts from the run; visibility only when asked, so the category on
    // show never vanishes under the user.
    void updateCounts();
    // One recount for a burst of status changes (checking an album changes
    // each of its tracks, and the album counts look at every album's cover
    // file), once the burst has passed.
    void scheduleCountUpdate();
    // Hides the empty categories and shows the others; keepCurrent spares
    // the one on show.
    void updateVisibility(bool keepCurrent = false);
    // The first visible item that is not a header; false when there is none.
    bool selectFirst();

    QSize sizeHint() const override;

private:
    QTimer *countTimer;
    QPointer<Run> run;
};
