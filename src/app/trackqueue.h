#pragma once

#include "app/queue.h"

class Track;

// A stage whose items are tracks.
class TrackQueue : public Queue
{
    Q_OBJECT

public:
    explicit TrackQueue(QObject *parent = nullptr);

public slots:
    void processObject(QObject *object) override;
    virtual void process(Track *track) = 0;
};
