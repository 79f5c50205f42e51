#pragma once

#include "services/musicbrainz/releaselookupqueue.h"

#include <QHash>
#include <QSet>
#include <QVector>

class Album;
class Folder;
class Track;

// Asks MusicBrainz for the release of an album as soon as every track of the
// album is identified, while the fingerprint lookups of the other tracks still
// go on: MusicBrainz serves one request a second, and would otherwise sit idle
// until the clustering. The answers only go into the MusicBrainz answer cache;
// the clustering later looks the release up as it always does and is answered
// from the cache at once, so a run finds exactly what it would without this,
// only sooner.
//
// Only a release the clustering is sure to choose is asked for, the one of a
// complete album: every folder that holds one of the album's tracks has had
// all its tracks answered, the album has as many tracks (those whose best
// candidate is on it) as one of its releases, the first such (the one the
// clustering picks for that count), and the tracks fill every place of that
// release, each a place of its own. An album short of tracks or with two on one
// place, or with tracks still to be answered, is left to the clustering.
//
// The release a file's tags name (TaggedIdentity) is asked for at once, the
// clustering being sure to choose it too: its answer lists every recording of
// the release, so a file whose recording it lacks is told (notOnRelease()) while
// there is still time to identify it by its sound: the worker keeps the
// fingerprint stage open until every such release is answered.
//
// A release MusicBrainz does not have (404) holds no recording: the files
// whose tags name it are told too, and the other releases are still asked
// for. Any other failed request ends the early lookups of the run: the
// clustering's own lookups then go, and fail and are reported, as they would
// without them.
class EarlyReleaseLookupQueue : public MusicBrainzLookupQueue<Release>
{
    Q_OBJECT

public:
    explicit EarlyReleaseLookupQueue(QObject *parent = nullptr);

    // The track's fingerprint lookup is in, its candidates ranked best first.
    void trackIdentified(Track *track);
    // Every track of the run has been read, so a folder holds all it will:
    // until then no folder counts as answered.
    void tracksRead();
    // A track its tags identified, its one candidate the recording and
    // release they name: the release is asked for now. Before tracksRead().
    void checkTagged(Track *track);
    // Releases checkTagged() asked for are still to be answered.
    bool isChecking() const { return !taggedOn.isEmpty(); }

    // Releases whose answers the MusicBrainz cache holds now.
    const QSet<const Release *> &getAnswered() const { return answered; }

    void process(Release *release) override;

signals:
    // The release the track's tags name does not list the recording they name,
    // or MusicBrainz has no such release.
    void notOnRelease(Track *track);
    // The last release checkTagged() asked for is answered, or failed.
    void taggedChecked();

protected:
    void parseItem(Release *release, const QByteArray &bytes) override;
    bool takeNotFound(Release *release) override;

private:
    // Tells of a track checkTagged() asked for whose release does not hold it.
    void fallBack(Track *track);
    void considerFolder(Folder *folder);
    void considerAlbum(Album *album);
    // Whether every track of the folder has been answered, or will never be
    // looked up (gone, or not fingerprinted).
    bool isAnswered(const Folder *folder);
    // The release the clustering chooses for these tracks of the album, when
    // they fill it; null otherwise.
    Release *filledRelease(Album *album, const QVector<const Track *> &tracks) const;
    // Each release at most once, for either reason.
    void ask(Release *release);
    // The release checkTagged() asked for is answered, or failed: one fewer
    // to wait for.
    void settle(const Release *release);

    QSet<const Track *> identified;
    // Folders met before every track was read, in the order met.
    QVector<Folder *> waiting;
    // How many tracks of each folder, from its first, are known answered:
    // tracks only ever become answered, so a folder's count only grows, but
    // for a track its tags identified wrongly, whose folder counts again.
    QHash<const Folder *, int> answeredPrefix;
    QSet<const Album *> asked;
    QSet<const Release *> answered;
    QSet<const Release *> requested;
    // The tracks each release asked for by checkTagged() is to hold.
    QHash<const Release *, QVector<Track *>> taggedOn;
    bool allRead = false;
    bool failed = false;
};
