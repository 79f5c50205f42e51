#pragma once

#include "services/webservice.h"

#include <QUrl>

class HttpReply;

// The AcoustID web service: one process-wide object, named "AcoustID".
class AcoustID : public WebService
{
    Q_OBJECT

public:
    static AcoustID *instance();

    // The lookup endpoint, "/v2/lookup" under the configured base address.
    static QUrl lookupUrl();

    // A bare GET of the lookup endpoint: the service answers it with 400 when it is up.
    void check() override;

private slots:
    void checkFinished(const HttpReply &reply);

private:
    AcoustID();
};
