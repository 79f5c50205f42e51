/*
 * Keeps one music file's state across a run: the owned Tags record, fixes behind a mutex, and the
 * selected fix and status in atomics, so worker, fixer and interface threads can all use a track.
 * Selecting a fix moves the track between albums, and the destructor undoes those links.
 * setEmptyFix falls back to the file's own tags, and the static checks flag placeholder text with
 * lazily built, lower-case pattern lists.
 */
#include "model/track.h"

#include "base/datautils.h"
#include "model/album.h"
#include "model/artist.h"
#include "model/fix.h"
#include "model/folder.h"
#include "model/run.h"
#include "model/tag.h"
#include "model/tags.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Registered when the library loads, so Track* and TrackPointer can travel in QVariant and through
// queued signals such as statusChanged; the ids are kept only to make the calls run.
const int trackPointerType = qRegisterMetaType<Track *>("Track*");
const int trackGuardType = qRegisterMetaType<TrackPointer>("TrackPointer");

QString tr(const char *text)
{
    return QCoreApplication::translate("Track", text);
}

// Every phrase is listed as written and as translated, so a localized build
// recognises both. Translations are taken literally and compared in lower
// case like the text itself.
void addPhrase(QVector<QRegularExpression> &list, const char *phrase)
{
    list.append(Track::buildRE(QRegularExpression::anchoredPattern(QLatin1String(phrase))));
    // Both forms are anchored, so only the whole text matches: "unknown" is flagged, "Unknown
    // Road" is not.
    list.append(Track::buildRE(
        QRegularExpression::anchoredPattern(QRegularExpression::escape(tr(phrase).toLower()))));
}

void addPattern(QVector<QRegularExpression> &list, const QString &pattern)
{
    list.append(Track::buildRE(QRegularExpression::anchoredPattern(pattern)));
}

// The lists are built once, on first use from whichever thread, and only read
// afterwards; QRegularExpression matching is safe from several threads.
const QVector<QRegularExpression> &generalList()
{
    static const QVector<QRegularExpression> list = [] {
        QVector<QRegularExpression> l;
        addPhrase(l, QT_TRANSLATE_NOOP("Track", "unknown"));
        addPhrase(l, QT_TRANSLATE_NOOP("Track", "no title"));
        addPhrase(l, QT_TRANSLATE_NOOP("Track", "missing"));
        return l;
    }();
    return list;
}

const QVector<QRegularExpression> &artistList()
{
    static const QVector<QRegularExpression> list = [] {
        QVector<QRegularExpression> l;
        addPhrase(l, QT_TRANSLATE_NOOP("Track", "various artists"));
        addPhrase(l, QT_TRANSLATE_NOOP("Track", "artist name"));
        addPhrase(l, QT_TRANSLATE_NOOP("Track", "no artist"));
        addPhrase(l, QT_TRANSLATE_NOOP("Track", "insert artist"));
        return l;
    }();
    return list;
}

const QVector<QRegularExpression> &albumList()
{
    static const QVector<QRegularExpression> list = [] {
        QVector<QRegularExpression> l;
        addPhrase(l, QT_TRANSLATE_NOOP("Track", "album title"));
        addPhrase(l, QT_TRANSLATE_NOOP("Track", "no album"));
        addPhrase(l, QT_TRANSLATE_NOOP("Track", "insert album"));
        return l;
    }();
    return list;
}

const QVector<QRegularExpression> &trackList()
{
    static const QVector<QRegularExpression> list = [] {
        QVector<QRegularExpression> l;
        addPhrase(l, QT_TRANSLATE_NOOP("Track", "untitled"));
        // Matched against the lower-cased text, e.g. "track 7" and "audiotrack 12"; the next
        // pattern takes the translated word, the one after it "track no. 3" and "track #3".
        addPattern(l, QStringLiteral("(audio)?track [0-9]+"));
        addPattern(l,
                   QRegularExpression::escape(tr(QT_TRANSLATE_NOOP("Track", "track")).toLower()) +
                       QLatin1String(" [0-9]+"));
        addPattern(l, QStringLiteral("track (no?\\.?|#) ?[0-9]+"));
        addPhrase(l, QT_TRANSLATE_NOOP("Track", "track title"));
        addPhrase(l, QT_TRANSLATE_NOOP("Track", "no track"));
        addPhrase(l, QT_TRANSLATE_NOOP("Track", "insert track"));
        return l;
    }();
    return list;
}

const QRegularExpression &separatorRE()
{
    // Strips every run of non-word characters, so text made only of punctuation and spaces counts
    // as empty.
    static const QRegularExpression re = Track::buildRE(QStringLiteral("\\W+"));
    return re;
}

