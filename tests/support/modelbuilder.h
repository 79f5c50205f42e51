#pragma once

#include "model/trackstatus.h"

#include <QImage>
#include <QString>
#include <QStringList>

class Album;
class Artist;
class Fix;
class Release;
class Run;
class TagDefinition;
class Track;

// Small builders for data-model tests: tracks with tags, fixes placed on an
// album, releases with a track list.
namespace ModelBuilder {

struct TrackTags
{
    QString title;
    QString album;
    QString artist;
    int trackNumber = 0;
    int year = 0;
    QString comment;
};

Track *makeTrack(const QString &path,
                 TrackStatus::Code status = TrackStatus::Unknown,
                 const TrackTags &tags = {});

// A fix for the track on the album with the given numbers, added to the
// track's fixes and, when select is true, selected.
Fix *addFix(Track *track, Album *album, int trackNumber, int diskNumber = 1, bool select = true);

// An album kept in the run under the id, by one artist.
Album *
makeAlbum(Run *run, const QString &id, const QString &title, const QString &artist = QString());

// A release (not shared) with the given counts; release tracks named
// "<id>-r<disk>-<track>" for every position.
Release *makeRelease(const QString &id,
                     int trackCount,
                     int mediumCount = 1,
                     int year = 0,
                     const QString &format = QString(),
                     const QString &country = QString());

QString recordingId(const QString &releaseId, int diskNumber, int trackNumber);

// The definition of the tag property with that name, or none.
const TagDefinition *definition(const QString &name);

// A one-colour picture of the given width, for comparing covers.
QImage filledImage(int width, QRgb color);

} // namespace ModelBuilder
