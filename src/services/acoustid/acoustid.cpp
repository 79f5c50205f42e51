#include "services/acoustid/acoustid.h"

#include "base/configuration.h"
#include "http/http.h"
#include "http/httpreply.h"
#include "services/httputils.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>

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

QString AcoustID::fpcalcPath()
{
    // Looked up on every run rather than once: it is cheap next to fpcalc
    // itself, and a tool installed while we run is found at the next file.
    return findFpcalc(QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                   : QString());
}

QString AcoustID::findFpcalc(const QString &programFolder)
{
    if (!programFolder.isEmpty()) {
        const QFileInfo beside(programFolder + QStringLiteral("/fpcalc"));
        if (beside.isFile() && beside.isExecutable())
            return beside.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(QStringLiteral("fpcalc"));
}

namespace {

QUrl lookupUrlWithMeta()
{
    QUrl url = AcoustID::lookupUrl();
    // Spaces in the service's own notation: "+" stays as it is in a query.
    url.setQuery(QStringLiteral("meta=recordings+releasegroups+releases+tracks+compress"));
    return url;
}

QString fingerprintText(const Chromaprint &chromaprint)
{
    QByteArray fingerprint = chromaprint.fingerprint;
    const int nul = fingerprint.indexOf('\0');
    if (nul >= 0)
        fingerprint.truncate(nul);
    return QString::fromLatin1(fingerprint);
}

QMap<QString, QString> lookupFields()
{
    return {{QStringLiteral("client"), Configuration::getAcoustIdKey()},
            {QStringLiteral("format"), QStringLiteral("json")}};
}

} // namespace

HttpReply *AcoustID::lookup(const QVector<Chromaprint> &chromaprints)
{
    QMap<QString, QString> params = lookupFields();
    params.insert(QStringLiteral("batch"), QStringLiteral("1"));
    for (int i = 0; i < chromaprints.size(); ++i) {
        const QString index = QString::number(i);
        params.insert(QStringLiteral("duration.") + index,
                      QString::number(chromaprints.at(i).duration));
        params.insert(QStringLiteral("fingerprint.") + index, fingerprintText(chromaprints.at(i)));
    }
    return HttpUtils::acoustId().post(lookupUrlWithMeta(), params);
}

HttpRequest AcoustID::lookupRequest(const Chromaprint &chromaprint)
{
    QMap<QString, QString> params = lookupFields();
    params.insert(QStringLiteral("duration"), QString::number(chromaprint.duration));
    params.insert(QStringLiteral("fingerprint"), fingerprintText(chromaprint));
    HttpRequest request;
    request.url = lookupUrlWithMeta();
    request.operation = QNetworkAccessManager::PostOperation;
    request.body = Http::formBody(params);
    return request;
}
