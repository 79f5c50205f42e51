#pragma once

#include "platform/singleinstance.h"

#include <QApplication>

// The application object: a QApplication that is also the single-instance guard. A second launch
// becomes a secondary instance whose isSecondary() is true; it is expected to hand its argument
// on with sendMessage() and quit.
class SingleApplication : public QApplication
{
    Q_OBJECT

public:
    SingleApplication(int &argc,
                      char **argv,
                      bool allowSecondary = false,
                      SingleInstance::Options options = SingleInstance::User,
                      int timeout = 1000);
    ~SingleApplication() override;

    bool isPrimary() const;
    bool isSecondary() const;
    quint32 instanceId() const;
    qint64 primaryPid() const;
    QString primaryUser() const;
    QString currentUser() const;
    bool sendMessage(const QByteArray &message, int timeout = 100);

signals:
    void instanceStarted();
    void receivedMessage(quint32 instanceId, QByteArray message);

private:
    SingleInstance *m_instance = nullptr;
};
