#pragma once

#include "http/httpreply.h"

// An answer that came from a cache: status 200, the stored body.
class CachedHttpReply : public HttpReply
{
    Q_OBJECT

public:
    enum class Delivery { Async, Manual };

    // With Async the reply emits data() and finished() from the event loop and then
    // deletes itself, so a cache hit looks like any other answer to the consumer.
    // Manual leaves emitting and deleting to the creator.
    CachedHttpReply(const QByteArray &body,
                    const QUrl &url,
                    Delivery delivery = Delivery::Async,
                    QObject *parent = nullptr);

    QUrl url() const override { return requestUrl; }
    int statusCode() const override { return 200; }
    QByteArray body() const override { return bytes; }

private slots:
    void emitSignals();

private:
    const QByteArray bytes;
    const QUrl requestUrl;
};
