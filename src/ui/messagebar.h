#pragma once

#include <QWidget>

class QLabel;

// A strip across the top of a view with one line of news (rich text, links
// allowed), such as how many steps a large library takes.
class MessageBar : public QWidget
{
    Q_OBJECT

public:
    explicit MessageBar(QWidget *parent = nullptr);

    void setMessage(const QString &message);
    QString getMessage() const;

signals:
    void linkActivated(const QString &link);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *label = nullptr;
};
