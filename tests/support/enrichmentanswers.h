#pragma once

#include <QByteArray>
#include <QString>

class TestHttpServer;

// The enrichment services as they answer for any album, each in its own
// format: Last.fm's album.getinfo (XML under an "lfm" root, with an
// "extralarge" image served by the same server; 400 to the bare availability
// check), the cover itself, a Discogs search with one master and its genres,
// and LRCLIB's get with the given lyrics.
namespace EnrichmentAnswers {

// A 300 by 300 PNG of one colour.
QByteArray coverPng();

void serve(TestHttpServer &server, const QString &coverPath, const QString &lyrics);

} // namespace EnrichmentAnswers