const QRegularExpression &numberOnlyRE()
{
    // Flags one number with at most separators around it: "07", "- 3 -" and "1999" match, "1999
    // live" does not.
    static const QRegularExpression re =
        Track::buildRE(QRegularExpression::anchoredPattern(QStringLiteral("\\W*[0-9]+\\W*")));
    return re;
}

} // namespace

Track::Track(QObject *parent)
    : QObject(parent)
{
}

Track::~Track()
{
    // The albums outlive their tracks within a run; leave none of them
    // pointing at this one.
    for (Fix *fix : getFixes()) {
        if (fix->getAlbum())
            fix->getAlbum()->removeTrack(this);
    }
    // Handled apart because setSelectedFix() accepts a fix outside the list; an album may thus be
    // asked twice to remove this track.
    if (Fix *selected = getSelectedFix(); selected && selected->getAlbum())
        selected->getAlbum()->removeTrack(this);
    delete tags;
}

void Track::setStatus(TrackStatus::Code code)
{
    // The swap returns the old code atomically, so each real change emits with its previous value;
    // setting DontFix twice emits only on the first call.
    const quint32 from = status.fetchAndStoreOrdered(code);
    if (from != code)
        emit statusChanged(this, static_cast<int>(from));
}

void Track::setTags(Tags *value)
{
    if (tags == value)
        return;
    delete tags;
    tags = value;
}

QVector<Fix *> Track::getFixes() const
{
    QMutexLocker locker(&fixesMutex);
    return fixes;
}

void Track::addFix(Fix *fix)
{
    QMutexLocker locker(&fixesMutex);
    fixes.append(fix);
}

void Track::clearFixes()
{
    // The album is left first and outside fixesMutex, so no album call runs while the list is
    // locked.
    setSelectedFix(nullptr);
    QMutexLocker locker(&fixesMutex);
    fixes.clear();
}

void Track::setFixOrder(const QVector<Fix *> &ordered)
{
    QMutexLocker locker(&fixesMutex);
    // Only a reordering: a list that lost or gained a fix meanwhile is kept.
    if (ordered.size() != fixes.size())
        return;
    for (Fix *fix : ordered) {
        if (!fixes.contains(fix))
            return;
    }
    fixes = ordered;
}

void Track::setSelectedFix(Fix *fix)
{
    // The old fix's album lets go before the new one takes the track; the store comes last with
    // release order, pairing with the acquire load in getSelectedFix().
    Fix *previous = selectedFix.loadAcquire();
    if (previous && previous->getAlbum())
        previous->getAlbum()->unassignTrack(this);
    if (fix && fix->getAlbum())
        fix->getAlbum()->assignTrack(this);
    selectedFix.storeRelease(fix);
}

void Track::setEmptyFix(Run *run, bool clearComments, const QString &reason)
{
    auto *fix = new Fix(this, clearComments);
    fix->setFromFile(true);
    QString title = tags ? tags->getAlbumString() : QString();
    const QString artist = tags ? tags->getArtistString() : QString();
    // An empty album text falls back to the file's folder as run->relativePath() gives it, so
    // files of one folder share an album.
    if (title.isEmpty())
        title = run->relativePath(QFileInfo(getPath()).absolutePath());

    // The id comes from the album text alone, so tracks of one album with
    // differing artists stay together.
    const QString id = DataUtils::normalizeTag(title);
    Album *album = run->findAlbum(id);
    // Only a newly made album takes artist and compilation flag from this track; a later track
    // with the same text and another artist joins it unchanged.
    if (!album) {
        album = run->album(id);
        album->setTitle(title);
        album->setArtist(run->artistNamed(artist));
        if (tags)
            album->setCompilation(tags->isCompilation());
    }
    fix->setAlbum(album);
    // Nothing better is known, so the per-track values stay the file's own.
    // Left at their defaults, a checked track would have its disk number
    // rewritten to 1 and its compilation flag cleared.
    if (tags) {
        fix->title = tags->title;
        fix->trackNumber = tags->trackNumber;
        fix->diskNumber = tags->diskNumber;
        fix->lyrics = tags->lyrics;
        if (!fix->hasTagsInitialized())
            fix->comment = tags->comment;
    }
    addFix(fix);
    setSelectedFix(fix);

    // Only a checked track is unchecked here; one in DontFix, CannotFix or any other state keeps
    // its status and reason.
    if (getStatus() == TrackStatus::ReadyToFix) {
        setReason(reason.isEmpty() ? tr("Nothing better than its own tags is known") : reason);
        setStatus(TrackStatus::DontFix);
    }
}

