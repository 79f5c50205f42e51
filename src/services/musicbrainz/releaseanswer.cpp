#include "services/musicbrainz/releaseanswer.h"

#include <QXmlStreamReader>

namespace {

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

QString attribute(const QXmlStreamReader &x, const char *name)
{
    return x.attributes().value(QLatin1String(name)).toString();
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

// <artist id="..."><name/><sort-name/>...</artist> under a composer relation:
// a composer per name, the sort name given to the name before it.
void parseComposerArtist(QXmlStreamReader &x, ReleaseListing::Track &track)
{
    const QString id = attribute(x, "id");
    bool named = false;
    forEachChild(x, [&] {
        if (x.name() == QLatin1String("name")) {
            track.composers.append({id, x.readElementText(), {}});
            named = true;
            return true;
        }
        if (x.name() == QLatin1String("sort-name")) {
            const QString sortName = x.readElementText();
            if (named)
                track.composers.last().sortName = sortName;
            return true;
        }
        return false;
    });
}

// <work> ... <relation-list target-type="artist"><relation type="composer">
void parseWork(QXmlStreamReader &x, ReleaseListing::Track &track)
{
    forEachChild(x, [&] {
        if (x.name() != QLatin1String("relation-list"))
            return false;
        forEachRelated(x, "composer", "artist", [&] { parseComposerArtist(x, track); });
        return true;
    });
}

// <recording id="..."> ... <relation-list target-type="work"><relation
// type="performance"><work>
void parseRecording(QXmlStreamReader &x, ReleaseListing::Track &track)
{
    track.recordingId = attribute(x, "id");
    forEachChild(x, [&] {
        if (x.name() != QLatin1String("relation-list") || !hasAttribute(x, "target-type", "work"))
            return false;
        forEachRelated(x, "performance", "work", [&] { parseWork(x, track); });
        return true;
    });
}

ReleaseListing::Track parseTrack(QXmlStreamReader &x)
{
    ReleaseListing::Track track;
    track.id = attribute(x, "id");
    forEachChild(x, [&] {
        if (x.name() == QLatin1String("position")) {
            track.position = readNumber(x);
            return true;
        }
        if (x.name() == QLatin1String("recording")) {
            parseRecording(x, track);
            return true;
        }
        return false;
    });
    return track;
}

// A medium's tracks are on the disc of the position read before them; a
// position that follows tracks starts another entry, so none moves.
void parseMedium(QXmlStreamReader &x, ReleaseListing &listing)
{
    listing.mediums.append(ReleaseListing::Medium());
    forEachChild(x, [&] {
        if (x.name() == QLatin1String("position")) {
            const int position = readNumber(x);
            if (!listing.mediums.last().tracks.isEmpty())
                listing.mediums.append(ReleaseListing::Medium());
            listing.mediums.last().position = position;
            return true;
        }
        if (x.name() != QLatin1String("track-list"))
            return false;
        forEachChild(x, [&] {
            if (x.name() != QLatin1String("track"))
                return false;
            listing.mediums.last().tracks.append(parseTrack(x));
            return true;
        });
        return true;
    });
}

} // namespace

ReleaseListing ReleaseAnswer::parse(const QByteArray &bytes)
{
    ReleaseListing listing;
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
                parseMedium(x, listing);
                return true;
            });
            return true;
        });
    }
    return listing;
}
