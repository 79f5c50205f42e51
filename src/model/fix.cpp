/*
 * Models one candidate set of tag values for a track under one album. A fix that came from the
 * file reads most values straight from the track's tags. Any other fix derives them from its
 * album, the album's selected release and its own artists, while identifiers follow a separate
 * source rule. The editable Tag objects are built lazily from one shared definition list, each
 * seeded with the track's value, and a tag's custom value overrides the computed property in
 * getCurrentValue. applyRelease copies the track and disk numbers from the release when the
 * recording is on it.
 */
#include "model/fix.h"

#include "model/album.h"
#include "model/artist.h"
#include "model/booltagdefinition.h"
#include "model/identifiertagdefinition.h"
#include "model/imagetagdefinition.h"
#include "model/inttagdefinition.h"
#include "model/release.h"
#include "model/releasetrack.h"
#include "model/stringtagdefinition.h"
#include "model/tag.h"
#include "model/track.h"

#include <QCoreApplication>

namespace {

// Each definition's name is also the Qt property name that tag values are read by, both from the
// track's tags and from the fix.
QVector<TagDefinition *> createDefinitions()
{
    // The labels are only marked by QT_TRANSLATE_NOOP and are translated here at run time, in the
    // Fix context. The list is built once, so the labels keep the language active at first use.
    auto tr = [](const char *text) {
        return QCoreApplication::translate("Fix", text);
    };
    auto text = [&](const char *name, const char *label, bool primary) {
        return new StringTagDefinition(QLatin1String(name), tr(label), primary);
    };
    auto identifier = [&](const char *name, const char *label) {
        return new IdentifierTagDefinition(QLatin1String(name), tr(label), false);
    };
    // Number tags range from 0 to maximum: 9999 for the track and disk fields and 2050 for the
    // year.
    auto number = [&](const char *name, const char *label, bool primary, int maximum) {
        return new IntTagDefinition(QLatin1String(name), tr(label), primary, 0, maximum);
    };
    // This order is the order of a fix's tags everywhere: editor rows and the
    // order in which the format layer writes them.
    return {
        new ImageTagDefinition(
            QLatin1String(Tags::COVER_ART), tr(QT_TRANSLATE_NOOP("Fix", "Cover")), true),
        text(Tags::TITLE, QT_TRANSLATE_NOOP("Fix", "Title"), true),
        text(Tags::ARTIST_STRING, QT_TRANSLATE_NOOP("Fix", "Artist"), true),
        text(Tags::ARTIST_SORT, QT_TRANSLATE_NOOP("Fix", "Sort Artist as"), false),
        text(Tags::ALBUM_STRING, QT_TRANSLATE_NOOP("Fix", "Album"), true),
        text(Tags::ALBUM_ARTIST, QT_TRANSLATE_NOOP("Fix", "Album Artist"), false),
        text(Tags::ALBUM_ARTIST_SORT, QT_TRANSLATE_NOOP("Fix", "Sort Album Artist as"), false),
        text(Tags::COMPOSER, QT_TRANSLATE_NOOP("Fix", "Composer"), true),
        text(Tags::COMPOSER_SORT, QT_TRANSLATE_NOOP("Fix", "Sort Composer as"), false),
        text(Tags::GENRE, QT_TRANSLATE_NOOP("Fix", "Genre"), true),
        text(Tags::LYRICS, QT_TRANSLATE_NOOP("Fix", "Lyrics"), true),
        number(Tags::TRACK_NUMBER, QT_TRANSLATE_NOOP("Fix", "Track #"), true, 9999),
        number(Tags::TRACK_COUNT, QT_TRANSLATE_NOOP("Fix", "Track Count"), false, 9999),
        number(Tags::DISK_NUMBER, QT_TRANSLATE_NOOP("Fix", "Disk #"), false, 9999),
        number(Tags::DISK_COUNT, QT_TRANSLATE_NOOP("Fix", "Disk Count"), false, 9999),
        number(Tags::YEAR, QT_TRANSLATE_NOOP("Fix", "Year"), true, 2050),
        new BoolTagDefinition(
            QLatin1String(Tags::COMPILATION), tr(QT_TRANSLATE_NOOP("Fix", "Compilation")), false),
        text(Tags::COMMENT, QT_TRANSLATE_NOOP("Fix", "Comment"), true),
        identifier(Tags::RECORDING_ID, QT_TRANSLATE_NOOP("Fix", "MusicBrainz Recording Id")),
        identifier(Tags::RELEASE_TRACK_ID,
                   QT_TRANSLATE_NOOP("Fix", "MusicBrainz Release Track Id")),
        identifier(Tags::RELEASE_ID, QT_TRANSLATE_NOOP("Fix", "MusicBrainz Release Id")),
        identifier(Tags::RELEASE_GROUP_ID,
                   QT_TRANSLATE_NOOP("Fix", "MusicBrainz Release Group Id")),
        identifier(Tags::ARTIST_IDS, QT_TRANSLATE_NOOP("Fix", "MusicBrainz Artist Id")),
        identifier(Tags::ALBUM_ARTIST_IDS, QT_TRANSLATE_NOOP("Fix", "MusicBrainz Album Artist Id")),
        identifier(Tags::ACOUSTID_ID, QT_TRANSLATE_NOOP("Fix", "AcoustID Id")),
    };
}

// The identifiers of the artists that have one, in order.
QString identifiersOf(const QVector<Artist *> &artists)
{
    // Every artist is dereferenced, so the list must hold no null pointers.
    QStringList ids;
    for (const Artist *artist : artists)
        ids << artist->getId();
    return IdentifierTagDefinition::identifiersIn(ids.join(QLatin1String("; ")));
}

} // namespace

