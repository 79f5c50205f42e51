#pragma once

#include <QMessageBox>
#include <QString>

// Question boxes run their own event loop; a test answers them from a timer.
namespace MessageBoxes {

// Clicks the button of the next modal message box once it shows; when text is
// given, it receives the box's text and informative text, one per line.
void answerNext(QMessageBox::StandardButton button, QString *text = nullptr);

} // namespace MessageBoxes
