#pragma once

#include "ui/viewwidget.h"

class QLabel;
class QPushButton;
class QToolBar;
class QWidget;
class RunSession;

// The first view: a welcome, the two sources of music (the Apple Music library
// where it can be reached, or a folder), the offer to continue a large
// library's next step when one is pending, and, while earlier changes are
// kept, the way to take them back.
class StartView : public ViewWidget
{
    Q_OBJECT

public:
    explicit StartView(RunSession *session, QWidget *parent = nullptr);

    QString title() override;
    QToolBar *toolBar() override { return bar; }

    // The Apple Music library can be read only where osascript runs.
    static bool isAppleMusicReachable();

    // For tests and screenshots.
    QPushButton *getChooseFolderButton() const { return chooseFolderButton; }
    QPushButton *getAppleMusicButton() const { return iTunesButton; }
    QPushButton *getContinueButton() const { return continueButton; }
    QPushButton *getCancelStepButton() const { return cancelButton; }
    QPushButton *getUndoEarlierButton() const { return undoEarlierButton; }
    QLabel *getStepLabel() const { return stepLabel; }
    QLabel *getHeading() const { return heading; }
    bool isStepShown() const;

signals:
    void directoryChosen(const QString &path);
    void iTunesChosen();
    void showPreferences();
    // True while a pending step is offered.
    void stepChanged(bool pending);
    // The changes kept in the journal are to be taken back.
    void undoChosen(const QString &journal);

public slots:
    void appear() override;
    void chooseFolder();
    void folderChosen(const QString &path);
    void iTunesDirChosen();
    void continueStep();
    void cancelStep();
    // Lists the kept changes of earlier applies to choose the ones to undo.
    void chooseEarlierChanges();

private slots:
    void showStep(bool pending);

private:
    RunSession *session;
    QString headingText() const;

    QLabel *heading = nullptr;
    QLabel *intro = nullptr;
    QPushButton *iTunesButton = nullptr;
    QPushButton *orButton = nullptr;
    QPushButton *chooseFolderButton = nullptr;
    QWidget *stepArea = nullptr;
    QLabel *stepLabel = nullptr;
    QPushButton *continueButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QPushButton *undoEarlierButton = nullptr;
    QToolBar *bar = nullptr;
    bool appleMusic = false;
};
