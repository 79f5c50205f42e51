/*
 * Gives each script engine a new JSNAM owned by parent.
 */
#include "services/script/jsnamfactory.h"

#include "services/script/jsnam.h"

QNetworkAccessManager *JSNAMFactory::create(QObject *parent)
{
    return new JSNAM(parent);
}
