#include "services/acoustid.h"

#include "base/configuration.h"
#include "http/http.h"
#include "http/httpreply.h"

#include <QCoreApplication>

AcoustID *AcoustID::instance()
{
    static AcoustID *const acoustId = [] {
        auto *made = new AcoustID();
        // The first to ask is usually a run's worker thread, which ends with the run:
        // the object outlives it and must belong to a thread that is still there.
        if (QCoreApplication::instance())
            made->moveToThread(QCoreApplication::instance()->thread());
        return made;
    }();
    return acoustId;
}

AcoustID::AcoustID()
{
    setObjectName(QStringLiteral("AcoustID"));
}

QUrl AcoustID::lookupUrl()
{
    return QUrl(Configuration::getAcoustIdUrl() + QStringLiteral("/v2/lookup"));
}

void AcoustID::check()
{
    HttpReply *reply = Http::instance().get(lookupUrl());
    // The shared object may live on another thread than the one checking; the reply
    // reference is only valid during the emission, so it is handled right there.
    connect(reply, &HttpReply::finished, this, &AcoustID::checkFinished, Qt::DirectConnection);
}

void AcoustID::checkFinished(const HttpReply &reply)
{
    emit checked(reply.statusCode() == 400);
}
