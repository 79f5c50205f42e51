#pragma once

#include <QByteArray>
#include <QMap>
#include <QNetworkAccessManager>
#include <QUrl>

// One request as the client layers pass it down. A plain value: every layer may copy it.
struct HttpRequest
{
    QUrl url;
    QNetworkAccessManager::Operation operation = QNetworkAccessManager::GetOperation;
    QByteArray body;
    // First byte wanted; anything but 0 sends "Range: bytes=<offset>-".
    quint32 offset = 0;
    // When not empty these are sent instead of the client's own headers.
    QMap<QByteArray, QByteArray> headers;
};
