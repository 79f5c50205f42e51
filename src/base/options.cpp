#include "base/options.h"

#include "base/option.h"

namespace {

bool isOn(const char *key)
{
    // A key missing from the registry is a typo here, already warned about by
    // forKey; it reads as off rather than crashing a run.
    const Option *option = Option::forKey(QLatin1String(key));
    return option && option->getValue();
}

} // namespace

bool Options::albumArt()
{
    return isOn("albumart");
}

bool Options::genre()
{
    return isOn("genre");
}

bool Options::lyrics()
{
    return isOn("lyrics");
}

bool Options::duplicates()
{
    return isOn("duplicates");
}

bool Options::clearComments()
{
    return isOn("clearComments");
}

bool Options::identifiers()
{
    return isOn("identifiers");
}

bool Options::incompleteAlbums()
{
    return isOn("incompleteAlbums");
}

bool Options::updateLibrary()
{
    return isOn("updateITunes");
}

bool Options::removeMissingFiles()
{
    return isOn("missingFiles");
}
