#pragma once

#include "http/http.h"

#include <QObject>
#include <QString>

class HttpReply;

// The client side of the product's shared answer store (the proxy web service).
// Reads are GETs of <base>/<group>/<k>/<e>/<y...>; writes are signed POSTs to the
// base address. With an empty base address the store is off: value() and insert()
// return null and nothing reaches the network.
class SharedCache : public QObject
{
    Q_OBJECT

public:
    // Bodies of this size or more are never posted: the store refuses them anyway.
    static constexpr int maxValueSize = 1038336;

    explicit SharedCache(QObject *parent = nullptr);

    static QString hash(const QString &key);
    // Proves to the store that the entry comes from this application.
    static QString signature(const QString &group, const QString &key);

    const QString &getBaseUrl() const { return baseUrl; }
    void setBaseUrl(const QString &value) { baseUrl = value; }
    const QString &getGroup() const { return group; }
    void setGroup(const QString &value) { group = value; }
    Http &getHttp() { return http; }

    QUrl valueUrl(const QString &key) const;
    // The store's answer for the key, or null when the store is off.
    HttpReply *value(const QString &key);
    // The reply of the POST, or null when nothing was posted.
    HttpReply *insert(const QString &key, const QByteArray &value, const QByteArray &contentType);

private:
    QString baseUrl;
    QString group;
    // The store must never slow a lookup down much: short time-out, no retries.
    Http http;
};
