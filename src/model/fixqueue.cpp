/*
 * Instantiates TypedQueue for Fix once, behind the header's extern template.
 */
#include "model/fixqueue.h"

#include "model/fix.h"

template class TypedQueue<Fix>;
