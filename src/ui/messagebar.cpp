/*
 * Builds the bar around one centred, word-wrapping rich-text label. setMessage and getMessage pass
 * text straight through to that label, and a click on a link in it is re-emitted as the bar's own
 * linkActivated signal.
 */
#include "ui/messagebar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyleOption>

MessageBar::MessageBar(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    label = new QLabel(this);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    // Rich text is set outright, so links in a message are always rendered and clickable.
    label->setTextFormat(Qt::RichText);
    connect(label, &QLabel::linkActivated, this, &MessageBar::linkActivated);
    layout->addWidget(label);
}

void MessageBar::setMessage(const QString &message)
{
    label->setText(message);
}

QString MessageBar::getMessage() const
{
    return label->text();
}

void MessageBar::paintEvent(QPaintEvent *)
{
    // Lets the style sheet's background reach a plain QWidget subclass.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
