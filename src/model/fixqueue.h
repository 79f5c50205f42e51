#pragma once

#include "base/typedqueue.h"

class Fix;

extern template class TypedQueue<Fix>;

// A stage whose items are fixes.
class FixQueue : public TypedQueue<Fix>
{
    Q_OBJECT

public:
    using TypedQueue::TypedQueue;
};
