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
    // The argument as another process must read it: a relative path is taken from the folder
    // the user started this process in, not from wherever the running instance was started.
    // Options and an empty argument stay as they are.
    static QString absoluteArgument(const QString &argument, const QString &workingDirectory);

    CommandLine() = delete;
};
