/*
 * Supplies empty defaults for the reason phrase and headers, and derives the log summary and the
 * success test from the subclass's address and status.
 */
#include "http/httpreply.h"

HttpReply::HttpReply(QObject *parent)
    : QObject(parent)
{
}

QString HttpReply::reasonPhrase() const
{
    return QString();
}

QList<QNetworkReply::RawHeaderPair> HttpReply::headers() const
{
    return {};
}

QByteArray HttpReply::header(const QByteArray &headerName) const
{
    Q_UNUSED(headerName)
    return QByteArray();
}

QString HttpReply::summary() const
{
    return QStringLiteral("%1 %2 %3").arg(url().toString()).arg(statusCode()).arg(reasonPhrase());
}

bool HttpReply::isSuccessful() const
{
    const int status = statusCode();
    // Only 2xx counts: a redirect, a failure or a missing status (0) is not a success.
    return status >= 200 && status < 300;
}
