/*
 * Base for services whose check() emits checked().
 */
#include "services/webservice.h"

WebService::WebService(QObject *parent)
    : QObject(parent)
{
}
