#pragma once

#include "services/musicbrainzlookupqueue.h"

class Artist;

// Fetches an artist's sort name from MusicBrainz, for the artist and album
// artist sort tags.
class ArtistLookupQueue : public MusicBrainzLookupQueue
{
    Q_OBJECT

public:
    explicit ArtistLookupQueue(QObject *parent = nullptr);

    // "/ws/2/artist/<id>" under the configured address.
    static QUrl lookupUrl(const QString &artistId);

    // Read by ArtistAnswer, given to the artist by ArtistListing.
    static void parse(Artist *artist, const QByteArray &bytes);

public slots:
    void processObject(QObject *object) override;

protected:
    QObject *itemOf(const QObject *reply) const override;
    void parseItem(QObject *item, const QByteArray &bytes) override;
};
