#pragma once

#include <QString>

// Where a run takes its files from: a music folder, a text file listing
// files, or the Apple Music library. Paths are kept absolute, clean and
// without a trailing slash, since relative paths are cut from them by length.
class RunSource
{
public:
    enum Kind { None, Folder, FileList, AppleMusic };

    RunSource() = default;
    static RunSource folder(const QString &path);
    static RunSource fileList(const QString &path);
    static RunSource appleMusic();

    Kind kind() const { return sourceKind; }
    bool isNull() const { return sourceKind == None; }
    bool isAppleMusic() const { return sourceKind == AppleMusic; }
    // The folder, or empty for the other kinds.
    QString musicLocation() const;
    // The list's path, or empty for the other kinds.
    QString fileListPath() const;

    bool operator==(const RunSource &other) const
    {
        return sourceKind == other.sourceKind && path == other.path;
    }
    bool operator!=(const RunSource &other) const { return !(*this == other); }

private:
    RunSource(Kind kind, const QString &path);

    Kind sourceKind = None;
    QString path;
};
