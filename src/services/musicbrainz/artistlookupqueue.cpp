#include "services/musicbrainz/artistlookupqueue.h"

#include "base/configuration.h"
#include "model/artist.h"
#include "model/artistlisting.h"
#include "services/musicbrainz/artistanswer.h"

template class TypedQueue<Artist>;
template class MusicBrainzLookupQueue<Artist>;

namespace {

int queueCounter = 0;

} // namespace

ArtistLookupQueue::ArtistLookupQueue(QObject *parent)
    : MusicBrainzLookupQueue(parent)
{
    setQueueName(queueCounter);
}

QUrl ArtistLookupQueue::lookupUrl(const QString &artistId)
{
    return QUrl(Configuration::getMusicBrainzUrl() + QStringLiteral("/ws/2/artist/") + artistId);
}

void ArtistLookupQueue::process(Artist *artist)
{
    // Artists named only by a file's own tags have no database id: there is
    // nothing to ask for, and "/ws/2/artist/" alone is a search.
    if (artist->getId().isEmpty()) {
        skip(artist);
        return;
    }
    lookUp(artist, lookupUrl(artist->getId()));
}

void ArtistLookupQueue::parseItem(Artist *artist, const QByteArray &bytes)
{
    ArtistAnswer::parse(bytes).applyTo(artist);
}
