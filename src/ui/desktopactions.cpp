/*
 * Opens files and folders through FileManager, and turns a failure into a warning box over the
 * asking widget's window that does not block. open reports a failure at once and returns it.
 * showInFolder hands reveal a callback that warns about the containing folder, holding the widget
 * weakly because that callback may run later.
 */
#include "ui/desktopactions.h"

#include "base/constants.h"
#include "platform/filemanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

bool DesktopActions::open(QWidget *parent, const QString &path)
{
    // On success nothing else is shown.
    if (FileManager::open(path))
        return true;
    tellNotOpened(parent, path);
    return false;
}

void DesktopActions::showInFolder(QWidget *parent, const QString &path)
{
    // The file manager may answer long after the click, when the widget
    // that asked could be gone.
    QPointer<QWidget> asker(parent);
    const QString folder = QFileInfo(path).absolutePath();
    // The message from this callback names the containing folder rather than the file itself.
    FileManager::reveal(path, [asker, folder] { tellNotOpened(asker, folder); });
}

void DesktopActions::tellNotOpened(QWidget *parent, const QString &path)
{
    // A null asker, or one already deleted (the QPointer then reads as null), leaves the box
    // without a parent window.
    auto *box = new QMessageBox(parent ? parent->window() : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QString::fromLatin1(Constants::NAME));
    box->setText(
        QCoreApplication::translate("DesktopActions", "No application on this desktop can open %1.")
            .arg(QDir::toNativeSeparators(path)));
    box->setStandardButtons(QMessageBox::Ok);
    // The box is modal, yet show returns at once, and the attribute set above frees the box when
    // it closes.
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}
