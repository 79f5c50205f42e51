#include "http/networkhttpreply.h"

#include "http/http.h"

#include <QDateTime>
#include <QTimer>
#include <QtDebug>

namespace {

// A service asking for a longer pause than this is better answered with a failure
// now than with a stalled run.
constexpr int maxRetryDelay = 60000;

bool isIdempotent(QNetworkAccessManager::Operation operation)
{
    return operation == QNetworkAccessManager::GetOperation ||
           operation == QNetworkAccessManager::HeadOperation;
}

} // namespace

NetworkHttpReply::NetworkHttpReply(const HttpRequest &req, Http &http)
    : http(http)
    , req(req)
{
    if (req.url.isEmpty())
        qWarning() << "Empty URL";

    readTimer = new QTimer(this);
    readTimer->setSingleShot(true);
    // A coarse timer may fire up to 5% early, and the wait for the first byte
    // is promised to be at least the read timeout.
    readTimer->setTimerType(Qt::PreciseTimer);
    readTimer->setInterval(http.getReadTimeout());
    connect(readTimer, &QTimer::timeout, this, &NetworkHttpReply::readTimeout);

    startRequest();
}

QUrl NetworkHttpReply::url() const
{
    return networkReply ? networkReply->url() : req.url;
}

int NetworkHttpReply::statusCode() const
{
    if (!networkReply)
        return 0;
    return networkReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

QString NetworkHttpReply::reasonPhrase() const
{
    if (!networkReply)
        return QString();
    return networkReply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
}

QList<QNetworkReply::RawHeaderPair> NetworkHttpReply::headers() const
{
    if (!networkReply)
        return {};
    return networkReply->rawHeaderPairs();
}

QByteArray NetworkHttpReply::header(const QByteArray &headerName) const
{
    if (!networkReply)
        return QByteArray();
    return networkReply->rawHeader(headerName);
}

QByteArray NetworkHttpReply::body() const
{
    return bytes;
}

void NetworkHttpReply::startRequest()
{
    networkReply = http.networkReply(req);
    if (!networkReply) {
        setParent(nullptr);
        QTimer::singleShot(0, this, &NetworkHttpReply::unknownOperation);
        return;
    }
    setParent(networkReply);
    connect(networkReply, &QNetworkReply::errorOccurred, this, &NetworkHttpReply::replyError);
    connect(networkReply, &QNetworkReply::finished, this, &NetworkHttpReply::replyFinished);
    // Qt holds back progress reports for 100 ms after the headers, so the first bytes
    // of a body are noticed through readyRead as well.
    connect(
        networkReply, &QNetworkReply::downloadProgress, this, &NetworkHttpReply::downloadProgress);
    connect(networkReply, &QNetworkReply::readyRead, this, &NetworkHttpReply::firstBytesArrived);
    readTimer->start();
}

void NetworkHttpReply::dropNetworkReply(bool abort)
{
    QNetworkReply *old = networkReply;
    networkReply = nullptr;
    readTimer->stop();
    // The old reply must not take this object with it when it goes.
    setParent(nullptr);
    old->disconnect(this);
    if (abort)
        old->abort();
    old->deleteLater();
}

void NetworkHttpReply::downloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    Q_UNUSED(bytesTotal)
    if (bytesReceived > 0)
        firstBytesArrived();
}

void NetworkHttpReply::firstBytesArrived()
{
    // The time-out guards the wait for the first byte only: once data flows, a long
    // download is allowed to take its time.
    if (!readTimer->isActive() || networkReply->bytesAvailable() <= 0)
        return;
    readTimer->stop();
    disconnect(
        networkReply, &QNetworkReply::downloadProgress, this, &NetworkHttpReply::downloadProgress);
    disconnect(networkReply, &QNetworkReply::readyRead, this, &NetworkHttpReply::firstBytesArrived);
}

