#include "scan/steps.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>

namespace {

const char *const dirKey = "stepsDir";
const char *const nextKey = "stepsNext";
const char *const totalKey = "stepsTotal";
const char *const totalFilesKey = "stepsTotalFiles";

QString dataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QSet<QString> readStepList()
{
    QSet<QString> done;
    QFile file(Steps::getStepListPath());
    if (!file.exists())
        return done;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning() << "Cannot read the step list" << file.fileName() << file.errorString();
        return done;
    }
    QTextStream in(&file);
    in.setCodec("UTF-8");
    QString line;
    while (in.readLineInto(&line))
        done.insert(line);
    return done;
}

} // namespace

Steps::Steps(const RunSource &source)
{
    // Where the series belongs. A file list counts as its own location so
    // that a different list starts a new series instead of continuing
    // someone else's.
    if (source.isAppleMusic())
        location = QString::fromLatin1(ITUNES_LOCATION);
    else if (source.kind() == RunSource::FileList)
        location = source.fileListPath();
    else
        location = source.musicLocation();
}

QList<QFileInfo> Steps::prepareStep(const QList<QFileInfo> &files)
{
    stepFiles = cutStep(files);
    return stepFiles;
}

QList<QFileInfo> Steps::cutStep(const QList<QFileInfo> &files)
{
    totalFiles = files.size();
    total = 0;
    next = 0;
    if (totalFiles <= MAX_FILES_WITHOUT_STEPS)
        return files;

    const int stepCount =
        totalFiles > MAX_FILES_WITHOUT_STEPS * MAX_STEPS
            ? MAX_STEPS
            : (totalFiles + MAX_FILES_WITHOUT_STEPS - 1) / MAX_FILES_WITHOUT_STEPS;
    total = stepCount;

    QSettings settings;
    const int storedNext = settings.value(QLatin1String(nextKey)).toInt();

    // Paths, not file identities: comparing file infos falls back to canonical
    // paths, which touches the disk for every pair and calls any two vanished
    // files equal.
    QList<QFileInfo> remaining;
    if (settings.value(QLatin1String(dirKey)).toString() == location && storedNext >= 2) {
        next = storedNext;
        const QSet<QString> done = readStepList();
        remaining.reserve(files.size());
        for (const QFileInfo &info : files) {
            if (!done.contains(info.absoluteFilePath()))
                remaining.append(info);
        }
    } else {
        clearStep();
        settings.setValue(QLatin1String(dirKey), location);
        settings.setValue(QLatin1String(nextKey), 1);
        settings.setValue(QLatin1String(totalKey), stepCount);
        settings.setValue(QLatin1String(totalFilesKey), static_cast<int>(totalFiles));
        next = 1;
        remaining = files;
    }

    // Ordered by directory, then name, so that every directory is one contiguous
    // run and the cut below never splits an album folder: in plain path order
    // "a/b/x.mp3" would fall between "a/a.mp3" and "a/c.mp3". The NUL sorts
    // before every character a path can hold. Keys are built once, not per
    // comparison.
    QVector<QPair<QString, int>> order;
    order.reserve(remaining.size());
    for (int i = 0; i < remaining.size(); ++i) {
        const QFileInfo &info = remaining.at(i);
        order.append(qMakePair(info.absolutePath() + QChar(0) + info.fileName(), i));
    }
    std::sort(
        order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });

    QList<QFileInfo> step;
    step.reserve(remaining.size());
    if (next >= total) {
        // The last step takes whatever is left.
        for (const auto &entry : qAsConst(order))
            step.append(remaining.at(entry.second));
        return step;
    }

    const int perStep = totalFiles / total;
    QSet<QString> takenDirs;
    for (const auto &entry : qAsConst(order)) {
        const QFileInfo &info = remaining.at(entry.second);
        const QString dir = info.absolutePath();
        if (!takenDirs.contains(dir)) {
            if (step.size() > perStep)
                break;
            takenDirs.insert(dir);
        }
        step.append(info);
    }

    if (step.isEmpty() || step.size() >= totalFiles) {
        // One directory holds (nearly) everything: a single run it is.
        total = 0;
        next = 0;
        settings.sync();
        clearStep();
    }
    return step;
}

void Steps::finishCurrentStep()
{
    if (total < 2)
        return;
    if (next != total)
        commitStep(stepFiles);
    else
        clearStep();
}

void Steps::commitStep(const QList<QFileInfo> &files)
{
    QSettings settings;
    settings.setValue(QLatin1String(nextKey), next + 1);
    settings.sync();

    QDir().mkpath(dataDir());
    QFile file(getStepListPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        qWarning() << "Error opening file for writing" << file.fileName();
        return;
    }
    QTextStream out(&file);
    out.setCodec("UTF-8");
    for (const QFileInfo &info : files)
        out << info.absoluteFilePath() << '\n';
}

void Steps::clearStep()
{
    QSettings settings;
    settings.remove(QLatin1String(dirKey));
    settings.remove(QLatin1String(nextKey));
    settings.remove(QLatin1String(totalKey));
    settings.remove(QLatin1String(totalFilesKey));
    settings.sync();
    QFile::remove(getStepListPath());
}

QString Steps::getDir()
{
    return QSettings().value(QLatin1String(dirKey)).toString();
}

int Steps::getNext()
{
    return QSettings().value(QLatin1String(nextKey)).toInt();
}

int Steps::getLastTotal()
{
    return QSettings().value(QLatin1String(totalKey)).toInt();
}

int Steps::getLastTotalFiles()
{
    return QSettings().value(QLatin1String(totalFilesKey)).toInt();
}

QString Steps::getDirDisplay()
{
    const QString dir = getDir();
    if (dir == QLatin1String(ITUNES_LOCATION))
        return QCoreApplication::translate("Steps", "Apple Music Library");
    const QString home = QDir::homePath();
    if (dir.length() > home.length() + 1 && dir.startsWith(home + QLatin1Char('/')))
        return dir.mid(home.length() + 1);
    return dir;
}

QString Steps::getStepListPath()
{
    return dataDir() + QLatin1String("/steplist.txt");
}
