/*
 * Builds and prints the program's usage text and turns path arguments into absolute paths for
 * handing to another process. helpText fills in the name, version and command name; printHelp
 * writes that text to standard output.
 */
#include "app/commandline.h"

#include "base/constants.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

QString CommandLine::helpText()
{
    // Marked with QT_TRANSLATE_NOOP so the lines stay untranslated here; the loop translates each
    // under the same "main" context when the text is built.
    static const char *const usages[] = {
        QT_TRANSLATE_NOOP("main", "Usage: %1 [directory]"),
        QT_TRANSLATE_NOOP("main",
                          "       %1 --check [--json] [--set KEY=on|off]... PATH"
                          "   show what a run would change, without a window"),
        QT_TRANSLATE_NOOP("main",
                          "       %1 --apply [--set KEY=on|off]... PATH"
                          "   run and apply every change, without a window"),
        QT_TRANSLATE_NOOP("main",
                          "       %1 --undo [ID]"
                          "   take back the last apply (or the one listed as ID)"),
        QT_TRANSLATE_NOOP("main",
                          "       %1 --undo-list"
                          "   list the applies that can be taken back"),
    };
    QString text = QStringLiteral("%1 %2\n\n")
                       .arg(QLatin1String(Constants::NAME), QLatin1String(Constants::VERSION));
    for (const char *usage : usages)
        text +=
            QCoreApplication::translate("main", usage).arg(QLatin1String(Constants::UNIX_NAME)) +
            QLatin1Char('\n');
    return text;
}

void CommandLine::printHelp()
{
    const QByteArray text = helpText().toLocal8Bit();
    // Written by byte count and flushed at once, so the text shows up even if the process ends
    // right after.
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
    std::fflush(stdout);
}

QString CommandLine::absoluteArgument(const QString &argument, const QString &workingDirectory)
{
    // Example: "--check" stays as is, while "../a/./b" with working directory "/w/c" becomes
    // "/w/a/b".
    if (argument.isEmpty() || argument.startsWith(QLatin1String("--")))
        return argument;
    return QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(argument));
}
