/*
 * Answers a modal message box from a timer that checks every 20 ms for one with the wanted button.
 * The timer belongs to the application, so it outlives the calling test's widgets.
 */
#include "support/ui/messageboxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

void MessageBoxes::answerNext(QMessageBox::StandardButton button, QString *text)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, button, text] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // Until a box with that button is the active modal widget, the tick does nothing and the
        // timer keeps polling.
        if (!box || !box->button(button))
            return;
        if (text)
            *text = box->text() + QLatin1Char('\n') + box->informativeText();
        // Deletion is only scheduled here. The click then closes the box and returns from its
        // event loop.
        timer->deleteLater();
        box->button(button)->click();
    });
    timer->start();
}
