#include "support/osascriptstandin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace {

const char *const libraryVariable = "SORVANEL_FAKE_LIBRARY";
const char *const logVariable = "SORVANEL_FAKE_OSASCRIPT_LOG";
const char *const exitVariable = "SORVANEL_FAKE_OSASCRIPT_EXIT";
const char *const stderrVariable = "SORVANEL_FAKE_OSASCRIPT_STDERR";

} // namespace

OsascriptStandIn::OsascriptStandIn()
    : oldPath(qgetenv("PATH"))
{
    // Without a temporary folder nothing is changed, and valid stays false.
    if (!dir.isValid())
        return;
    // A copy, so the executable bit does not depend on how the source tree was
    // checked out.
    const QString bin = dir.filePath(QStringLiteral("bin"));
    const QString target = bin + QStringLiteral("/osascript");
    if (!QDir().mkpath(bin) ||
        !QFile::copy(QStringLiteral(SORVANEL_FIXTURES_DIR "/osascript/osascript"), target) ||
        !QFile::setPermissions(
            target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return;

    qputenv("PATH", QFile::encodeName(bin) + ':' + oldPath);
    qputenv(libraryVariable, QFile::encodeName(dir.filePath(QStringLiteral("library.txt"))));
    qputenv(logVariable, QFile::encodeName(dir.filePath(QStringLiteral("calls.log"))));
    qunsetenv(exitVariable);
    qunsetenv(stderrVariable);
    valid = true;
}

OsascriptStandIn::~OsascriptStandIn()
{
    qputenv("PATH", oldPath);
    qunsetenv(libraryVariable);
    qunsetenv(logVariable);
    qunsetenv(exitVariable);
    qunsetenv(stderrVariable);
}

void OsascriptStandIn::setLibrary(const QStringList &locations)
{
    QFile file(dir.filePath(QStringLiteral("library.txt")));
    // Truncates, so each call replaces the whole library; an empty list leaves an empty file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    for (const QString &location : locations)
        file.write(location.toUtf8() + '\n');
}

void OsascriptStandIn::setFailure(int exitCode, const QString &standardError)
{
    qputenv(exitVariable, QByteArray::number(exitCode));
    qputenv(stderrVariable, standardError.toUtf8());
}

QStringList OsascriptStandIn::calls() const
{
    QFile file(dir.filePath(QStringLiteral("calls.log")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray OsascriptStandIn::pathWithout(const QString &program)
{
    QByteArrayList kept;
    const QByteArrayList entries = qgetenv("PATH").split(':');
    for (const QByteArray &entry : entries) {
        // Drops each entry holding a file named program: "/a:/b" with the program only in /b gives
        // "/a". The result is returned, not placed in PATH.
        if (!QFileInfo::exists(QFile::decodeName(entry) + QLatin1Char('/') + program))
            kept.append(entry);
    }
    return kept.join(':');
}
