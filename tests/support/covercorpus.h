#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Music files that each embed a large JPEG front cover: one MP3 and one FLAC
// file given the cover through TagLib, copied as often as asked.
class CoverCorpus
{
public:
    // The cover's width and height.
    static const int side = 1000;

    // A photograph-like cover: gradients and shapes, so the JPEG has the size
    // of a real one rather than that of a flat colour.
    static QByteArray makeCover();
    // size files in root embedding cover, or none when a tool failed.
    static QStringList make(const QString &root, int size, const QByteArray &cover);

    CoverCorpus() = delete;
};
