#include "services/releaselookupqueue.h"

#include "base/configuration.h"
#include "model/artist.h"
#include "model/release.h"
#include "model/releasetrack.h"
#include "model/run.h"

#include <QPointer>
#include <QUrlQuery>
#include <QXmlStreamReader>

// Carried on each reply, so its answer finds the item it is for.
Q_DECLARE_METATYPE(QPointer<Release>)

namespace {

int queueCounter = 0;

// Walks the children of the current element: each start element is handed to
// enter(), which either reads it whole or returns false to have it skipped.
// Returns at the current element's end (or the document's).
template <typename Enter> void forEachChild(QXmlStreamReader &x, Enter enter)
{
    while (x.readNextStartElement()) {
        if (!enter())
            x.skipCurrentElement();
    }
}

int readNumber(QXmlStreamReader &x)
{
    return x.readElementText().trimmed().toInt();
}

bool hasAttribute(const QXmlStreamReader &x, const char *name, const char *value)
{
    return x.attributes().value(QLatin1String(name)) == QLatin1String(value);
}

// Inside a relation list: calls enter() inside every element of that name in a
// relation of that type, the only ones that are entered.
template <typename Enter>
void forEachRelated(QXmlStreamReader &x, const char *relationType, const char *element, Enter enter)
{
    forEachChild(x, [&] {
        if (x.name() != QLatin1String("relation") || !hasAttribute(x, "type", relationType))
            return false;
        forEachChild(x, [&] {
            if (x.name() != QLatin1String(element))
                return false;
            enter();
            return true;
        });
        return true;
    });
}

// <artist id="..."><name/><sort-name/>...</artist> under a composer relation.
void parseComposerArtist(QXmlStreamReader &x, Run *run, ReleaseTrack *releaseTrack)
{
    const QString id = x.attributes().value(QLatin1String("id")).toString();
    Artist *last = nullptr;
    forEachChild(x, [&] {
        if (x.name() == QLatin1String("name")) {
            last = run->artistNamed(x.readElementText());
            // The name key joins different people of one name; the id lets
            // the classical-composer rule tell them apart.
            if (last->getId().isEmpty())
                last->setId(id);
            releaseTrack->addComposer(last);
            return true;
        }
        if (x.name() == QLatin1String("sort-name")) {
            const QString sortName = x.readElementText();
            if (last)
                last->setSortName(sortName);
            return true;
        }
        return false;
    });
}

// <work> ... <relation-list target-type="artist"><relation type="composer">
void parseWork(QXmlStreamReader &x, Run *run, ReleaseTrack *releaseTrack)
{
    forEachChild(x, [&] {
        if (x.name() != QLatin1String("relation-list"))
            return false;
        forEachRelated(x, "composer", "artist", [&] { parseComposerArtist(x, run, releaseTrack); });
        return true;
    });
}

// <recording id="..."> ... <relation-list target-type="work"><relation
// type="performance"><work>
void parseRecording(QXmlStreamReader &x, Run *run, ReleaseTrack *releaseTrack)
{
    releaseTrack->setRecordingId(x.attributes().value(QLatin1String("id")).toString());
    forEachChild(x, [&] {
        if (x.name() != QLatin1String("relation-list") || !hasAttribute(x, "target-type", "work"))
            return false;
        forEachRelated(x, "performance", "work", [&] { parseWork(x, run, releaseTrack); });
        return true;
    });
}

ReleaseTrack *parseTrack(QXmlStreamReader &x, Run *run)
{
    auto *releaseTrack = new ReleaseTrack;
    releaseTrack->setId(x.attributes().value(QLatin1String("id")).toString());
    forEachChild(x, [&] {
        if (x.name() == QLatin1String("position")) {
            releaseTrack->setTrackNumber(readNumber(x));
            return true;
        }
        if (x.name() == QLatin1String("recording")) {
            parseRecording(x, run, releaseTrack);
            return true;
        }
        return false;
    });
    return releaseTrack;
}

void parseMedium(QXmlStreamReader &x, Run *run, Release *release)
{
    int diskNumber = 0;
    forEachChild(x, [&] {
        if (x.name() == QLatin1String("position")) {
            diskNumber = readNumber(x);
            return true;
        }
        if (x.name() != QLatin1String("track-list"))
            return false;
        forEachChild(x, [&] {
            if (x.name() != QLatin1String("track"))
                return false;
            ReleaseTrack *releaseTrack = parseTrack(x, run);
            releaseTrack->setDiskNumber(diskNumber);
            release->addReleaseTrack(releaseTrack);
            return true;
        });
        return true;
    });
}

} // namespace

ReleaseLookupQueue::ReleaseLookupQueue(Run *run, QObject *parent)
    : MusicBrainzLookupQueue(parent)
    , run(run)
{
    setQueueName(queueCounter);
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
    lookUp(release,
           lookupUrl(release->getId()),
           "release",
           QVariant::fromValue(QPointer<Release>(release)));
}

QObject *ReleaseLookupQueue::itemOf(const QObject *reply) const
{
    return reply->property("release").value<QPointer<Release>>().data();
}

void ReleaseLookupQueue::parseItem(QObject *item, const QByteArray &bytes)
{
    parse(run, static_cast<Release *>(item), bytes);
}

void ReleaseLookupQueue::parse(Run *run, Release *release, const QByteArray &bytes)
{
    QXmlStreamReader x(bytes);
    while (!x.atEnd()) {
        if (!x.readNextStartElement() || x.name() != QLatin1String("release"))
            continue;
        forEachChild(x, [&] {
            if (x.name() != QLatin1String("medium-list"))
                return false;
            forEachChild(x, [&] {
                if (x.name() != QLatin1String("medium"))
                    return false;
                parseMedium(x, run, release);
                return true;
            });
            return true;
        });
    }
}

void ReleaseLookupQueue::parseComposer(QXmlStreamReader &x)
{
    x.readElementText(QXmlStreamReader::SkipChildElements);
}
