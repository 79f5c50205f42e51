#pragma once

#include "services/acoustid/chromaprint.h"

#include <QByteArray>
#include <QString>

class LocalCache;

// The permanent fingerprint store: the local cache "cp", one record per file
// path. A path alone does not tell one song from the next: a file replaced by
// another song would be handed the old song's identity, and the apply step
// would then write wrong tags into it. So each record also keeps the file's
// size and modification time when it was fingerprinted, and a record whose
// file has changed since is not served.
//
// Records are written on the fingerprint stage's thread and read on others;
// the cache replaces each record whole, so a reader never sees half of one.
class FingerprintCache
{
public:
    // The record for the file as it is now; empty when there is none or the
    // file has changed since it was fingerprinted.
    static Chromaprint lookup(const QString &path);
    // Just the fingerprint of lookup(): what the duplicate search compares.
    static QByteArray fingerprint(const QString &path);
    // Records the fingerprint of the file as it is now.
    static void store(const QString &path, const Chromaprint &chromaprint);

    // The hook for our own tag saves. A save rewrites the file, so its size
    // and time change while its audio does not; without this the next run
    // would run fpcalc on every file it has just saved. Call it right after a
    // successful save of the file at path, when the record (as lookup() served
    // it before the save) described the file as it was just before that save:
    // the record is taken over for the file as it is now. Returns false, and
    // changes nothing, when there is no record for the path.
    static bool refresh(const QString &path);

    // The cache itself, its values made never to expire.
    static LocalCache *cache();

    FingerprintCache() = delete;
};