// Clearing happens only when the caller asks and the track's tags hold a non-empty comment. A
// track with no comment, or no track at all, leaves commentCleared false.
Fix::Fix(Track *track, bool clearComments)
    : Tags(track)
    , track(track)
{
    const Tags *old = track ? track->getTags() : nullptr;
    if (old && !old->comment.isEmpty() && clearComments) {
        comment.clear();
        // Building the tags first fills tagMap, so the COMMENT lookup below finds its tag.
        ensureTagsInitialized();
        // The empty comment would otherwise count as absent and never be
        // written; the override makes clearing it a change.
        Tag *tag = tagMap.value(QLatin1String(COMMENT));
        tag->setCustomValue(QLatin1String(""));
        tag->setStatus(Tag::Changed);
        commentCleared = true;
    }
}

// The fix owns its tags; the definitions they point to are shared statics and outlive it.
Fix::~Fix()
{
    qDeleteAll(tags);
}

// Built on the first call and shared by every fix. C++ initialises the function-local static
// exactly once.
const QVector<TagDefinition *> &Fix::allPropertyDefinitions()
{
    static const QVector<TagDefinition *> definitions = createDefinitions();
    return definitions;
}

// Non-null only for a fix from the file that still has a track. For every other fix, the getters
// below fall back to album, release and artists.
const Tags *Fix::ownTags() const
{
    return fromFile && track ? track->getTags() : nullptr;
}

Album *Fix::getAlbum() const
{
    return album;
}

void Fix::setAlbum(Album *value)
{
    album = value;
}

CoverArt Fix::getCoverArt() const
{
    if (const Tags *own = ownTags())
        return own->getCoverArt();
    return album ? album->getCoverArt() : CoverArt();
}

QString Fix::getAlbumString() const
{
    if (const Tags *own = ownTags())
        return own->getAlbumString();
    return album ? album->getTitle() : QString();
}

// The title is written to the album itself, so every non-file fix on that album reads the new
// title. With no album, the value is dropped.
void Fix::setAlbumString(const QString &value)
{
    if (album)
        album->setTitle(value);
}

const Tags *Fix::identifierSource() const
{
    // A fix from the file, one the user chose not to have identifiers
    // written for, and one on an album without a release keep the file's own.
    if (fromFile || !identifiersProposed || recordingId.isEmpty() || !release())
        return track ? track->getTags() : nullptr;
    // Reached only for a non-file fix with proposed identifiers, a recording id and a selected
    // release. Null sends each identifier getter to its computed value.
    return nullptr;
}

