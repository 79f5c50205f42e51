#pragma once

#include <QString>

class Fix;
class Tags;

// How one kind of music file is read into a tag record and how a fix is
// written back into it.
class Format
{
public:
    virtual ~Format() = default;

    // A new record owned by the caller, or none when the file cannot be read
    // as music.
    virtual Tags *load(const QString &path) = 0;
    // Returns true on failure, false on success.
    virtual bool save(const QString &path, Fix *fix) = 0;
    // Why the last failed save of the calling thread failed, in words for the
    // user ("the save ran out of memory").
    virtual QString lastError() const { return {}; }
};
