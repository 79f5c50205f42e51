#pragma once

#include <QObject>

// A web service the pipeline cannot do without. check() asks the service whether it
// answers at all; the answer arrives as checked().
class WebService : public QObject
{
    Q_OBJECT

public:
    explicit WebService(QObject *parent = nullptr);

    virtual void check() = 0;

signals:
    void checked(bool ok);
};
