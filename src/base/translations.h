#pragma once

class QCoreApplication;

// The program's own English texts. A counted text is written once in the code
// ("%n track(s)"); the English numerus forms in translations/ make it read
// "1 track" and "2 tracks". Both front ends and the tests install them, so
// each sees what a user reads.
class Translations
{
public:
    // Installed on the application, which owns the translator. A translator
    // installed later (a user's language) goes before it; texts that one
    // lacks still read in proper English.
    static bool install(QCoreApplication *application);
};
