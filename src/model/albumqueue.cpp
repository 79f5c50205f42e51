/*
 * Holds the one explicit instantiation of TypedQueue<Album> that the header declares extern.
 */
#include "model/albumqueue.h"

#include "model/album.h"

template class TypedQueue<Album>;
