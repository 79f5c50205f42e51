#pragma once

#include "app/queue.h"

class Fix;

// A stage whose items are fixes.
class FixQueue : public Queue
{
    Q_OBJECT

public:
    explicit FixQueue(QObject *parent = nullptr);

public slots:
    void processObject(QObject *object) override;
    virtual void process(Fix *fix) = 0;
};
