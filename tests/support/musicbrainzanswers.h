#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

class TestHttpServer;

// MusicBrainz web service answers in the service's own XML (the mmd-2.0
// namespace), as a release lookup with
// inc=recordings+artist-rels+work-rels+work-level-rels+recording-level-rels
// and a plain artist lookup return them.
namespace MusicBrainzAnswers {

struct Person
{
    QString id;
    QString name;
    QString sortName;
};

struct ReleaseTrackEntry
{
    QString trackId;
    int position = 0;
    QString title;
    QString recordingId;
    // Composers of the one work the recording performs; none: no work.
    QVector<Person> composers;
    // An artist relation of the recording itself (a performer), which holds
    // a sort name too and must not be taken for a composer.
    QVector<Person> performers;
};

struct Medium
{
    int position = 1;
    QString format = QStringLiteral("CD");
    QVector<ReleaseTrackEntry> tracks;
};

struct ReleaseEntry
{
    QString id;
    QString title;
    QString artist;
    QString date;
    QString country;
    QVector<Medium> media;
};

// "/ws/2/release/<id>", the path the server is asked on.
QString releasePath(const QString &releaseId);
QString artistPath(const QString &artistId);

QByteArray releaseXml(const ReleaseEntry &release);
// A person with what a lookup returns beside the sort name: an area with a
// sort name of its own, aliases, a life span.
QByteArray artistXml(const Person &artist);

// Makes the server answer the lookup of the release or the artist.
void serve(TestHttpServer &server, const ReleaseEntry &release);
void serve(TestHttpServer &server, const Person &artist);

} // namespace MusicBrainzAnswers