void NetworkHttpReply::replyFinished()
{
    const QVariant redirect = networkReply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (redirect.isValid()) {
        const QUrl target = networkReply->url().resolved(redirect.toUrl());
        if (redirectCount >= http.getMaxRedirects()) {
            reportError(QStringLiteral("Too many redirects"));
            return;
        }
        // A server must not be able to point the client at a local file or another
        // protocol handler.
        const QString scheme = target.scheme();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
            reportError(QStringLiteral("Refused redirect to ") + target.toString());
            return;
        }
        ++redirectCount;
        // Later retries go straight to the new address. The request's own headers
        // were meant for the address asked for and are not carried over, except the
        // type of the body that goes along; the client's headers go with every hop.
        req.url = target;
        const QByteArray contentType = req.headers.value(QByteArrayLiteral("Content-Type"));
        req.headers.clear();
        if (!req.body.isEmpty() && !contentType.isEmpty())
            req.headers.insert(QByteArrayLiteral("Content-Type"), contentType);
        dropNetworkReply(false);
        startRequest();
        return;
    }

    if (isSuccessful()) {
        bytes = networkReply->readAll();
        emit data(bytes);
    }
    readTimer->stop();
    QNetworkReply *reply = networkReply;
    reply->disconnect(this);
    emit finished(*this);
    reply->deleteLater();
}

bool NetworkHttpReply::isRetryable() const
{
    if (!isIdempotent(req.operation) || retryCount >= http.getMaxRetries())
        return false;
    const int status = statusCode();
    // 429 is how the services say "too fast": waiting and asking again lets a long
    // run slow down instead of failing.
    return (status >= 500 && status <= 599) || status == 429;
}

int NetworkHttpReply::retryDelay() const
{
    const QByteArray value = header(QByteArrayLiteral("Retry-After")).trimmed();
    if (value.isEmpty())
        return 0;
    bool ok = false;
    const qint64 seconds = value.toLongLong(&ok);
    qint64 delay = 0;
    if (ok) {
        delay = seconds * 1000;
    } else {
        const QDateTime when = QDateTime::fromString(QString::fromLatin1(value), Qt::RFC2822Date);
        if (when.isValid())
            delay = QDateTime::currentDateTimeUtc().msecsTo(when);
    }
    return static_cast<int>(qBound<qint64>(0, delay, maxRetryDelay));
}

void NetworkHttpReply::replyError(QNetworkReply::NetworkError code)
{
    Q_UNUSED(code)
    if (!isRetryable()) {
        reportError(reasonPhrase());
        return;
    }
    const int delay = retryDelay();
    ++retryCount;
    dropNetworkReply(false);
    if (delay > 0)
        QTimer::singleShot(delay, this, &NetworkHttpReply::startRequest);
    else
        startRequest();
}

void NetworkHttpReply::readTimeout()
{
    if (isIdempotent(req.operation) && retryCount < http.getMaxRetries()) {
        ++retryCount;
        dropNetworkReply(true);
        startRequest();
        return;
    }
    networkReply->disconnect(this);
    networkReply->abort();
    reportError(QStringLiteral("Timed out after %1 ms").arg(http.getReadTimeout()));
}

void NetworkHttpReply::reportError(const QString &reason)
{
    QString text = reason;
    // Without an HTTP status (refused connection, unknown host...) Qt's own text is
    // the only thing that says what went wrong.
    if (text.isEmpty() && networkReply)
        text = networkReply->errorString();
    emit error(url().toString() + QLatin1Char(' ') + QString::number(statusCode()) +
               QLatin1Char(' ') + text);
    readTimer->stop();
    QNetworkReply *reply = networkReply;
    reply->disconnect(this);
    emit finished(*this);
    reply->deleteLater();
}

void NetworkHttpReply::unknownOperation()
{
    emit error(url().toString() + QStringLiteral(" 0 Unknown operation"));
    emit finished(*this);
    deleteLater();
}
