#pragma once

#include "ui/viewwidget.h"

class QLabel;
class QToolBar;

// The product's name, version and web site.
class AboutView : public ViewWidget
{
    Q_OBJECT

public:
    explicit AboutView(QWidget *parent = nullptr);

    QString title() override;
    QToolBar *toolBar() override { return bar; }

    QString getText() const;

signals:
    void done();

private:
    QToolBar *bar = nullptr;
    QLabel *text = nullptr;
};
