#pragma once

#include <QString>

// Turns tag text into comparison keys. Artists and albums count as the same
// when their keys are equal, so every change here changes which tracks end up
// grouped together.
class DataUtils
{
public:
    DataUtils() = default;

    // Aggressive key without spaces or punctuation, for hashing and equality.
    static QString normalizeTag(const QString &text);
    // Gentler form that keeps words, for searching a title inside another.
    static QString normalizeString(const QString &text);
    // Folds accented Latin lower-case letters to their base letter.
    static QString normalizeChars(const QString &text);
    // Typographic apostrophes break the web services' exact-name look-ups.
    static QString simplify(const QString &text);

    static QString getCachePath();
    // Root under which per-album files are stored; ends with a slash.
    static QString getFilesPath();
    // The path below a folder ("Artist/Album" for "/music/Artist/Album" in
    // "/music"); the folder itself gives an empty text, and a path outside the
    // folder, or no folder at all, the path unchanged. The folder is expected
    // absolute and clean, as the run store keeps it.
    static QString relativePath(const QString &folder, const QString &path);

    static QString sha1(const QString &text);
    static QString md5(const QString &text);
};
