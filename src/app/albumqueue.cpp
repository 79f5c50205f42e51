/*
 * Instantiates the TypedQueue template for albums once, in this translation unit.
 */
#include "app/albumqueue.h"

#include "model/album.h"

template class TypedQueue<Album>;
