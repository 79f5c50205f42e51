/*
 * A QApplication that owns a SingleInstance, relays its instanceStarted and receivedMessage
 * signals as its own, and forwards every query and sendMessage to it.
 */
#include "ui/singleapplication.h"

SingleApplication::SingleApplication(
    int &argc, char **argv, bool allowSecondary, SingleInstance::Options options, int timeout)
    : QApplication(argc, argv)
    , m_instance(new SingleInstance(allowSecondary, options, timeout, this))
{
    // Signal-to-signal connections, so listeners connect to the application object without
    // reaching the instance.
    connect(
        m_instance, &SingleInstance::instanceStarted, this, &SingleApplication::instanceStarted);
    connect(
        m_instance, &SingleInstance::receivedMessage, this, &SingleApplication::receivedMessage);
}

SingleApplication::~SingleApplication()
{
    // Retire from the shared block while the application object is still whole.
    delete m_instance;
}

bool SingleApplication::isPrimary() const
{
    return m_instance->isPrimary();
}

bool SingleApplication::isSecondary() const
{
    return m_instance->isSecondary();
}

quint32 SingleApplication::instanceId() const
{
    return m_instance->instanceId();
}

qint64 SingleApplication::primaryPid() const
{
    return m_instance->primaryPid();
}

QString SingleApplication::primaryUser() const
{
    return m_instance->primaryUser();
}

QString SingleApplication::currentUser() const
{
    return m_instance->currentUser();
}

bool SingleApplication::sendMessage(const QByteArray &message, int timeout)
{
    return m_instance->sendMessage(message, timeout);
}
