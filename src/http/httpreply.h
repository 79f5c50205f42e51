#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QUrl>

// The answer to one request, delivered asynchronously. A reply emits data() or
// error() (or neither), then finished() exactly once, and deletes itself some time
// after finished(): consumers connect before returning to the event loop and never
// touch the reply afterwards.
//
// finished() carries the reply that actually held the exchange, which is not
// necessarily the object that emits it (layers forward their inner reply's
// signal). The reference is only valid during the emission, so the signal cannot
// be queued: connect to it on the reply's own thread.
class HttpReply : public QObject
{
    Q_OBJECT

public:
    explicit HttpReply(QObject *parent = nullptr);

    virtual QUrl url() const = 0;
    virtual int statusCode() const = 0;
    virtual QString reasonPhrase() const;
    virtual QList<QNetworkReply::RawHeaderPair> headers() const;
    virtual QByteArray header(const QByteArray &headerName) const;
    virtual QByteArray body() const = 0;

    bool isSuccessful() const;
    // "<address> <status> <reason>": the exchange as the log tells of a
    // failure the network layer gave no words for.
    QString summary() const;

signals:
    void data(const QByteArray &bytes);
    void error(const QString &message);
    void finished(const HttpReply &reply);
};
