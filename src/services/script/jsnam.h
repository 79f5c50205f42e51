#pragma once

#include <QNetworkAccessManager>

// The network access of scripts: http and https only, through a disk cache that
// is preferred to the network, with the application's agent, a bounded transfer
// time and no redirect to a less safe scheme. Requests for any other scheme
// (file:, qrc:, data: ...) fail at once without touching anything.
class JSNAM : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit JSNAM(QObject *parent = nullptr);

    static bool isAllowed(const QUrl &url);

protected:
    QNetworkReply *createRequest(Operation op,
                                 const QNetworkRequest &request,
                                 QIODevice *outgoingData = nullptr) override;
};
