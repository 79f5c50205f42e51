#include "base/translations.h"

#include <QCoreApplication>

// Compiled into every test program, so that the texts compared read as a user
// reads them ("1 track", "2 tracks"), as the program installs them at start.
static void installEnglishTexts()
{
    Translations::install(QCoreApplication::instance());
}
Q_COREAPP_STARTUP_FUNCTION(installEnglishTexts)
