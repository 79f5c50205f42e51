#pragma once

#include "base/typedqueue.h"

class Album;

extern template class TypedQueue<Album>;

// A stage whose items are albums.
class AlbumQueue : public TypedQueue<Album>
{
    Q_OBJECT

public:
    using TypedQueue::TypedQueue;
};
