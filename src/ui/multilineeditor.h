#pragma once

#include <QWidget>

class QAction;
class QPlainTextEdit;
class QToolBar;

// A text of several lines (lyrics) with its two actions: "Reset" puts back the
// proposed text, "Done" ends the editing.
class MultilineEditor : public QWidget
{
    Q_OBJECT

public:
    explicit MultilineEditor(QWidget *parent = nullptr);

    QString getText() const;
    void setText(const QString &text);
    QPlainTextEdit *getTextEdit() const { return textEdit; }
    QAction *getResetAction() const { return resetAction; }
    QAction *getDoneAction() const { return doneAction; }

signals:
    void reset();
    void done(const QString &text);

private:
    QPlainTextEdit *textEdit = nullptr;
    QToolBar *toolBar = nullptr;
    QAction *resetAction = nullptr;
    QAction *doneAction = nullptr;
};
