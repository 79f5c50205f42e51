/*
 * Writes MusicBrainz-style XML answers for a release lookup and an artist lookup, and registers
 * them on a TestHttpServer under the matching web service paths. Each public builder opens the
 * document through startMetadata, writes one entity with fixed filler around the fields the test
 * supplies, and ends with writeEndDocument, which also closes the metadata root. Relations share
 * startRelation, which leaves its element open so the caller can nest the target entity and must
 * close it afterwards. Recordings carry performer relations directly and composer relations
 * through one work per recording.
 */
#include "support/musicbrainzanswers.h"

#include "support/testhttpserver.h"

#include <QXmlStreamWriter>

namespace MusicBrainzAnswers {

namespace {

// Set as the default namespace on the root, so every element written after it belongs to it
// without a prefix.
const QString mmdNamespace = QStringLiteral("http://musicbrainz.org/ns/mmd-2.0#");
const QString personType = QStringLiteral("b6e035f4-3ce9-331c-97df-83397230b0df");

void startMetadata(QXmlStreamWriter &x)
{
    // Indents nested elements, so the answers carry whitespace between tags.
    x.setAutoFormatting(true);
    x.writeStartDocument();
    x.writeStartElement(QStringLiteral("metadata"));
    // The metadata element stays open here; writeEndDocument in each builder closes it.
    x.writeDefaultNamespace(mmdNamespace);
}

void writeArea(QXmlStreamWriter &x, const QString &element, const QString &name)
{
    x.writeStartElement(element);
    // Every area gets the same id; only the name and the sort name, which is the name with "
    // (area)" appended, differ, so the sort name never equals the name.
    x.writeAttribute(QStringLiteral("id"), QStringLiteral("8a754a16-0027-3a29-b6d7-2b40ea0481ed"));
    x.writeTextElement(QStringLiteral("name"), name);
    x.writeTextElement(QStringLiteral("sort-name"), name + QStringLiteral(" (area)"));
    x.writeEndElement();
}

// <relation type="..." type-id="..."><target/><direction/>, left open for
// the target itself.
void startRelation(QXmlStreamWriter &x,
                   const QString &type,
                   const QString &typeId,
                   const QString &target,
                   const QString &direction)
{
    x.writeStartElement(QStringLiteral("relation"));
    x.writeAttribute(QStringLiteral("type"), type);
    x.writeAttribute(QStringLiteral("type-id"), typeId);
    x.writeTextElement(QStringLiteral("target"), target);
    x.writeTextElement(QStringLiteral("direction"), direction);
}

void writeArtistRelation(QXmlStreamWriter &x,
                         const QString &type,
                         const QString &typeId,
                         const Person &person)
{
    // Artist relations always run backward, with the person's id as the target.
    startRelation(x, type, typeId, person.id, QStringLiteral("backward"));
    x.writeStartElement(QStringLiteral("artist"));
    x.writeAttribute(QStringLiteral("id"), person.id);
    x.writeAttribute(QStringLiteral("type"), QStringLiteral("Person"));
    x.writeAttribute(QStringLiteral("type-id"), personType);
    x.writeTextElement(QStringLiteral("name"), person.name);
    x.writeTextElement(QStringLiteral("sort-name"), person.sortName);
    // Closes the artist, then the relation left open by startRelation.
    x.writeEndElement();
    x.writeEndElement();
}

void writeRecording(QXmlStreamWriter &x, const ReleaseTrackEntry &track)
{
    x.writeStartElement(QStringLiteral("recording"));
    x.writeAttribute(QStringLiteral("id"), track.recordingId);
    x.writeTextElement(QStringLiteral("title"), track.title);
    // Every recording gets the same fixed length.
    x.writeTextElement(QStringLiteral("length"), QStringLiteral("211133"));
    // Performers become instrument relations on the recording; without performers no artist
    // relation-list is written.
    if (!track.performers.isEmpty()) {
        x.writeStartElement(QStringLiteral("relation-list"));
        x.writeAttribute(QStringLiteral("target-type"), QStringLiteral("artist"));
        for (const Person &performer : track.performers)
            writeArtistRelation(x,
                                QStringLiteral("instrument"),
                                QStringLiteral("59054b12-01ac-43ee-a618-285fd397e461"),
                                performer);
        x.writeEndElement();
    }
    if (!track.composers.isEmpty()) {
        // The work id derives from the recording id, so "abc" gets "abc-work", one work per
        // recording.
        const QString workId = track.recordingId + QStringLiteral("-work");
        x.writeStartElement(QStringLiteral("relation-list"));
        x.writeAttribute(QStringLiteral("target-type"), QStringLiteral("work"));
        // The performance relation runs forward from the recording to the work and stays open
        // until the work is nested in it.
        startRelation(x,
                      QStringLiteral("performance"),
                      QStringLiteral("a3005666-a872-32c3-ad06-98af558e99b0"),
                      workId,
                      QStringLiteral("forward"));
        x.writeStartElement(QStringLiteral("work"));
        x.writeAttribute(QStringLiteral("id"), workId);
        x.writeTextElement(QStringLiteral("title"), track.title);
        x.writeTextElement(QStringLiteral("language"), QStringLiteral("eng"));
        x.writeStartElement(QStringLiteral("relation-list"));
        x.writeAttribute(QStringLiteral("target-type"), QStringLiteral("artist"));
        for (const Person &composer : track.composers)
            writeArtistRelation(x,
                                QStringLiteral("composer"),
                                QStringLiteral("d59d99ea-23d4-4a80-b066-edca32ee158f"),
                                composer);
        // The lyricist of the same work is no composer.
        writeArtistRelation(x,
                            QStringLiteral("lyricist"),
                            QStringLiteral("3e48faba-ec01-47fd-8e89-30e81161661c"),
                            {QStringLiteral("0d4e2f4c-1111-4a6b-9d6c-2f6d0e6b1a11"),
                             QStringLiteral("Lyric Writer"),
                             QStringLiteral("Writer, Lyric")});
        // Four closes unwind the nesting opened in this branch, innermost first; dropping one
        // would leave later recordings nested inside the work.
        x.writeEndElement(); // relation-list
        x.writeEndElement(); // work
        x.writeEndElement(); // relation
        x.writeEndElement(); // relation-list
    }
    x.writeEndElement();
}

} // namespace

QString releasePath(const QString &releaseId)
{
    return QStringLiteral("/ws/2/release/") + releaseId;
}

QString artistPath(const QString &artistId)
{
    // Artist lookups use "/ws/2/artist/<id>", parallel to releasePath.
    return QStringLiteral("/ws/2/artist/") + artistId;
}

QByteArray releaseXml(const ReleaseEntry &release)
{
    QByteArray bytes;
    // The writer appends straight into bytes, so the array holds the whole document once
    // writeEndDocument returns.
    QXmlStreamWriter x(&bytes);
    startMetadata(x);
    x.writeStartElement(QStringLiteral("release"));
    x.writeAttribute(QStringLiteral("id"), release.id);
    x.writeTextElement(QStringLiteral("title"), release.title);
    // Status, quality, text representation, barcode and cover art data are fixed filler; only the
    // id, title, date and country come from the entry.
    x.writeStartElement(QStringLiteral("status"));
    x.writeAttribute(QStringLiteral("id"), QStringLiteral("4e304316-386d-3409-af2e-78857eec5cfe"));
    x.writeCharacters(QStringLiteral("Official"));
    x.writeEndElement();
    x.writeTextElement(QStringLiteral("quality"), QStringLiteral("normal"));
    x.writeStartElement(QStringLiteral("text-representation"));
    x.writeTextElement(QStringLiteral("language"), QStringLiteral("eng"));
    x.writeTextElement(QStringLiteral("script"), QStringLiteral("Latn"));
    x.writeEndElement();
    // The date appears twice, on the release and on its single release event, whose area is named
    // after the country field.
    x.writeTextElement(QStringLiteral("date"), release.date);
    x.writeTextElement(QStringLiteral("country"), release.country);
    x.writeStartElement(QStringLiteral("release-event-list"));
    x.writeAttribute(QStringLiteral("count"), QStringLiteral("1"));
    x.writeStartElement(QStringLiteral("release-event"));
    x.writeTextElement(QStringLiteral("date"), release.date);
    writeArea(x, QStringLiteral("area"), release.country);
    x.writeEndElement();
    x.writeEndElement();
    x.writeTextElement(QStringLiteral("barcode"), QStringLiteral("0208311348266"));
    x.writeStartElement(QStringLiteral("cover-art-archive"));
    x.writeTextElement(QStringLiteral("artwork"), QStringLiteral("false"));
    x.writeTextElement(QStringLiteral("count"), QStringLiteral("0"));
    x.writeEndElement();

    x.writeStartElement(QStringLiteral("medium-list"));
    // Count attributes are derived from the vectors, so they stay true to the media and tracks
    // written below.
    x.writeAttribute(QStringLiteral("count"), QString::number(release.media.size()));
    for (const Medium &medium : release.media) {
        x.writeStartElement(QStringLiteral("medium"));
        x.writeTextElement(QStringLiteral("position"), QString::number(medium.position));
        // Every medium's format element has the same id; only its text follows medium.format.
        x.writeStartElement(QStringLiteral("format"));
        x.writeAttribute(QStringLiteral("id"),
                         QStringLiteral("9712d52a-4509-3d4b-a1a2-67c88c643e31"));
        x.writeCharacters(medium.format);
        x.writeEndElement();
        x.writeStartElement(QStringLiteral("track-list"));
        x.writeAttribute(QStringLiteral("count"), QString::number(medium.tracks.size()));
        // Each track list claims offset 0 and the full count of the medium's tracks.
        x.writeAttribute(QStringLiteral("offset"), QStringLiteral("0"));
        for (const ReleaseTrackEntry &track : medium.tracks) {
            x.writeStartElement(QStringLiteral("track"));
            x.writeAttribute(QStringLiteral("id"), track.trackId);
            // Position and number both come from the entry's position, so position 3 writes 3 in
            // both.
            x.writeTextElement(QStringLiteral("position"), QString::number(track.position));
            x.writeTextElement(QStringLiteral("number"), QString::number(track.position));
            x.writeTextElement(QStringLiteral("length"), QStringLiteral("211133"));
            // The recording is nested inside its track, after the track's own fields.
            writeRecording(x, track);
            x.writeEndElement();
        }
        x.writeEndElement(); // track-list
        x.writeEndElement(); // medium
    }
    x.writeEndElement(); // medium-list
    x.writeEndElement(); // release
    // Closes the enclosing metadata element as well as the document.
    x.writeEndDocument();
    return bytes;
}

QByteArray artistXml(const Person &artist)
{
    QByteArray bytes;
    QXmlStreamWriter x(&bytes);
    startMetadata(x);
    x.writeStartElement(QStringLiteral("artist"));
    x.writeAttribute(QStringLiteral("id"), artist.id);
    x.writeAttribute(QStringLiteral("type"), QStringLiteral("Person"));
    x.writeAttribute(QStringLiteral("type-id"), personType);
    x.writeTextElement(QStringLiteral("name"), artist.name);
    x.writeTextElement(QStringLiteral("sort-name"), artist.sortName);
    // Country, areas, life span and the alias are the same for every artist; only the id, name and
    // sort name vary.
    x.writeTextElement(QStringLiteral("country"), QStringLiteral("GB"));
    writeArea(x, QStringLiteral("area"), QStringLiteral("United Kingdom"));
    writeArea(x, QStringLiteral("begin-area"), QStringLiteral("Liverpool"));
    x.writeStartElement(QStringLiteral("life-span"));
    x.writeTextElement(QStringLiteral("begin"), QStringLiteral("1940-10-09"));
    x.writeTextElement(QStringLiteral("ended"), QStringLiteral("false"));
    x.writeEndElement();
    x.writeStartElement(QStringLiteral("alias-list"));
    x.writeAttribute(QStringLiteral("count"), QStringLiteral("1"));
    x.writeStartElement(QStringLiteral("alias"));
    // Alias text and alias sort name are both built from the name, never from artist.sortName.
    x.writeAttribute(QStringLiteral("sort-name"), artist.name + QStringLiteral(" (alias)"));
    x.writeCharacters(artist.name + QStringLiteral(" (alias)"));
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndElement(); // artist
    x.writeEndDocument();
    return bytes;
}

void serve(TestHttpServer &server, const ReleaseEntry &release)
{
    // The charset in the content type matches the writer's default UTF-8 output.
    server.setDefaultResponse(
        releasePath(release.id),
        TestHttpResponse::ok(releaseXml(release), "application/xml; charset=UTF-8"));
}

void serve(TestHttpServer &server, const Person &artist)
{
    server.setDefaultResponse(
        artistPath(artist.id),
        TestHttpResponse::ok(artistXml(artist), "application/xml; charset=UTF-8"));
}

} // namespace MusicBrainzAnswers
