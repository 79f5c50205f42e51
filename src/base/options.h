#pragma once

// The run's options by name, for the code that acts on them. Each reads its
// Option afresh, so the saved settings, a command line's run overrides and a
// change in the preferences count exactly as they do for the Option itself;
// a key string lives here and in the preferences' list, nowhere else.
class Options
{
public:
    Options() = delete;

    static bool albumArt();
    static bool genre();
    static bool lyrics();
    static bool duplicates();
    static bool clearComments();
    // Write the MusicBrainz and AcoustID identifiers of a fix's release.
    static bool identifiers();
    // Incomplete albums start unchecked in the review.
    static bool incompleteAlbums();
    // Tell the music library to refresh once files are fixed.
    static bool updateLibrary();
    // Drop library entries whose files are gone.
    static bool removeMissingFiles();
};
