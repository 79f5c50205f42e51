/*
 * Stacks a plain text editor above a toolbar whose expanding spacer pushes the Reset and Done
 * actions to the right edge. Reset only emits the reset signal and changes no text itself, so the
 * owner must put the proposed text back through setText. Done emits done with the editor's current
 * plain text.
 */
#include "ui/multilineeditor.h"

#include "ui/iconutils.h"

#include <QAction>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

MultilineEditor::MultilineEditor(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    textEdit = new QPlainTextEdit(this);
    // Tab moves the focus on instead of typing a tab character, so the keyboard can reach the
    // toolbar's actions.
    textEdit->setTabChangesFocus(true);
    // Room for a verse without taking over the editor.
    textEdit->setMinimumHeight(textEdit->fontMetrics().lineSpacing() * 8);
    layout->addWidget(textEdit);

    toolBar = new QToolBar(this);
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar->setIconSize(QSize(16, 16));
    auto *spacer = new QWidget(toolBar);
    // An expanding empty widget takes up the spare width, which keeps Reset and Done together at
    // the right end.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolBar->addWidget(spacer);
    resetAction = new QAction(tr("Reset"), this);
    IconUtils::setIcon(resetAction, QStringLiteral("refresh"));
    connect(resetAction, &QAction::triggered, this, &MultilineEditor::reset);
    toolBar->addAction(resetAction);
    doneAction = new QAction(tr("Done"), this);
    connect(doneAction, &QAction::triggered, this, [this] { emit done(getText()); });
    toolBar->addAction(doneAction);
    layout->addWidget(toolBar);
}

QString MultilineEditor::getText() const
{
    return textEdit->toPlainText();
}

void MultilineEditor::setText(const QString &text)
{
    textEdit->setPlainText(text);
}
