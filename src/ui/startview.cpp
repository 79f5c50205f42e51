/*
 * Builds the start page as one centred column: logo, heading, intro, the two source buttons, a
 * step area that takes their place while a step is pending, and the undo button, plus a toolbar
 * holding Preferences. appear() refreshes the heading, the step offer and the undo button and
 * enables the view again. Choosing a source sets it on the session, disables the view and emits a
 * signal, so the view stays disabled until the next appear(). stepChanged is wired to showStep, so
 * emitting it is how the step area and the source buttons trade places.
 */
#include "ui/startview.h"

#include "app/runsession.h"
#include "base/configuration.h"
#include "base/constants.h"
#include "platform/applescriptutils.h"
#include "scan/steps.h"
#include "tagfile/changejournal.h"
#include "ui/fontutils.h"
#include "ui/iconutils.h"
#include "ui/journalpicker.h"
#include "ui/painterutils.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char *const lastFolderKey = "lastFolder";

// True when at least one kept journal is not undone yet; with no journals it is false and the undo
// button stays hidden.
bool anyChangesToUndo()
{
    const QVector<ChangeJournal::Info> journals = ChangeJournal::list();
    return std::any_of(journals.cbegin(), journals.cend(), [](const ChangeJournal::Info &info) {
        return !info.undone;
    });
}

QString productName()
{
    return QString::fromLatin1(Constants::NAME);
}

} // namespace

StartView::StartView(RunSession *session, QWidget *parent)
    : ViewWidget(parent)
    , session(session)
    , appleMusic(isAppleMusicReachable())
{
    auto *layout = new QVBoxLayout(this);
    // Wide side margins keep the intro's lines short.
    layout->setContentsMargins(120, 30, 120, 30);
    layout->setSpacing(14);
    // Stretch of 2 above and 3 below sets the content a little above the middle.
    layout->addStretch(2);

    auto *logo = new QLabel(this);
    logo->setPixmap(IconUtils::appIcon().pixmap(QSize(96, 96)));
    logo->setAlignment(Qt::AlignCenter);
    layout->addWidget(logo);

    heading = new QLabel(this);
    heading->setAlignment(Qt::AlignCenter);
    heading->setTextFormat(Qt::RichText);
    heading->setOpenExternalLinks(true);
    heading->setText(headingText());
    layout->addWidget(heading);

    intro = new QLabel(
        tr("%1 will guide you through the process of fixing your music collection metadata.")
            .arg(productName()),
        this);
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignCenter);
    intro->setFont(FontUtils::medium());
    layout->addWidget(intro);
    layout->addSpacing(16);

    iTunesButton = new QPushButton(tr("Fix %1 Library").arg(QStringLiteral("Apple Music")), this);
    iTunesButton->setDefault(appleMusic);
    iTunesButton->setMinimumWidth(220);
    connect(iTunesButton, &QPushButton::clicked, this, &StartView::iTunesDirChosen);
    layout->addWidget(iTunesButton, 0, Qt::AlignHCenter);

    // A flat, borderless button with no focus and no connection, so it reads as text lined up
    // between the two buttons.
    orButton = new QPushButton(tr("or"), this);
    orButton->setStyleSheet(QStringLiteral("border:0"));
    orButton->setFlat(true);
    orButton->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(orButton, 0, Qt::AlignHCenter);

    chooseFolderButton = new QPushButton(tr("Choose a Folder..."), this);
    chooseFolderButton->setMinimumWidth(220);
    chooseFolderButton->setDefault(!appleMusic);
    connect(chooseFolderButton, &QPushButton::clicked, this, &StartView::chooseFolder);
    layout->addWidget(chooseFolderButton, 0, Qt::AlignHCenter);

    stepArea = new QWidget(this);
    auto *stepLayout = new QVBoxLayout(stepArea);
    stepLayout->setContentsMargins(0, 0, 0, 0);
    stepLayout->setSpacing(14);
    stepLabel = new QLabel(stepArea);
    stepLabel->setTextFormat(Qt::RichText);
    stepLabel->setAlignment(Qt::AlignCenter);
    stepLabel->setWordWrap(true);
    stepLabel->setFont(FontUtils::medium());
    stepLayout->addWidget(stepLabel);
    auto *stepButtons = new QHBoxLayout;
    stepButtons->addStretch();
    cancelButton = new QPushButton(tr("Cancel"), stepArea);
    connect(cancelButton, &QPushButton::clicked, this, &StartView::cancelStep);
    stepButtons->addWidget(cancelButton);
    continueButton = new QPushButton(tr("Continue"), stepArea);
    continueButton->setDefault(true);
    connect(continueButton, &QPushButton::clicked, this, &StartView::continueStep);
    stepButtons->addWidget(continueButton);
    stepButtons->addStretch();
    stepLayout->addLayout(stepButtons);
    // Hidden until appear() finds a pending step.
    stepArea->hide();
    layout->addWidget(stepArea);

    undoEarlierButton = new QPushButton(tr("Undo Earlier Changes…"), this);
    undoEarlierButton->setFlat(true);
    undoEarlierButton->setFont(FontUtils::small());
    connect(undoEarlierButton, &QPushButton::clicked, this, &StartView::chooseEarlierChanges);
    undoEarlierButton->hide();
    layout->addWidget(undoEarlierButton, 0, Qt::AlignHCenter);

    layout->addStretch(3);

    connect(this, &StartView::stepChanged, this, &StartView::showStep);
    // Called directly because the signal has not been emitted yet; this sets the state of a view
    // with no step pending.
    showStep(false);

    bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The expanding spacer pushes Preferences to the right end of the toolbar.
    auto *spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    auto *preferences = new QAction(tr("Preferences"), this);
    IconUtils::setIcon(preferences, QStringLiteral("options"));
    connect(preferences, &QAction::triggered, this, &StartView::showPreferences);
    bar->addAction(preferences);
}

