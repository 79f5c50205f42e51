/*
 * Release lookup queue that takes plain QObjects. processObject() casts each object to Release and
 * skips any of another class or with an empty id. It then sends a lookup that carries a
 * QPointer<Release> under the reply property "release". itemOf() reads that property back and
 * gives null once the release has been deleted. parseItem() and parse() apply the parsed answer to
 * the release within the run.
 */
#include "services/releaselookupqueue.h"

#include "base/configuration.h"
#include "model/release.h"
#include "model/releaselisting.h"
#include "services/releaseanswer.h"

#include <QPointer>
#include <QUrlQuery>

// Carried on each reply, so its answer finds the item it is for.
Q_DECLARE_METATYPE(QPointer<Release>)

namespace {

int queueCounter = 0;

} // namespace

ReleaseLookupQueue::ReleaseLookupQueue(Run *run, QObject *parent)
    : MusicBrainzLookupQueue(parent)
    , run(run)
{
    setQueueName(queueCounter);
    // Runs at each construction; the QVariant built in processObject() holds this type.
    qRegisterMetaType<QPointer<Release>>("ReleasePointer");
}

QUrl ReleaseLookupQueue::lookupUrl(const QString &releaseId)
{
    QUrl url(Configuration::getMusicBrainzUrl() + QStringLiteral("/ws/2/release/") + releaseId);
    QUrlQuery query;
    query.addQueryItem(
        QStringLiteral("inc"),
        QStringLiteral("recordings+artist-rels+work-rels+work-level-rels+recording-level-rels"));
    url.setQuery(query);
    return url;
}

void ReleaseLookupQueue::processObject(QObject *object)
{
    auto *release = qobject_cast<Release *>(object);
    if (!release) {
        skipWrongItem(Q_FUNC_INFO, object);
        return;
    }
    // An id would be read as the rest of the path: an empty one asks for
    // something else entirely.
    if (release->getId().isEmpty()) {
        skip(release);
        return;
    }
    // The property name here must match the one itemOf() reads, or every answer would find no
    // item.
    lookUp(release,
           lookupUrl(release->getId()),
           "release",
           QVariant::fromValue(QPointer<Release>(release)));
}

QObject *ReleaseLookupQueue::itemOf(const QObject *reply) const
{
    // A reply without the property, or whose release has been deleted, gives null.
    return reply->property("release").value<QPointer<Release>>().data();
}

void ReleaseLookupQueue::parseItem(QObject *item, const QByteArray &bytes)
{
    // itemOf() only yields Release objects, so the unchecked cast holds for answers that reach
    // here.
    parse(run, static_cast<Release *>(item), bytes);
}

void ReleaseLookupQueue::parse(Run *run, Release *release, const QByteArray &bytes)
{
    ReleaseAnswer::parse(bytes).applyTo(run, release);
}
