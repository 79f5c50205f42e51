#pragma once

#include "services/musicbrainzlookupqueue.h"

class Release;
class Run;

// Fetches the full track list of releases from MusicBrainz, down to the
// composers of the recorded works and their sort names. The fingerprint answer
// only names the discs holding the matched recordings; after this a release
// knows every position, so albums can be completed and numbered.
class ReleaseLookupQueue : public MusicBrainzLookupQueue
{
    Q_OBJECT

public:
    // The composers met are kept in the run's artist table.
    explicit ReleaseLookupQueue(Run *run, QObject *parent = nullptr);

    // "/ws/2/release/<id>" under the configured address, asking for the
    // recordings and the work and composer relations.
    static QUrl lookupUrl(const QString &releaseId);

    // Fills the release from a lookup answer, read by ReleaseAnswer and added
    // by ReleaseListing; an answer that is not the expected XML leaves it as
    // it was.
    static void parse(Run *run, Release *release, const QByteArray &bytes);

public slots:
    void processObject(QObject *object) override;

protected:
    QObject *itemOf(const QObject *reply) const override;
    void parseItem(QObject *item, const QByteArray &bytes) override;

private:
    Run *run;
};
