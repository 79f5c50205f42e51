#pragma once

#include <QQmlNetworkAccessManagerFactory>

// Makes the network access manager of a script engine: always a JSNAM.
class JSNAMFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager *create(QObject *parent) override;
};
