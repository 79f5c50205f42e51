#pragma once

#include <QPalette>
#include <QString>
#include <QStringList>

class PacedStage;
class QWidget;
class WorkerView;

// What the window's tests share: an application set up as a desktop shows
// it, a dark palette to look at it in, and pictures of it for people to see.
namespace WindowTests {

// The Fusion style with the application's style sheet and icon sizes, and no
// session bus, so nothing a test does reaches the desktop of whoever runs it.
void setUpApplication();

// A dark desktop's palette, as a dark theme sets it.
QPalette darkPalette();

// build/tests/screenshots, made when missing.
QString screenshotFolder();

// Saves a picture of the widget as <name>.png in the screenshot folder, once
// any change of view has dissolved and its charts have settled; false after
// a warning.
bool saveScreenshot(QWidget &widget, const QString &name);

// The controls under root, shown now, that a screen reader would announce
// without a name: buttons, check boxes, lists, fields, charts and whatever
// else takes the keyboard. Each as its class and object name.
QStringList unnamedControls(QWidget *root);

// Has every run the view starts hold after count tracks in a PacedStage of
// its own (pausing delayMs over each track, shown under title when given),
// which stage then points to, for the test to wait on and release.
void holdRuns(WorkerView *view,
              PacedStage *&stage,
              int count,
              int delayMs = 20,
              const QString &title = QString());

} // namespace WindowTests
