#pragma once

#include <QWidget>

class QToolBar;

// A view of the main window. The window shows one at a time and tells it when
// it comes and goes.
class ViewWidget : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

public slots:
    // Shown in the window title; empty for the product name alone.
    virtual QString title() { return QString(); }
    // True while the view writes into the user's files: quitting then waits
    // for the file in hand, so that none is left half written.
    virtual bool isWritingFiles() const { return false; }
    virtual void appear() {}
    virtual void disappear() {}
    // Docked at the top of the window while the view is current.
    virtual QToolBar *toolBar() { return nullptr; }

signals:
    // title() reads differently now, as the end of a run makes it.
    void titleChanged();
};
