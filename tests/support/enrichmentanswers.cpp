/*
 * Sets up the test HTTP server with canned answers for album lookup, cover download, genre search
 * and lyrics. The album answer's extralarge image URL points back at coverPath on the same server,
 * where the PNG from coverPng() is served. The lyrics and album answers echo the query values they
 * are asked with.
 */
#include "support/enrichmentanswers.h"

#include "support/testhttpserver.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QByteArray EnrichmentAnswers::coverPng()
{
    QImage cover(300, 300, QImage::Format_RGB32);
    cover.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    cover.save(&buffer, "PNG");
    return png;
}

void EnrichmentAnswers::serve(TestHttpServer &server,
                              const QString &coverPath,
                              const QString &lyrics)
{
    // The cover URL is computed once and captured by value, as lyrics is below, so the handlers
    // keep their own copies after serve() returns.
    const QByteArray cover = server.url(coverPath).toString().toUtf8();
    server.setHandler(QStringLiteral("/2.0/"), [cover](const TestHttpRequest &request) {
        // Only the presence of method is checked, so every method value gets the same album
        // answer.
        if (!request.query.hasQueryItem(QStringLiteral("method")))
            return TestHttpResponse::withStatus(400);
        // The album name is HTML-escaped so the XML stays well formed: A & B becomes A &amp; B.
        const QByteArray name =
            request.query.queryItemValue(QStringLiteral("album")).toHtmlEscaped().toUtf8();
        return TestHttpResponse::ok("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                    "<lfm status=\"ok\"><album><name>" +
                                        name +
                                        "</name>"
                                        "<image size=\"small\">https://example.invalid/s.png"
                                        "</image><image size=\"extralarge\">" +
                                        cover + "</image></album></lfm>",
                                    "text/xml; charset=utf-8");
    });
    server.setDefaultResponse(coverPath, TestHttpResponse::ok(coverPng(), "image/png"));
    // The search returns this single master result whatever the query, with one genre and one
    // style.
    const QJsonObject master{{"type", "master"},
                             {"title", "Album"},
                             {"genre", QJsonArray{"Folk, World, & Country"}},
                             {"style", QJsonArray{"Ballad"}}};
    server.setDefaultResponse(
        QStringLiteral("/database/search"),
        TestHttpResponse::ok(QJsonDocument(QJsonObject{{"results", QJsonArray{master}}}).toJson(),
                             "application/json"));
    server.setHandler(QStringLiteral("/api/get"), [lyrics](const TestHttpRequest &request) {
        // The record repeats the requested track and artist names and is never marked
        // instrumental.
        const QJsonObject record{
            {"trackName", request.query.queryItemValue(QStringLiteral("track_name"))},
            {"artistName", request.query.queryItemValue(QStringLiteral("artist_name"))},
            {"instrumental", false},
            {"plainLyrics", lyrics}};
        return TestHttpResponse::ok(QJsonDocument(record).toJson(), "application/json");
    });
}