Release *Fix::release() const
{
    return album ? album->getSelectedRelease() : nullptr;
}

QString Fix::getRecordingMbid() const
{
    if (const Tags *own = identifierSource())
        return own->getRecordingMbid();
    return IdentifierTagDefinition::identifiersIn(recordingId);
}

QString Fix::getReleaseTrackMbid() const
{
    if (const Tags *own = identifierSource())
        return own->getReleaseTrackMbid();
    const Release *chosen = release();
    // A recording missing from the selected release gives an empty release-track id, while
    // getReleaseMbid still returns the release's id.
    const ReleaseTrack *releaseTrack = chosen ? chosen->getReleaseTrack(recordingId) : nullptr;
    return releaseTrack ? IdentifierTagDefinition::identifiersIn(releaseTrack->getId()) : QString();
}

QString Fix::getReleaseMbid() const
{
    if (const Tags *own = identifierSource())
        return own->getReleaseMbid();
    const Release *chosen = release();
    return chosen ? IdentifierTagDefinition::identifiersIn(chosen->getId()) : QString();
}

QString Fix::getReleaseGroupMbid() const
{
    if (const Tags *own = identifierSource())
        return own->getReleaseGroupMbid();
    return album ? IdentifierTagDefinition::identifiersIn(album->getReleaseGroupId()) : QString();
}

QString Fix::getArtistMbids() const
{
    if (const Tags *own = identifierSource())
        return own->getArtistMbids();
    return identifiersOf(artists);
}

QString Fix::getAlbumArtistMbids() const
{
    if (const Tags *own = identifierSource())
        return own->getAlbumArtistMbids();
    return album ? identifiersOf(album->getArtists()) : QString();
}

QString Fix::getAcoustIdTrackId() const
{
    if (const Tags *own = identifierSource())
        return own->getAcoustIdTrackId();
    return IdentifierTagDefinition::identifiersIn(acoustIdTrackId);
}

QString Fix::getArtistString() const
{
    if (const Tags *own = ownTags())
        return own->getArtistString();
    // Built from the artist list, not from the artistCredit kept by setArtists.
    return Track::artistString(artists);
}

QString Fix::getArtistSort() const
{
    if (const Tags *own = ownTags())
        return own->getArtistSort();
    // Only the first artist's sort name is used; an empty list gives an empty string.
    return artists.isEmpty() ? QString() : artists.first()->getSortName();
}

QString Fix::getAlbumArtist() const
{
    if (const Tags *own = ownTags())
        return own->getAlbumArtist();
    return album ? album->getArtistString() : QString();
}

QString Fix::getAlbumArtistSort() const
{
    if (const Tags *own = ownTags())
        return own->getAlbumArtistSort();
    // Checked first because first() on an empty list is undefined.
    if (!album || album->getArtists().isEmpty())
        return {};
    return album->getArtists().first()->getSortName();
}

bool Fix::isCompilation() const
{
    if (const Tags *own = ownTags())
        return own->isCompilation();
    return album && album->isCompilation();
}

QString Fix::getComposer() const
{
    if (const Tags *own = ownTags())
        return own->getComposer();
    return composerArtist ? composerArtist->getName() : QString();
}

QString Fix::getComposerSort() const
{
    if (const Tags *own = ownTags())
        return own->getComposerSort();
    return composerArtist ? composerArtist->getSortName() : QString();
}

QString Fix::getGenre() const
{
    if (const Tags *own = ownTags())
        return own->getGenre();
    // Several genres are joined with "; ".
    return album ? album->getGenres().join(QLatin1String("; ")) : QString();
}

int Fix::getTrackCount() const
{
    if (const Tags *own = ownTags())
        return own->getTrackCount();
    // With no album, the counts and the year are 0.
    return album ? album->getTrackCount() : 0;
}

