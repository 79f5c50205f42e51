/*
 * Issues a script's HTTP request on the given access manager and hands the reply back to script
 * through the caller. send() copies the header object's properties onto the request, picks the
 * manager call by the upper-cased verb, and connects the reply's finished signal to a lambda held
 * by this object. The lambda reads the status, reason phrase, lower-cased response headers and
 * UTF-8 body, then calls the callback with them and a flag that is true when no HTTP status
 * arrived.
 */
#include "services/script/jsnetwork.h"

#include <QDebug>
#include <QJSEngine>
#include <QJSValueIterator>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

JSNetwork::JSNetwork(QJSEngine *engine,
                     QNetworkAccessManager *manager,
                     const Caller &caller,
                     QObject *parent)
    : QObject(parent)
    , engine(engine)
    , manager(manager)
    , caller(caller)
{
}

void JSNetwork::send(const QString &method,
                     const QString &url,
                     const QJSValue &headers,
                     const QString &body,
                     const QJSValue &callback)
{
    QNetworkRequest request{QUrl(url)};
    QJSValueIterator it(headers);
    while (it.hasNext()) {
        it.next();
        // Every property of the headers object becomes a header, its value converted with
        // toString(), so a number 5 is sent as "5".
        request.setRawHeader(it.name().toUtf8(), it.value().toString().toUtf8());
    }
    // The verb is matched without regard to case, so "post" is a POST; any other verb, such as
    // PATCH, goes through sendCustomRequest() with the body.
    const QByteArray verb = method.toUpper().toLatin1();
    const QByteArray payload = body.toUtf8();
    QNetworkReply *reply = nullptr;
    if (verb == "GET")
        reply = manager->get(request);
    else if (verb == "HEAD")
        reply = manager->head(request);
    else if (verb == "POST")
        reply = manager->post(request, payload);
    else if (verb == "PUT")
        reply = manager->put(request, payload);
    else if (verb == "DELETE")
        reply = manager->deleteResource(request);
    else
        reply = manager->sendCustomRequest(request, verb, payload);

    // The callback belongs to the engine. The connection holds it, and goes with this
    // object, which goes before the engine.
    connect(reply, &QNetworkReply::finished, this, [this, reply, callback] {
        // deleteLater() lets the reply still be read below; it goes once control returns to the
        // event loop.
        reply->deleteLater();
        // toInt() gives 0 when the reply carries no HTTP status, and that zero is what sets the
        // last callback argument to true.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QJSValue responseHeaders = engine->newObject();
        for (const auto &header : reply->rawHeaderPairs())
            responseHeaders.setProperty(QString::fromLatin1(header.first).toLower(),
                                        QString::fromUtf8(header.second));
        const QString text = QString::fromUtf8(reply->readAll());
        const QString statusText =
            reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        // The reply is read and scheduled for deletion even when there is no callable to receive
        // it.
        if (!callback.isCallable())
            return;
        const QJSValue result = caller(callback,
                                       {QJSValue(status),
                                        QJSValue(statusText),
                                        QJSValue(text),
                                        responseHeaders,
                                        QJSValue(status == 0)});
        // An exception thrown by the callback is only logged; send() has long since returned.
        if (result.isError())
            qWarning() << "Error" << result.toString();
    });
}
