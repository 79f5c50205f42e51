#pragma once

#include "services/musicbrainz/musicbrainzlookupqueue.h"

class Artist;

extern template class TypedQueue<Artist>;
extern template class MusicBrainzLookupQueue<Artist>;

// Fetches an artist's sort name from MusicBrainz, for the artist and album
// artist sort tags. An answer is read by ArtistAnswer and given to the artist
// by ArtistListing.
class ArtistLookupQueue : public MusicBrainzLookupQueue<Artist>
{
    Q_OBJECT

public:
    explicit ArtistLookupQueue(QObject *parent = nullptr);

    // "/ws/2/artist/<id>" under the configured address.
    static QUrl lookupUrl(const QString &artistId);

    void process(Artist *artist) override;

protected:
    void parseItem(Artist *artist, const QByteArray &bytes) override;
};
