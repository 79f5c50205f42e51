#pragma once

#include <QHash>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVector>

class Album;
class Fix;
class Release;
class ReleaseLookupQueue;
class Run;
class Track;

// Turns each track's candidate fixes into one consistent result once every
// track has been looked up: marks audio duplicates, picks one fix per track
// (preferring fixes that sit on the release their album has chosen), moves
// tracks between competing albums until as many as possible are complete,
// fetches the full data of the chosen releases and publishes the albums to
// the run. Works on the run's model directly, on the worker thread.
class Clusterer : public QObject
{
    Q_OBJECT

public:
    explicit Clusterer(Run *run, QObject *parent = nullptr);

    // The fix selected for each track in this run, handed on to the
    // enrichment stages once the clusterer has finished.
    const QVector<Fix *> &getFixes() const { return fixes; }
    // The albums that received a selected fix, best filled first.
    const QVector<Album *> &getAlbums() const { return albums; }
    // Releases still to look up: every album's until the lookups start, then
    // those not yet answered, but for the ones the cache holds.
    int pendingReleaseLookups() const;
    // Releases whose answers the MusicBrainz cache holds already (looked up
    // early): their lookups are answered at once, so they are not counted as
    // still to come. Before start().
    void setCachedReleases(const QSet<const Release *> &releases) { cachedReleases = releases; }

    // The final step again, for the end of a run whose second wave of
    // lookups changed the fixes; says nothing and forgets the run.
    void completeAfterMissingFixes();

    // How well the fix matches the track's own tags, weighted by the
    // fingerprint match; stored in the fix.
    static void computeScore(Fix *fix);
    // Best score first.
    static void sortFixes(QVector<Fix *> &fixes);
    // What the window says when release lookups failed: "MusicBrainz could
    // not be reached, so 2 album(s) could not be looked up". No full stop, as
    // the other lookup failures.
    static QString notLookedUpText(const QString &reason, int count);
    // Insertions, deletions and substitutions of UTF-16 code units.
    static int editDistance(const QString &a, const QString &b);
    // The album title before an edition or disc suffix ("Abbey Road
    // (Remastered)" gives "Abbey Road"); a title starting with one is kept.
    static QString cutAlbumTitle(const QString &title);

    // The phases start() runs, in this order; apart for measuring and testing.
    void findDuplicates();
    void assignFixes();
    void completeAlbums2();
    void adaptReleases();
    // Asks for the full data of every album's selected release; the final
    // step runs when the answers are in.
    void lookupReleases();

public slots:
    void start();

signals:
    void progress(int percent);
    void finished();
    // A release lookup failed: how many albums it has failed for so far, and
    // why, in words (notLookedUpText); the details go to the run's log.
    void notLookedUp(const QString &message);

private slots:
    void complete();
    void releaseLookupFailed(QObject *object, const QString &message);

private:
    using Position = QPair<int, int>;
    struct Positions;
    struct Pass;

    void finalStep();
    Positions buildPositions(Album *album) const;
    void moveTrack(Track *track, Fix *fix);

    // The steps of completeAlbums2. A pass gives every incomplete album X
    // its turn against each other album Y that is not complete; it says
    // whether any track was pulled.
    bool completeAlbumsPass();
    void completeAlbum(Album *x, Pass &pass);
    // Pulls tracks of a weaker Y (fuller than its release, or less complete
    // than X) into places of X no track claims yet; true once X is complete.
    bool pullTracks(Album *x, Album *y, const Release *release, Positions &positions, Pass &pass);
    // Pushes tracks that fight over one place of X to places Y still needs,
    // always leaving one of them on X's place.
    void pushClaimants(Album *x, Album *y, const Positions &positions);
    void moveToNeededPlace(Track *track, Album *album, const Release *release);
    // An album a pull left without tracks leaves the list of albums.
    void dropIfEmpty(Album *album, Pass &pass);

    QVector<Fix *> fixes;
    QVector<Album *> albums;
    // Tracks selecting the album in their best candidate, per album.
    QHash<Album *, int> firstCandidateCounts;
    ReleaseLookupQueue *releaseLookupQueue = nullptr;
    QSet<const Release *> cachedReleases;
    // Lookups not yet answered that are not in cachedReleases.
    int lookupsToCome = 0;
    Run *run;
    bool finishReported = false;
    int releaseLookupFailures = 0;
};
