#pragma once

#include "ui/viewwidget.h"

class QLabel;
class QPushButton;
class QToolBar;
class QWidget;
class RunSession;

// The first view: a welcome, the two sources of music (the Apple Music library
// where it can be reached, or a folder), and the offer to continue a large
// library's next step when one is pending.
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
    QLabel *getStepLabel() const { return stepLabel; }
    QLabel *getHeading() const { return heading; }
    bool isStepShown() const;

signals:
    void directoryChosen(const QString &path);
    void iTunesChosen();
    void showPreferences();
    // True while a pending step is offered.
    void stepChanged(bool pending);

public slots:
    void appear() override;
    void chooseFolder();
    void folderChosen(const QString &path);
    void iTunesDirChosen();
    void continueStep();
    void cancelStep();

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
    QToolBar *bar = nullptr;
    bool appleMusic = false;
};
