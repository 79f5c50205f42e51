#include "services/artistlookupqueue.h"

#include "base/configuration.h"
#include "model/artist.h"
#include "model/artistlisting.h"
#include "services/artistanswer.h"

#include <QPointer>

// Carried on each reply, so its answer finds the artist it is for.
Q_DECLARE_METATYPE(QPointer<Artist>)

namespace {

int queueCounter = 0;

} // namespace

ArtistLookupQueue::ArtistLookupQueue(QObject *parent)
    : MusicBrainzLookupQueue(parent)
{
    setQueueName(queueCounter);
    qRegisterMetaType<QPointer<Artist>>("ArtistPointer");
}

QUrl ArtistLookupQueue::lookupUrl(const QString &artistId)
{
    return QUrl(Configuration::getMusicBrainzUrl() + QStringLiteral("/ws/2/artist/") + artistId);
}

void ArtistLookupQueue::processObject(QObject *object)
{
    auto *artist = qobject_cast<Artist *>(object);
    if (!artist) {
        skipWrongItem(Q_FUNC_INFO, object);
        return;
    }
    // Artists named only by a file's own tags have no database id: there is
    // nothing to ask for, and "/ws/2/artist/" alone is a search.
    if (artist->getId().isEmpty()) {
        skip(artist);
        return;
    }
    lookUp(artist,
           lookupUrl(artist->getId()),
           "artist",
           QVariant::fromValue(QPointer<Artist>(artist)));
}

QObject *ArtistLookupQueue::itemOf(const QObject *reply) const
{
    return reply->property("artist").value<QPointer<Artist>>().data();
}

void ArtistLookupQueue::parseItem(QObject *item, const QByteArray &bytes)
{
    parse(static_cast<Artist *>(item), bytes);
}

void ArtistLookupQueue::parse(Artist *artist, const QByteArray &bytes)
{
    ArtistAnswer::parse(bytes).applyTo(artist);
}
