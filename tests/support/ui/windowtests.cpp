/*
 * Shared helpers for window tests. They prepare a fixed application setup and build a dark
 * palette. They save screenshots only after fades and chart animations have finished, and they
 * list visible controls that have no accessible name. holdRuns installs a worker setup hook that
 * gives each run a new PacedStage and hands that stage back to the test through a pointer
 * reference.
 */
#include "support/ui/windowtests.h"

#include "app/worker.h"
#include "support/pacedstage.h"
#include "ui/workerview.h"

#include "ui/extra.h"
#include "ui/fader.h"
#include "ui/iconutils.h"
#include "ui/piechart.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QStyleFactory>
#include <QTest>
#include <QWidget>

void WindowTests::setUpApplication()
{
    // Sends the session bus address to a path nothing listens on, so D-Bus connections made during
    // the test fail instead of reaching the user's desktop session.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sorvanel-test-bus");
    // Fusion draws the same way on every platform, so screenshots do not depend on the desktop
    // theme of whoever runs the tests.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    IconUtils::setSizes({16, 24});
    Extra::appSetup(qApp);
}

QPalette WindowTests::darkPalette()
{
    // Starts from the default palette, so any role not set below keeps its default colour.
    QPalette palette;
    const QColor window(0x2b, 0x2b, 0x2e);
    const QColor base(0x1f, 0x1f, 0x22);
    const QColor text(0xe6, 0xe6, 0xe6);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, QColor(0x3d, 0x8e, 0xe8));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Mid, QColor(0x8a, 0x8a, 0x90));
    palette.setColor(QPalette::Midlight, QColor(0x44, 0x44, 0x48));
    palette.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
    palette.setColor(QPalette::Light, QColor(0x4a, 0x4a, 0x50));
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    // The two-argument setColor calls above set a role for every colour group. These three come
    // after them so that the Disabled group alone gets grey text.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    return palette;
}

QString WindowTests::screenshotFolder()
{
    const QString folder = QStringLiteral(SORVANEL_TEST_BINARY_DIR "/screenshots");
    // mkpath also creates any missing parent folders. The path is returned even if creating it
    // fails, and the save will then warn.
    QDir().mkpath(folder);
    return folder;
}

bool WindowTests::saveScreenshot(QWidget &widget, const QString &name)
{
    // Once every change of view has dissolved and the charts have settled.
    const bool settled = QTest::qWaitFor([&widget] {
        if (!widget.findChildren<Fader *>().isEmpty())
            return false;
        for (const PieChart *chart : widget.findChildren<PieChart *>()) {
            if (chart->isAnimating())
                return false;
        }
        return true;
    });
    if (!settled) {
        qWarning() << "The view did not settle:" << name;
        return false;
    }
    // grab() renders the widget off screen, so the picture does not depend on the widget being
    // exposed on a real display.
    const QImage image = widget.grab().toImage();
    const QString path = screenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
    if (image.isNull() || !image.save(path)) {
        qWarning() << "Cannot save" << path;
        return false;
    }
    return true;
}

QStringList WindowTests::unnamedControls(QWidget *root)
{
    QStringList unnamed;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    // findChildren searches recursively but leaves out the root, so the root is added at the front
    // and checked as well.
    widgets.prepend(root);
    for (QWidget *widget : qAsConst(widgets)) {
        if (!widget->isVisible())
            continue;
        // A widget counts as a control if it has one of these types or accepts Tab focus. TabFocus
        // is a bit that StrongFocus and WheelFocus also contain.
        const bool control =
            qobject_cast<QAbstractButton *>(widget) || qobject_cast<QAbstractItemView *>(widget) ||
            qobject_cast<QLineEdit *>(widget) || qobject_cast<QAbstractSpinBox *>(widget) ||
            qobject_cast<QComboBox *>(widget) || qobject_cast<PieChart *>(widget) ||
            (widget->focusPolicy() & Qt::TabFocus);
        if (!control)
            continue;
        // The name as assistive tools read it: set, or taken from the text.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
        // A widget with no accessible interface, or whose name is only whitespace, is reported as
        // unnamed.
        if (accessible && !accessible->text(QAccessible::Name).trimmed().isEmpty())
            continue;
        // For example "QPushButton okButton". A widget with no object name gives the class name
        // followed by a trailing space.
        unnamed << QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') +
                       widget->objectName();
    }
    return unnamed;
}

void WindowTests::holdRuns(
    WorkerView *view, PacedStage *&stage, int count, int delayMs, const QString &title)
{
    // The lambda captures stage by reference, so the caller's pointer must outlive every run the
    // view starts. Each run overwrites it with that run's newest PacedStage. count, delayMs and
    // title are captured by value.
    view->setWorkerSetup([&stage, count, delayMs, title](Worker *worker) {
        stage = new PacedStage(delayMs);
        if (!title.isEmpty())
            stage->setTitle(title);
        stage->holdAfter(count);
        worker->setupTrackQueue(stage);
    });
}