int Fix::getDiskCount() const
{
    if (const Tags *own = ownTags())
        return own->getDiskCount();
    return album ? album->getDiskCount() : 0;
}

int Fix::getYear() const
{
    if (const Tags *own = ownTags())
        return own->getYear();
    return album ? album->getYear() : 0;
}

void Fix::setComposer(Artist *artist)
{
    composerArtist = artist;
}

// Builds the tags on the first call. An unknown name gives null, the default value of
// QHash::value.
Tag *Fix::getTag(const QString &name)
{
    ensureTagsInitialized();
    return tagMap.value(name);
}

// In the order of allPropertyDefinitions, which the build loop keeps.
const QVector<Tag *> &Fix::getTags()
{
    ensureTagsInitialized();
    return tags;
}

void Fix::ensureTagsInitialized()
{
    // The definition list is never empty, so a non-empty tags vector marks a finished build, and
    // later calls return at once.
    if (!tags.isEmpty())
        return;
    const Tags *old = track ? track->getTags() : nullptr;
    const QVector<TagDefinition *> &definitions = allPropertyDefinitions();
    tags.reserve(definitions.size());
    for (const TagDefinition *definition : definitions) {
        const QString &name = definition->getName();
        // Each tag starts from the track's value of the same property name, read through Qt's
        // property system; with no track it starts from an invalid QVariant.
        const QVariant value = old ? old->property(name.toLatin1().constData()) : QVariant();
        auto *tag = new Tag(definition, this, value);
        tags.append(tag);
        tagMap.insert(name, tag);
    }
}

QVariant Fix::getCurrentValue(const char *name) const
{
    // This method is const, so it never builds the tags itself. Before the first build it always
    // returns the fix's computed property.
    if (!tags.isEmpty()) {
        const Tag *tag = tagMap.value(QLatin1String(name));
        if (tag && tag->hasCustomValue())
            return tag->getCustomValue();
    }
    return property(name);
}

void Fix::setArtists(const QVector<Artist *> &value, const QString &credit)
{
    artists = value;
    // An empty credit falls back to the names joined by Track::artistString.
    artistCredit = credit.isEmpty() ? Track::artistString(value) : credit;
}

Artist *Fix::findClassicalComposer(const QVector<Artist *> &candidates) const
{
    // Applies only when the release track names exactly one composer, the album has two or more
    // artists and the fix has exactly one. For example, album artists [A, B] and fix artist [C],
    // where C's id equals the candidate's, return the candidate.
    if (candidates.size() != 1 || !album || album->getArtists().size() < 2 || artists.size() != 1)
        return nullptr;
    Artist *candidate = candidates.first();
    const Artist *own = artists.first();
    if (!candidate || !own)
        return nullptr;
    // Artists without a database identifier cannot be told apart by it; only
    // the very same shared record then counts as the same person.
    if (candidate == own || (!own->getId().isEmpty() && own->getId() == candidate->getId()))
        return candidate;
    return nullptr;
}

// With the recording on the release, the release's numbers replace the fix's outright. Otherwise
// only zero numbers are filled from the file's tags: a fix at track 0, disk 2 with file tags 7/1
// ends up at track 7, disk 2.
void Fix::applyRelease()
{
    const Release *release = album ? album->getSelectedRelease() : nullptr;
    // No album, or an album with no selected release, leaves the numbers and the composer as they
    // are.
    if (!release)
        return;
    if (const ReleaseTrack *releaseTrack = release->getReleaseTrack(recordingId)) {
        trackNumber = releaseTrack->getTrackNumber();
        diskNumber = releaseTrack->getDiskNumber();
        if (Artist *composer = findClassicalComposer(releaseTrack->getComposers()))
            setComposer(composer);
        // Returning here keeps the file's numbers from touching numbers the release has just set.
        return;
    }
    const Tags *old = track ? track->getTags() : nullptr;
    if (!old)
        return;
    if (trackNumber == 0)
        trackNumber = old->trackNumber;
    if (diskNumber == 0)
        diskNumber = old->diskNumber;
}
