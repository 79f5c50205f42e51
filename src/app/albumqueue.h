#pragma once

#include "app/queue.h"

class Album;

// A stage whose items are albums.
class AlbumQueue : public Queue
{
    Q_OBJECT

public:
    explicit AlbumQueue(QObject *parent = nullptr);

public slots:
    void processObject(QObject *object) override;
    virtual void process(Album *album) = 0;
};
