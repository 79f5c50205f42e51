#include "app/webservicechecker.h"

#include "http/http.h"
#include "services/acoustid/acoustid.h"
#include "services/enrichment/lastfmalbum.h"
#include "services/webservice.h"

#include <QtDebug>

WebServiceChecker::WebServiceChecker(QObject *parent)
    : QObject(parent)
{
    services << AcoustID::instance() << new LastFmAlbum(Http::instance(), this);
}

void WebServiceChecker::check()
{
    current = nullptr;
    failed = false;
    errorMessage.clear();
    pending = services;
    checkNext();
}

void WebServiceChecker::checkNext()
{
    if (pending.isEmpty()) {
        current = nullptr;
        qDebug() << "Check done.";
        emit done();
        return;
    }
    current = pending.takeFirst();
    // A service object outlives a pass (AcoustID is shared), so connect only once.
    connect(current,
            &WebService::checked,
            this,
            &WebServiceChecker::serviceChecked,
            Qt::UniqueConnection);
    qDebug() << "Checking" << current->metaObject()->className();
    current->check();
}

void WebServiceChecker::serviceChecked(bool ok)
{
    // A late answer from an earlier pass or from a service that is not being checked
    // must not steer the current pass.
    if (!current || sender() != current)
        return;
    if (ok) {
        checkNext();
        return;
    }
    failed = true;
    errorMessage = tr("The %1 API is not working at this time. Please try again later.")
                       .arg(current->objectName());
    current = nullptr;
    emit done();
}
