#pragma once

#include "base/typedqueue.h"

class Track;

extern template class TypedQueue<Track>;

// A stage whose items are tracks.
class TrackQueue : public TypedQueue<Track>
{
    Q_OBJECT

public:
    using TypedQueue::TypedQueue;
};
