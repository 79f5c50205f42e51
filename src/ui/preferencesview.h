#pragma once

#include "ui/viewwidget.h"

#include <QVector>

class QCheckBox;
class QToolBar;

// The fix options, one check box each, in step with the stored values both
// ways: a box sets its option, and any change of an option (Restore
// Defaults included) sets its box.
class PreferencesView : public ViewWidget
{
    Q_OBJECT

public:
    explicit PreferencesView(QWidget *parent = nullptr);

    QString title() override;
    QToolBar *toolBar() override { return bar; }

    const QVector<QCheckBox *> &getCheckBoxes() const { return checkBoxes; }

signals:
    void done();

protected:
    void changeEvent(QEvent *event) override;

public slots:
    void restoreDefaults();

private:
    QVector<QCheckBox *> checkBoxes;
    QVector<QWidget *> descriptions;
    QToolBar *bar = nullptr;
};