QString StartView::title()
{
    return tr("Start");
}

bool StartView::isAppleMusicReachable()
{
    return AppleScriptUtils::isAvailable();
}

QString StartView::headingText() const
{
    // Faded as secondary text is, which still reads on either palette.
    const QColor color = PainterUtils::secondaryTextColor(QApplication::palette());
    // The URL is escaped because it goes into an HTML attribute; the style inserted below takes
    // effect only while the translated text keeps the anchor written as "<a ".
    QString welcome = tr("Welcome to <a href='%1'>%2</a>")
                          .arg(Configuration::getWebsiteUrl().toHtmlEscaped(), productName());
    // The link reads as part of the sentence.
    welcome.replace(QLatin1String("<a "),
                    QLatin1String("<a style='text-decoration:none; color:palette(text)' "));
    // rgba carries the secondary colour's alpha as alphaF, from 0 to 1, so an opaque colour gives
    // 1.
    return QStringLiteral("<h1 style='font-weight:300;color:%1'>")
               .arg(QStringLiteral("rgba(%1,%2,%3,%4)")
                        .arg(color.red())
                        .arg(color.green())
                        .arg(color.blue())
                        .arg(color.alphaF())) +
           welcome + QStringLiteral("</h1>");
}

bool StartView::isStepShown() const
{
    // isHidden reads the area's own flag, so the answer holds even while the start view itself is
    // not on screen, where isVisible would be false.
    return !stepArea->isHidden();
}

void StartView::showStep(bool pending)
{
    stepArea->setVisible(pending);
    intro->setVisible(!pending);
    // The Apple Music button and the "or" show only when the library can be reached and no step is
    // pending.
    iTunesButton->setVisible(!pending && appleMusic);
    orButton->setVisible(!pending && appleMusic);
    chooseFolderButton->setVisible(!pending);
}

void StartView::appear()
{
    // The palette may have changed since the heading was made.
    heading->setText(headingText());
    const int total = Steps::getLastTotal();
    const int next = Steps::getNext();
    // A step is offered only once part of a multi-step series is done: with a total of 4 and next
    // at 3 the label reads step 2 of 4, while next at 1 means none is done yet.
    if (next > 1 && total > 1) {
        stepLabel->setText(tr("%1 completed step %2 of %3 while processing <br><b>%4</b>")
                               .arg(productName())
                               .arg(next - 1)
                               .arg(total)
                               .arg(Steps::getDirDisplay().toHtmlEscaped()));
        emit stepChanged(true);
    } else {
        emit stepChanged(false);
    }
    undoEarlierButton->setVisible(anyChangesToUndo());
    // Undoes the disabling done when a source was chosen.
    setEnabled(true);
}

void StartView::iTunesDirChosen()
{
    // The source is set before the signal so whoever handles iTunesChosen finds it on the session;
    // disabling the view stops a second click until appear().
    session->setSource(RunSource::appleMusic());
    setEnabled(false);
    emit iTunesChosen();
}

void StartView::chooseFolder()
{
    // The last chosen folder, else the user's Music folder.
    QString start = QSettings().value(QLatin1String(lastFolderKey)).toString();
    if (start.isEmpty())
        start = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    auto *dialog = new QFileDialog(window(), tr("Choose a Folder"), start);
    // open() shows the dialog without blocking; WA_DeleteOnClose frees it after it closes, and
    // fileSelected is emitted only when the user accepts a folder.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks |
                       QFileDialog::ReadOnly);
    connect(dialog, &QFileDialog::fileSelected, this, &StartView::folderChosen);
    dialog->open();
}

void StartView::folderChosen(const QString &path)
{
    // An empty path starts nothing.
    if (path.isEmpty())
        return;
    // Remembered as the starting folder of the next folder dialog.
    QSettings().setValue(QLatin1String(lastFolderKey), path);
    session->setSource(RunSource::folder(path));
    setEnabled(false);
    emit directoryChosen(path);
}

void StartView::continueStep()
{
    const QString location = Steps::getDir();
    // Three kinds of pending location: the library marker, an existing file taken as a file list,
    // or anything else treated as a chosen folder.
    if (location == QLatin1String(Steps::ITUNES_LOCATION)) {
        session->setSource(RunSource::appleMusic());
        setEnabled(false);
        emit iTunesChosen();
        return;
    }
    // The series of a file list goes on with the list, not with a folder of
    // its name.
    if (QFileInfo(location).isFile()) {
        session->setSource(RunSource::fileList(location));
        setEnabled(false);
        emit directoryChosen(location);
        return;
    }
    // QFileInfo::isFile is false for a path that does not exist, so such a location also comes
    // here as a folder, which is saved as the last folder too.
    folderChosen(location);
}

void StartView::cancelStep()
{
    // Clears the pending step through a temporary Steps object, then shows the source buttons
    // again.
    Steps().clearStep();
    emit stepChanged(false);
}

void StartView::chooseEarlierChanges()
{
    // WA_DeleteOnClose deletes the picker after it closes and the QPointer then reads null, so the
    // accepted handler checks it before use.
    QPointer<JournalPicker> picker = new JournalPicker(ChangeJournal::list(), window());
    picker->setAttribute(Qt::WA_DeleteOnClose);
    connect(picker, &QDialog::accepted, this, [this, picker] {
        if (!picker)
            return;
        const QString journal = picker->chosenJournal();
        // An empty choice emits nothing.
        if (!journal.isEmpty())
            emit undoChosen(journal);
    });
    picker->open();
}
