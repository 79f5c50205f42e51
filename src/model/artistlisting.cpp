/*
 * Copies an answered sort name onto the artist, when there is one.
 */
#include "model/artistlisting.h"

#include "model/artist.h"

void ArtistListing::applyTo(Artist *artist) const
{
    if (sortName)
        artist->setSortName(*sortName);
}
