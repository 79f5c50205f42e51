#pragma once

#include "ui/viewwidget.h"

#include <QHash>
#include <QPointer>
#include <QVector>

class Album;
class AlbumListView;
class MessageBar;
class QAction;
class QActionGroup;
class QModelIndex;
class QPushButton;
class QStackedWidget;
class QToolBar;
class Run;
class RunSession;
class Sidebar;
class TrackListView;

// Where the user reviews what a run found before anything is written: the
// tracks by status, the albums that need a look and the reports in a
// sidebar; tracks under their album headers or albums as a grid; a check box
// on each track and album; the editor of a track under its row.
class ResultsView : public ViewWidget
{
    Q_OBJECT

public:
    explicit ResultsView(RunSession *session, QWidget *parent = nullptr);

    QString title() override;
    QToolBar *toolBar() override { return bar; }
    void appear() override;
    void disappear() override;

    // The user's yes or no to losing the manual changes; yes at once when
    // the user changed nothing.
    bool goBackDialog(bool quitting);
    // The files of the tracks ready to be written that cannot be: read-only,
    // or in a read-only folder.
    static int countUnwritable(const Run *run);

    // For tests and screenshots.
    Sidebar *getSidebar() const { return sidebar; }
    QPushButton *getApplyButton() const { return applyButton; }
    QWidget *currentMainWidget() const;
    int mainHistorySize() const { return mainHistory.size(); }
    QAction *getTracksAction() const { return tracksAction; }
    QAction *getAlbumsAction() const { return albumsAction; }
    QAction *getTryAgainAction() const { return tryAgainAction; }
    MessageBar *getFailureBar() const { return failureBar; }

signals:
    void cancel();
    void apply();
    void continueStep();
    // The tracks that were not identified are to be looked up again.
    void tryAgain();

public slots:
    void sidebarItemChanged();
    void updateApplyButton();
    // Try Again and the news of why, while tracks were not identified.
    void updateFailure();
    void applyClicked();
    void cancelClicked();
    void albumActivated(const QModelIndex &index);
    void viewActionTracks();
    void viewActionAlbums();
    void goToNextStep();
    void finishSteps();

private:
    RunSession *session;
    // Asks, when the user changed something, whether to go on and lose it;
    // true without changes.
    bool askToLoseChanges(const QString &text, const QString &question);
    // The user checked, unchecked or edited something of the run on show.
    bool userChanged = false;
    // The run whose changes the view listens to while on show.
    QPointer<Run> shownRun;
    void showTracks(quint32 status);
    void showAlbums(const QVector<Album *> &albums);
    TrackListView *makeTrackList(const QVector<QObject *> &items);
    AlbumListView *makeAlbumGrid(const QVector<Album *> &albums);
    // Replaces the whole main area with the widget.
    void setMainWidget(QWidget *widget);
    void pushMainWidget(QWidget *widget);
    void cleanUp();
    void onButtonClicked();
    void userChange();

    Sidebar *sidebar = nullptr;
    QStackedWidget *mainArea = nullptr;
    QVector<QWidget *> mainHistory;
    QVector<Album *> albums;
    QVector<QObject *> items;
    // The tracks on show, for switching between the list and the grid.
    quint32 shownStatus = 0;
    // The list or the grid, as the user last chose it for each category of
    // this run: true for the grid.
    QHash<quint32, bool> gridChosen;
    QToolBar *bar = nullptr;
    QAction *backAction = nullptr;
    QActionGroup *viewGroup = nullptr;
    QAction *tracksAction = nullptr;
    QAction *albumsAction = nullptr;
    QAction *tracksAlbumsSeparator = nullptr;
    QAction *tryAgainAction = nullptr;
    MessageBar *failureBar = nullptr;
    QPushButton *applyButton = nullptr;
    enum class ButtonRole { Apply, NextStep, FinishSteps, None };
    ButtonRole buttonRole = ButtonRole::None;
};
