#pragma once

#include "services/musicbrainz/musicbrainzlookupqueue.h"

class Release;
class Run;

extern template class TypedQueue<Release>;
extern template class MusicBrainzLookupQueue<Release>;

// Fetches the full track list of releases from MusicBrainz, down to the
// composers of the recorded works and their sort names. The fingerprint answer
// only names the discs holding the matched recordings; after this a release
// knows every position, so albums can be completed and numbered.
//
// An answer is read by ReleaseAnswer and added to the release by
// ReleaseListing; one that is not the expected XML leaves it as it was.
class ReleaseLookupQueue : public MusicBrainzLookupQueue<Release>
{
    Q_OBJECT

public:
    // The composers met are kept in the run's artist table.
    explicit ReleaseLookupQueue(Run *run, QObject *parent = nullptr);

    // "/ws/2/release/<id>" under the configured address, asking for the
    // recordings and the work and composer relations.
    static QUrl lookupUrl(const QString &releaseId);

    void process(Release *release) override;

protected:
    void parseItem(Release *release, const QByteArray &bytes) override;

private:
    Run *run;
};
