#pragma once

#include <QString>

#include <optional>

class Artist;

// What an artist lookup answered, as plain values. The service's parser fills
// it; applyTo() gives it to the run's artist.
struct ArtistListing
{
    // The artist's own sort name, when the answer gives one.
    std::optional<QString> sortName;

    // An answer without a sort name leaves the artist as it was.
    void applyTo(Artist *artist) const;
};
