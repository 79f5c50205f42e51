/*
 * Builds a WebService as a QObject owned by the given parent, which deletes it.
 */
#include "app/webservice.h"

WebService::WebService(QObject *parent)
    : QObject(parent)
{
}
