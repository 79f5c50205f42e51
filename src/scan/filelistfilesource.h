#pragma once

#include "scan/filesource.h"

#include <QString>

// Reads a text file that lists one music file per line.
class FileListFileSource : public FileSource
{
    Q_OBJECT

public:
    explicit FileListFileSource(QObject *parent = nullptr);

    void setPath(const QString &value) { path = value; }
    const QString &getPath() const { return path; }

public slots:
    void scan() override;

private:
    QString path;
};
