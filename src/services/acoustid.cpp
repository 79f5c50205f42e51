#include "services/acoustid.h"

#include "app/configuration.h"
#include "http/http.h"
#include "http/httpreply.h"

AcoustID *AcoustID::instance()
{
    static AcoustID *acoustId = new AcoustID();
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
