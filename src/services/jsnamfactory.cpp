/*
 * Makes a fresh JSNAM with the given parent on each call.
 */
#include "services/jsnamfactory.h"

#include "services/jsnam.h"

QNetworkAccessManager *JSNAMFactory::create(QObject *parent)
{
    return new JSNAM(parent);
}
