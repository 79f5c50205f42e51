#include "scan/filesource.h"

FileSource::FileSource(QObject *parent)
    : QObject(parent)
{
}
