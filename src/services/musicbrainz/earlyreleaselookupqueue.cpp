#include "services/musicbrainz/earlyreleaselookupqueue.h"

#include "model/album.h"
#include "model/fix.h"
#include "model/folder.h"
#include "model/release.h"
#include "model/releaselisting.h"
#include "model/releasetrack.h"
#include "model/tags.h"
#include "model/track.h"
#include "model/trackstatus.h"
#include "services/musicbrainz/releaseanswer.h"

#include <QPair>

namespace {

int queueCounter = 0;

Fix *bestFix(const Track *track)
{
    const QVector<Fix *> fixes = track->getFixes();
    return fixes.isEmpty() ? nullptr : fixes.first();
}

Album *bestAlbum(const Track *track)
{
    const Fix *fix = bestFix(track);
    return fix ? fix->getAlbum() : nullptr;
}

} // namespace

EarlyReleaseLookupQueue::EarlyReleaseLookupQueue(QObject *parent)
    : MusicBrainzLookupQueue(parent)
{
    setQueueName(queueCounter);
    // Whatever went wrong will go wrong for the clustering's lookups too,
    // which say so; asking on meanwhile would only take their turns.
    connect(this, &Queue::error, this, [this](QObject *release, const QString &message) {
        if (!message.isEmpty())
            failed = true;
        // Unchecked, the tracks stay where their tags put them.
        settle(qobject_cast<Release *>(release));
    });
}

void EarlyReleaseLookupQueue::trackIdentified(Track *track)
{
    identified.insert(track);
    Folder *folder = track->getFolder();
    if (allRead)
        considerFolder(folder);
    else if (folder && !waiting.contains(folder))
        waiting.append(folder);
}

void EarlyReleaseLookupQueue::tracksRead()
{
    allRead = true;
    for (Folder *folder : qAsConst(waiting))
        considerFolder(folder);
    waiting.clear();
}

void EarlyReleaseLookupQueue::checkTagged(Track *track)
{
    const Album *album = bestAlbum(track);
    const QString id = track->getTags()->getReleaseMbid().toLower();
    for (Release *release : album ? album->getReleases() : QVector<Release *>()) {
        if (release->getId() != id)
            continue;
        taggedOn[release].append(track);
        ask(release);
        return;
    }
}

void EarlyReleaseLookupQueue::ask(Release *release)
{
    if (requested.contains(release))
        return;
    requested.insert(release);
    enqueue(release);
}

void EarlyReleaseLookupQueue::settle(const Release *release)
{
    if (taggedOn.remove(release) > 0 && taggedOn.isEmpty())
        emit taggedChecked();
}

void EarlyReleaseLookupQueue::considerFolder(Folder *folder)
{
    if (failed || !isAnswered(folder))
        return;
    for (const Track *track : folder->getTracks()) {
        if (!identified.contains(track))
            continue;
        if (Album *album = bestAlbum(track))
            considerAlbum(album);
    }
}

void EarlyReleaseLookupQueue::considerAlbum(Album *album)
{
    // An album grouped before (the tracks looked up again) has its release
    // already, looked up then.
    if (asked.contains(album) || album->getSelectedRelease())
        return;
    QVector<const Track *> tracks;
    for (const Track *track : album->getCandidateTracks()) {
        if (!identified.contains(track) || bestAlbum(track) != album)
            continue;
        if (!isAnswered(track->getFolder()))
            return;
        tracks.append(track);
    }
    Release *release = filledRelease(album, tracks);
    if (!release)
        return;
    asked.insert(album);
    ask(release);
}

bool EarlyReleaseLookupQueue::isAnswered(const Folder *folder)
{
    if (!folder)
        return false;
    const QVector<Track *> &tracks = folder->getTracks();
    int &prefix = answeredPrefix[folder];
    while (prefix < tracks.size()) {
        const Track *track = tracks.at(prefix);
        const TrackStatus::Code status = track->getStatus();
        if (!identified.contains(track) && status != TrackStatus::Missing &&
            status != TrackStatus::CannotFix)
            return false;
        ++prefix;
    }
    return true;
}

Release *EarlyReleaseLookupQueue::filledRelease(Album *album,
                                                const QVector<const Track *> &tracks) const
{
    if (tracks.isEmpty())
        return nullptr;
    // As Album::selectRelease chooses for a count of tracks: the first
    // release with as many, in the album's order.
    Release *chosen = nullptr;
    for (Release *release : album->getReleases()) {
        if (release->getTrackCount() == tracks.size()) {
            chosen = release;
            break;
        }
    }
    if (!chosen || chosen->getId().isEmpty())
        return nullptr;
    // Each track on a place of its own that the release has: the album is
    // complete, and the clustering moves no track onto it or off it.
    QSet<QPair<int, int>> places;
    for (const Track *track : tracks) {
        const ReleaseTrack *place = chosen->getReleaseTrack(bestFix(track)->getRecordingId());
        if (!place)
            return nullptr;
        const QPair<int, int> at(place->getDiskNumber(), place->getTrackNumber());
        if (at.first < 1 || at.first > chosen->getMediumCount() || at.second < 1 ||
            at.second > chosen->getTrackCount() || places.contains(at))
            return nullptr;
        places.insert(at);
    }
    return chosen;
}

void EarlyReleaseLookupQueue::process(Release *release)
{
    if (failed) {
        skip(release);
        return;
    }
    // The address the clustering's lookup asks for, which the cache is keyed by.
    lookUp(release, ReleaseLookupQueue::lookupUrl(release->getId()));
}

void EarlyReleaseLookupQueue::parseItem(Release *release, const QByteArray &bytes)
{
    // Read only by the clustering's lookup, in its place: filled now, the
    // release would change what the clustering decides before it.
    answered.insert(release);
    const QVector<Track *> tagged = taggedOn.value(release);
    if (tagged.isEmpty())
        return;
    QSet<QString> recordings;
    for (const ReleaseListing::Medium &medium : ReleaseAnswer::parse(bytes).mediums) {
        for (const ReleaseListing::Track &listed : medium.tracks)
            recordings.insert(listed.recordingId);
    }
    // An answer that lists nothing was not understood, and tells nothing
    // against the tags.
    for (Track *track : tagged) {
        if (recordings.isEmpty() ||
            recordings.contains(track->getTags()->getRecordingMbid().toLower()))
            continue;
        fallBack(track);
    }
    settle(release);
}

bool EarlyReleaseLookupQueue::takeNotFound(Release *release)
{
    // Files tagged with a release since removed from MusicBrainz, or with an
    // identifier it never had: the release, made from their tags, leaves its
    // album, which the clustering would otherwise still end on, and the files
    // are told apart by their sound. The error handler settles the release.
    const QVector<Track *> tagged = taggedOn.value(release);
    if (tagged.isEmpty())
        return true;
    if (Album *album = release->getAlbum())
        album->removeRelease(release);
    for (Track *track : tagged)
        fallBack(track);
    return true;
}

void EarlyReleaseLookupQueue::fallBack(Track *track)
{
    // Answered again once its fingerprint lookup is; its folder is counted
    // afresh.
    identified.remove(track);
    answeredPrefix.remove(track->getFolder());
    emit notOnRelease(track);
}
