/*
 * Talks to the shared answer store through its own Http client, set up in the constructor with a
 * short read timeout and no retries. value() GETs an entry from the path valueUrl() builds;
 * insert() POSTs a value to the base address with the group, key and signature() in the query.
 */
#include "http/sharedcache.h"

#include "http/httpreply.h"
#include "http/localcache.h"

#include <QCryptographicHash>
#include <QUrlQuery>
#include <QtDebug>

SharedCache::SharedCache(QObject *parent)
    : QObject(parent)
{
    http.addRequestHeader(QByteArrayLiteral("User-Agent"), QByteArrayLiteral("C"));
    http.setMaxRetries(0);
    http.setReadTimeout(5000);
}

QString SharedCache::hash(const QString &key)
{
    // The same digest LocalCache uses, so a key has the same form in both stores.
    return QString::fromLatin1(LocalCache::hash(key.toUtf8()));
}

QString SharedCache::signature(const QString &group, const QString &key)
{
    // E.g. group "ab" and key "xyz" give the text "ABzxyzb", whose SHA-1 is sent as 40 hex digits.
    const QString text = group.toUpper() + key.mid(group.length()) + key + group.right(1);
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QUrl SharedCache::valueUrl(const QString &key) const
{
    // The base is joined to the group with no separator added; key "abcd" in group "g" gives
    // <base>g/a/b/cd.
    return QUrl(baseUrl + group + QLatin1Char('/') + key.left(1) + QLatin1Char('/') +
                key.mid(1, 1) + QLatin1Char('/') + key.mid(2));
}

HttpReply *SharedCache::value(const QString &key)
{
    if (baseUrl.isEmpty())
        return nullptr;
    return http.get(valueUrl(key));
}

HttpReply *
SharedCache::insert(const QString &key, const QByteArray &value, const QByteArray &contentType)
{
    if (baseUrl.isEmpty())
        return nullptr;
    if (value.size() > maxValueSize) {
        qWarning() << "Not caching >1MB response for" << key;
        return nullptr;
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("g"), group);
    query.addQueryItem(QStringLiteral("h"), key);
    query.addQueryItem(QStringLiteral("s"), signature(group, key));
    QUrl url(baseUrl);
    url.setQuery(query);
    return http.post(url, value, contentType);
}
