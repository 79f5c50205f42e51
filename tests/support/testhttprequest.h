#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

// One request as TestHttpServer received it.
struct TestHttpRequest
{
    QByteArray method;
    // The request target as sent, and its two parts.
    QByteArray target;
    QString path;
    QUrlQuery query;
    // In the order received, names as sent.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // When the first byte of the request arrived, in milliseconds on the server's
    // monotonic clock (started with the server).
    qint64 arrivalMs = 0;

    bool hasHeader(const QByteArray &name) const;
    // Case-insensitive; empty when absent.
    QByteArray header(const QByteArray &name) const;
};
