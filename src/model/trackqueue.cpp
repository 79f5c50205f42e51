/*
 * Instantiates TypedQueue for Track once here, matching the header's extern declaration.
 */
#include "model/trackqueue.h"

#include "model/track.h"

template class TypedQueue<Track>;