void Track::updateTrackStatus()
{
    const TrackStatus::Code current = getStatus();
    // Any other state, such as DontFix or Duplicate, is left as it is.
    if (current != TrackStatus::ReadyToFix && current != TrackStatus::AlreadyFixed)
        return;
    bool modified = false;
    if (Fix *selected = getSelectedFix()) {
        for (Tag *tag : selected->getTags()) {
            // Lookups that finished since the last comparison (genre, cover,
            // lyrics, sort names) must count, so compare afresh.
            tag->resetStatus();
            if (tag->isModified())
                modified = true;
        }
    }
    // With no selected fix nothing counts as modified, so the track becomes AlreadyFixed.
    setStatus(modified ? TrackStatus::ReadyToFix : TrackStatus::AlreadyFixed);
}

void Track::toggleChecked(const QString &why)
{
    // Duplicate and DontRemove swap without touching the reason; any other status ignores the
    // check box.
    switch (getStatus()) {
    case TrackStatus::ReadyToFix:
        reason = why.isEmpty() ? tr("Unchecked by you") : why;
        setStatus(TrackStatus::DontFix);
        break;
    case TrackStatus::DontFix:
        reason.clear();
        setStatus(TrackStatus::ReadyToFix);
        break;
    case TrackStatus::Duplicate:
        setStatus(TrackStatus::DontRemove);
        break;
    case TrackStatus::DontRemove:
        setStatus(TrackStatus::Duplicate);
        break;
    default:
        break;
    }
}

void Track::setEditor(QObject *value)
{
    // The old editor is disconnected first, so its later destruction cannot clear a newer one; the
    // direct connection clears the pointer at once.
    if (editor)
        disconnect(editor, &QObject::destroyed, this, &Track::clearEditor);
    editor = value;
    if (editor)
        connect(editor, &QObject::destroyed, this, &Track::clearEditor, Qt::DirectConnection);
}

QString Track::getPath() const
{
    return tags ? tags->path : QString();
}

bool Track::missesCoreTags() const
{
    if (!tags)
        return true;
    return isInvalidArtist(tags->getArtistString()) || isInvalidAlbum(tags->getAlbumString()) ||
           isInvalidTrack(tags->title);
}

bool Track::hasInvalidTags() const
{
    if (!tags)
        return true;
    // The record's defaults, track 0 and year 0, count as invalid, as does any negative value.
    if (tags->trackNumber <= 0 || tags->getYear() <= 0)
        return true;
    return missesCoreTags();
}

bool Track::isInvalid(const QString &text)
{
    if (isBlacklisted(generalList(), text))
        return true;
    return numberOnlyRE().match(text).hasMatch();
}

bool Track::isInvalidArtist(const QString &text)
{
    return isInvalid(text) || isBlacklisted(artistList(), text);
}

bool Track::isInvalidAlbum(const QString &text)
{
    return isInvalid(text) || isBlacklisted(albumList(), text);
}

bool Track::isInvalidTrack(const QString &text)
{
    return isInvalid(text) || isBlacklisted(trackList(), text);
}

bool Track::isBlacklisted(const QVector<QRegularExpression> &patterns, const QString &text)
{
    // An empty text, or one like "--" or "...", is blacklisted whatever the list.
    QString rest = text;
    rest.remove(separatorRE());
    if (rest.isEmpty())
        return true;
    // Patterns see the whole lower-cased original, not the stripped copy: "Track 05" becomes
    // "track 05" and matches the track list.
    const QString lower = text.toLower();
    for (const QRegularExpression &pattern : patterns) {
        if (pattern.match(lower).hasMatch())
            return true;
    }
    return false;
}

QRegularExpression Track::buildRE(const QString &pattern)
{
    // Unicode properties make \W and \w cover every script, not only ASCII:
    // without them a title in Japanese would be nothing but separators.
    return QRegularExpression(pattern, QRegularExpression::UseUnicodePropertiesOption);
}

QString Track::artistString(const QVector<Artist *> &artists)
{
    QString text;
    const int count = artists.size();
    // For three names, i = 0 adds ", ", i = 1 (count − 2) adds " & ", i = 2 adds nothing; a null
    // entry adds an empty name, and no artists give an empty string.
    for (int i = 0; i < count; ++i) {
        text += artists.at(i) ? artists.at(i)->getName() : QString();
        if (i < count - 2)
            text += QLatin1String(", ");
        else if (i == count - 2)
            text += QLatin1String(" & ");
    }
    return text;
}

QString Track::toString() const
{
    if (!tags)
        return QStringLiteral("[@Track with no tags]");
    // Below the music folder where the track sits in its tree.
    const QString location = folder ? folder->getLocation() : QString();
    return QStringLiteral("[%1]").arg(DataUtils::relativePath(location, tags->path));
}

QDebug operator<<(QDebug debug, const Track *track)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << (track ? track->toString() : QStringLiteral("[@Track null]"));
    return debug;
}
