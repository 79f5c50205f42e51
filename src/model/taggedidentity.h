#pragma once

#include "model/recordingmatches.h"

class Tags;

// A file Sorvanel (or another tagger) has already placed on a MusicBrainz
// release names its recording and release by their identifiers: that is what
// a fingerprint lookup would find, without the fingerprint and the lookup.
// The tags give the rest as they were written; the release lookup the
// clustering makes for every album puts the track in its place.
class TaggedIdentity
{
public:
    // Whether the tags name both the recording and its release by identifiers.
    static bool isIdentified(const Tags *tags);
    // The recording on its release, with the full score, named and placed as
    // the tags name and place it; no recording unless isIdentified().
    static RecordingMatches matches(const Tags *tags);
};
