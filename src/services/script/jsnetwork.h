#pragma once

#include <QJSValue>
#include <QObject>
#include <QString>

#include <functional>

class QJSEngine;
class QNetworkAccessManager;

// The one way a script reaches the network: the XMLHttpRequest a script engine
// offers is written in script over send(), which issues the request on the
// engine's own access manager (a JSNAM, so http and https only) and answers the
// callback with (status, statusText, responseText, headers, failed).
class JSNetwork : public QObject
{
    Q_OBJECT

public:
    // How a callback enters script code.
    using Caller = std::function<QJSValue(const QJSValue &fn, const QJSValueList &args)>;

    JSNetwork(QJSEngine *engine,
              QNetworkAccessManager *manager,
              const Caller &caller,
              QObject *parent = nullptr);

    Q_INVOKABLE void send(const QString &method,
                          const QString &url,
                          const QJSValue &headers,
                          const QString &body,
                          const QJSValue &callback);

private:
    QJSEngine *engine;
    QNetworkAccessManager *manager;
    Caller caller;
};
