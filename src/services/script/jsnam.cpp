/*
 * Network access manager for scripts. createRequest() gives a RefusedReply for any address that is
 * not valid http or https; that reply fails from the event loop. Every other request is sent with
 * the cache preferred, and with the application's User-Agent when it has none. The constructor
 * puts a JSDiskCache under the "js" folder of the cache location, refuses redirects to less safe
 * schemes, and sets a ten-second transfer timeout.
 */
#include "services/script/jsnam.h"

#include "services/httputils.h"
#include "services/script/jsdiskcache.h"

#include <QMetaObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>

namespace {

// The answer to a request a script may not make: an error, delivered like any
// other reply's, from the event loop.
class RefusedReply : public QNetworkReply
{
public:
    RefusedReply(QNetworkAccessManager::Operation op,
                 const QNetworkRequest &request,
                 QObject *parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        // Opened so that readers can treat it as an ordinary readable device; readData() gives
        // nothing.
        open(QIODevice::ReadOnly);
        setError(ProtocolUnknownError,
                 QStringLiteral("Scripts may only use http and https: %1")
                     .arg(request.url().toDisplayString()));
        setFinished(true);
        // Queued, so callers that connect after createRequest() returns still get both signals.
        QMetaObject::invokeMethod(
            this,
            [this] {
                emit errorOccurred(ProtocolUnknownError);
                emit finished();
            },
            Qt::QueuedConnection);
    }

    // Nothing to stop: the reply is finished from the start.
    void abort() override {}

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

} // namespace

JSNAM::JSNAM(QObject *parent)
    : QNetworkAccessManager(parent)
{
    auto *diskCache = new JSDiskCache(this);
    diskCache->setCacheDirectory(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                                 QStringLiteral("/js"));
    setCache(diskCache);
    setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    setTransferTimeout(10000);
}

bool JSNAM::isAllowed(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // The scheme is compared in lower case; an invalid URL is refused whatever its scheme.
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QNetworkReply *
JSNAM::createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData)
{
    if (!isAllowed(request.url()))
        return new RefusedReply(op, request, this);
    // A copy, since the caller's request is const; PreferCache uses a cached answer when one is
    // there, and the network otherwise.
    QNetworkRequest preferCache(request);
    preferCache.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::PreferCache);
    // A User-Agent the script set itself is kept.
    if (!preferCache.hasRawHeader("User-Agent"))
        preferCache.setRawHeader("User-Agent", HttpUtils::userAgent().toUtf8());
    return QNetworkAccessManager::createRequest(op, preferCache, outgoingData);
}
