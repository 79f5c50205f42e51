#pragma once

#include <QString>
#include <QStringList>

class QTemporaryDir;
class QTextStream;

// A corpus of real tagged files for the benchmarks of the tag layer: a sine
// tone encoded once per format with ffmpeg or mpcenc, copied into folders of
// twelve songs and tagged through TagLib with a title, artists, album,
// composer, numbers, date and genre.
class TagCorpus
{
public:
    static const char *const suffixes[11];

    // Library-sized files instead of tiny ones: the formats they come in
    // and how long they play, as noise so that lossless files stay large.
    struct Large
    {
        QStringList suffixes;
        int seconds;
    };

    // The files, or none after a warning when a tool failed.
    static QStringList make(const QString &root, int size, const Large &large = {});
    // The same in the folder, saying on out what it does and what failed.
    static QStringList
    build(const QTemporaryDir &dir, int size, QTextStream &out, const Large &large = {});

    TagCorpus() = delete;
};
