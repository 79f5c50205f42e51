#pragma once

#include "model/runsource.h"

#include <QFileInfo>
#include <QList>
#include <QString>

#include <atomic>

// Cuts a large library into steps of whole directories, one step per run, and
// remembers across restarts which files the finished steps have covered.
//
// The series lives in the settings ("stepsDir", "stepsNext", "stepsTotal",
// "stepsTotalFiles") and in "steplist.txt" in the writable data location, which
// lists every file of the finished steps, one absolute path per line.
//
// Runs are sequential: the worker cuts a step, the fixer closes it. The counters
// are read by the views on the interface thread meanwhile, hence atomic.
class Steps
{
public:
    static constexpr int MAX_FILES_WITHOUT_STEPS = 1000;
    static constexpr int MAX_STEPS = 10;
    static constexpr const char *ITUNES_LOCATION = "<iTunes>";

    // The series of the source's location.
    explicit Steps(const RunSource &source = RunSource());

    // Returns the files this run processes; all of them when there are not more
    // than a thousand.
    QList<QFileInfo> prepareStep(const QList<QFileInfo> &files);
    // Called when a step's changes have been written: records the files of
    // the step last prepared as done.
    void finishCurrentStep();
    void commitStep(const QList<QFileInfo> &files);
    void clearStep();

    int getTotalFiles() const { return totalFiles; }
    int getTotal() const { return total; }
    int getCurrent() const { return next; }

    static QString getDir();
    static int getNext();
    static int getLastTotal();
    static int getLastTotalFiles();
    static QString getDirDisplay();
    static QString getStepListPath();

private:
    QList<QFileInfo> cutStep(const QList<QFileInfo> &files);

    QString location;
    QList<QFileInfo> stepFiles;
    std::atomic<int> totalFiles{0};
    std::atomic<int> total{0};
    std::atomic<int> next{0};
};
