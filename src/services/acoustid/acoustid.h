#pragma once

#include "services/acoustid/chromaprint.h"
#include "services/webservice.h"

#include "http/httprequest.h"

#include <QString>
#include <QUrl>
#include <QVector>

class HttpReply;

// The AcoustID web service: one process-wide object, named "AcoustID". It also
// knows where fpcalc is, Chromaprint's command-line tool, whose fingerprints
// are what the service is asked about (FpcalcRun runs it).
class AcoustID : public WebService
{
    Q_OBJECT

public:
    static AcoustID *instance();

    // The lookup endpoint, "/v2/lookup" under the configured base address.
    static QUrl lookupUrl();

    // Where fpcalc is: beside our own executable when it is shipped with us,
    // else the first one on the PATH; empty when there is none.
    static QString fpcalcPath();
    // The same, for a program living in that folder.
    static QString findFpcalc(const QString &programFolder);
    // The longest fpcalc may take over one file.
    static const int fpcalcTimeoutMs = 30000;

    // The most fingerprints the service takes in one lookup: it refuses more
    // with 413 and its error code 19.
    static const int maxBatch = 20;
    static const int tooLargeErrorCode = 19;

    // Asks the service in one request which recordings have each of these
    // fingerprints (a batch: "fingerprint.N" and "duration.N"); its answer
    // lists them by index (AcoustIDAnswer::split). The caller connects to the
    // reply before returning to the event loop.
    HttpReply *lookup(const QVector<Chromaprint> &chromaprints);
    // The request that asks about this fingerprint alone. Each fingerprint's
    // answer is kept under its key, whichever request brought it, so answers
    // kept before lookups went in batches still count.
    static HttpRequest lookupRequest(const Chromaprint &chromaprint);

    // A bare GET of the lookup endpoint: the service answers it with 400 when it is up.
    void check() override;

private slots:
    void checkFinished(const HttpReply &reply);

private:
    AcoustID();
};
