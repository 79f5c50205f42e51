#pragma once

#include <QObject>
#include <QString>
#include <QVector>

class WebService;

// Makes sure, before a run scans anything, that AcoustID and Last.fm answer. A pass
// probes them in that order and stops at the first that does not; after done() the
// caller reads isFailed() and getErrorMessage(). check() may be called again for a
// new pass.
class WebServiceChecker : public QObject
{
    Q_OBJECT

public:
    explicit WebServiceChecker(QObject *parent = nullptr);

    void check();

    bool isFailed() const { return failed; }
    const QString &getErrorMessage() const { return errorMessage; }
    const QVector<WebService *> &getServices() const { return services; }

signals:
    void done();

private slots:
    void serviceChecked(bool ok);

private:
    void checkNext();

    QVector<WebService *> services;
    QVector<WebService *> pending;
    WebService *current = nullptr;
    bool failed = false;
    QString errorMessage;
};
