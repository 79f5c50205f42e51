/*
 * Scans the XML for artist elements and takes the sort name among each one's direct children,
 * skipping other children whole; a read error ends the scan, returning whatever was read.
 */
#include "services/musicbrainz/artistanswer.h"

#include <QXmlStreamReader>

ArtistListing ArtistAnswer::parse(const QByteArray &bytes)
{
    ArtistListing listing;
    QXmlStreamReader x(bytes);
    while (!x.atEnd()) {
        if (!x.readNextStartElement() || x.name() != QLatin1String("artist"))
            continue;
        while (x.readNextStartElement()) {
            if (x.name() == QLatin1String("sort-name"))
                listing.sortName = x.readElementText();
            else
                x.skipCurrentElement();
        }
    }
    return listing;
}
