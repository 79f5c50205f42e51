#include "services/acoustid/fingerprintcache.h"

#include "http/localcache.h"

#include <QDateTime>
#include <QFileInfo>
#include <QList>

namespace {

// What tells one content of a file from the next without reading it.
struct Stamp
{
    qint64 size = -1;
    qint64 modified = -1;

    bool isValid() const { return size >= 0 && modified >= 0; }
    bool operator==(const Stamp &other) const
    {
        return size == other.size && modified == other.modified;
    }
};

Stamp stampOf(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    const QDateTime modified = info.lastModified();
    if (!modified.isValid())
        return {};
    return {info.size(), modified.toMSecsSinceEpoch()};
}

// A record is one line "<size> <modified ms> <duration>", then the fingerprint.
struct Record
{
    Stamp stamp;
    Chromaprint chromaprint;
};

QByteArray keyOf(const QString &path)
{
    return LocalCache::hash(path.toUtf8());
}

bool parse(const QByteArray &value, Record &record)
{
    const int newline = value.indexOf('\n');
    if (newline < 0)
        return false;
    const QList<QByteArray> fields = value.left(newline).split(' ');
    if (fields.size() != 3)
        return false;
    bool sizeOk = false;
    bool modifiedOk = false;
    bool durationOk = false;
    record.stamp.size = fields.at(0).toLongLong(&sizeOk);
    record.stamp.modified = fields.at(1).toLongLong(&modifiedOk);
    record.chromaprint.duration = fields.at(2).toInt(&durationOk);
    record.chromaprint.fingerprint = value.mid(newline + 1);
    return sizeOk && modifiedOk && durationOk && record.stamp.isValid();
}

QByteArray format(const Stamp &stamp, const Chromaprint &chromaprint)
{
    return QByteArray::number(stamp.size) + ' ' + QByteArray::number(stamp.modified) + ' ' +
           QByteArray::number(chromaprint.duration) + '\n' + chromaprint.fingerprint;
}

// A bare fingerprint (a record from before the stamps) cannot be trusted: it is
// taken for no record at all.
bool read(const QString &path, Record &record)
{
    const QByteArray value = FingerprintCache::cache()->value(keyOf(path));
    return !value.isEmpty() && parse(value, record);
}

} // namespace

LocalCache *FingerprintCache::cache()
{
    static LocalCache *const fingerprints = [] {
        LocalCache *made = LocalCache::instance("cp");
        // Running fpcalc is what a run spends most of its time on: a fingerprint is
        // kept for as long as its file is unchanged, whatever its age or the size of
        // the store.
        made->setMaxSeconds(0);
        made->setMaxSize(0);
        return made;
    }();
    return fingerprints;
}

Chromaprint FingerprintCache::lookup(const QString &path)
{
    Record record;
    if (!read(path, record) || record.chromaprint.fingerprint.trimmed().isEmpty())
        return {};
    const Stamp now = stampOf(path);
    if (!now.isValid() || !(now == record.stamp))
        return {};
    return record.chromaprint;
}

QByteArray FingerprintCache::fingerprint(const QString &path)
{
    return lookup(path).fingerprint;
}

void FingerprintCache::store(const QString &path, const Chromaprint &chromaprint)
{
    const Stamp now = stampOf(path);
    // A file gone meanwhile has nothing to be recognised by later.
    if (!now.isValid())
        return;
    cache()->insert(keyOf(path), format(now, chromaprint));
}

bool FingerprintCache::refresh(const QString &path)
{
    Record record;
    if (!read(path, record))
        return false;
    const Stamp now = stampOf(path);
    if (!now.isValid())
        return false;
    if (!(now == record.stamp))
        cache()->insert(keyOf(path), format(now, record.chromaprint));
    return true;
}
