#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPair>

// One scripted answer of TestHttpServer. Build it with the factories and refine it
// with the chainable setters:
//
//     server.enqueue("/v2/lookup", TestHttpResponse::ok(json, "application/json"));
//     server.enqueue("/slow", TestHttpResponse::ok("abc").delayFirstByte(500));
//     server.enqueue("/busy", TestHttpResponse::withStatus(503).header("Retry-After", "1"));
//     server.enqueue("/gone", TestHttpResponse::dropConnection());
struct TestHttpResponse
{
    int statusCode = 200;
    // Empty: the standard phrase of the status code.
    QByteArray reasonPhrase;
    // Sent in this order. "Content-Length" is added unless given here.
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Milliseconds before the first byte of the answer is written.
    int firstByteDelay = 0;
    // Milliseconds of silence after the head and the first midBodySplit bytes of the
    // body (half of it when midBodySplit is negative, at least one byte).
    int midBodyDelay = 0;
    int midBodySplit = -1;
    // Close the connection after this many bytes of the answer (head included);
    // 0 closes it without answering. Negative: answer in full.
    int dropAfter = -1;

    static TestHttpResponse ok(const QByteArray &body,
                               const QByteArray &contentType = QByteArrayLiteral("text/plain"));
    static TestHttpResponse
    withStatus(int statusCode,
               const QByteArray &body = QByteArray(),
               const QByteArray &contentType = QByteArrayLiteral("text/plain"));
    static TestHttpResponse redirect(int statusCode, const QByteArray &location);
    static TestHttpResponse dropConnection();

    TestHttpResponse &header(const QByteArray &name, const QByteArray &value);
    TestHttpResponse &delayFirstByte(int milliseconds);
    TestHttpResponse &delayMidBody(int milliseconds, int splitAt = -1);
    TestHttpResponse &dropAfterBytes(int bytes);

    QByteArray headerValue(const QByteArray &name) const;
    QByteArray standardReasonPhrase() const;
};

// Lets tests put responses in their _data() tables.
Q_DECLARE_METATYPE(TestHttpResponse)
