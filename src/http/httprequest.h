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
    // Sent on top of the headers of the client that sends the request: a name both
    // have is sent with this value.
    QMap<QByteArray, QByteArray> headers;
};
