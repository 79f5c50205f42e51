#pragma once

#include <QString>

// The command line of the program: one optional argument, a music folder or a
// ".txt" file list.
class CommandLine
{
public:
    static QString helpText();
    // Written in the local 8-bit encoding, as a terminal expects.
    static void printHelp();

    CommandLine() = delete;
};
