#include "ui/mainwindow.h"

#include "app/commandline.h"
#include "app/core.h"
#include "base/constants.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace {
MainWindow *mainWindow = nullptr;
}

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    mainWindow = this;
    setWindowTitle(QLatin1String(Constants::NAME));
    label = new QLabel(this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setText(tr("Welcome to %1").arg(QLatin1String(Constants::NAME)));
    setCentralWidget(label);
    resize(800, 600);
    QTimer::singleShot(0, this, &MainWindow::lazyInit);
}

MainWindow *MainWindow::instance()
{
    return mainWindow;
}

void MainWindow::lazyInit()
{
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() >= 2)
        messageReceived(arguments.at(1));
}

void MainWindow::messageReceived(const QString &message)
{
    if (message.startsWith(QLatin1String("--"))) {
        CommandLine::printHelp();
        return;
    }
    if (message.endsWith(QLatin1String(".txt"))) {
        Core::instance()->setFileListPath(message);
    } else if (QFileInfo(message).isDir()) {
        Core::instance()->setMusicLocation(message);
    } else {
        return;
    }
    // The location as the run will use it, made absolute and clean.
    Core *core = Core::instance();
    const QString location =
        core->getFileListPath().isEmpty() ? core->getMusicLocation() : core->getFileListPath();
    label->setText(tr("Ready to work on %1").arg(location.toHtmlEscaped()));
    raise();
    activateWindow();
}
