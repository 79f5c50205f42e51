/*
 * Sends one MusicBrainz lookup for each queued release and applies the answer to it. process()
 * builds the address from the release id, or skips the release when its id is empty. parseItem()
 * then runs on the reply's bytes: ReleaseAnswer reads them into a listing, which is applied to the
 * release within the run.
 */
#include "services/musicbrainz/releaselookupqueue.h"

#include "base/configuration.h"
#include "model/release.h"
#include "model/releaselisting.h"
#include "services/musicbrainz/releaseanswer.h"

#include <QUrlQuery>

// The code for these instantiations is built here once; other files that include the header
// declare them extern and use this copy.
template class TypedQueue<Release>;
template class MusicBrainzLookupQueue<Release>;

namespace {

int queueCounter = 0;

} // namespace

ReleaseLookupQueue::ReleaseLookupQueue(Run *run, QObject *parent)
    : MusicBrainzLookupQueue(parent)
    , run(run)
{
    setQueueName(queueCounter);
}

QUrl ReleaseLookupQueue::lookupUrl(const QString &releaseId)
{
    QUrl url(Configuration::getMusicBrainzUrl() + QStringLiteral("/ws/2/release/") + releaseId);
    QUrlQuery query;
    // The whole inc list is one value, joined by '+', so one request brings back the tracks, works
    // and composers together.
    query.addQueryItem(
        QStringLiteral("inc"),
        QStringLiteral("recordings+artist-rels+work-rels+work-level-rels+recording-level-rels"));
    url.setQuery(query);
    return url;
}

void ReleaseLookupQueue::process(Release *release)
{
    // An id would be read as the rest of the path: an empty one asks for
    // something else entirely.
    if (release->getId().isEmpty()) {
        skip(release);
        return;
    }
    lookUp(release, lookupUrl(release->getId()));
}

void ReleaseLookupQueue::parseItem(Release *release, const QByteArray &bytes)
{
    ReleaseAnswer::parse(bytes).applyTo(run, release);
}
