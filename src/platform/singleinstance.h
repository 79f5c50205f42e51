#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>

class QLocalServer;
class QLocalSocket;
class QSharedMemory;

// Keeps one primary instance of the application per user (or per system). Later launches
// become secondary instances that reach the primary over a local socket. The guard meets the
// other instances through a shared memory block and a local server, both named after the
// application. The names are read once, at construction, from the existing application object,
// so every launch must create the guard at the same point relative to setting them.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum Mode {
        User = 1,
        System = 2,
        SecondaryNotification = 4,
        ExcludeAppVersion = 8,
        ExcludeAppPath = 16
    };
    Q_DECLARE_FLAGS(Options, Mode)
    Q_FLAG(Options)

    SingleInstance(bool allowSecondary = false,
                   Options options = Mode::User,
                   int timeout = 1000,
                   QObject *parent = nullptr);
    ~SingleInstance() override;

    bool isPrimary() const;
    bool isSecondary() const;
    // 0 for the primary; secondaries are numbered from 1 in the order they started.
    quint32 instanceId() const;
    qint64 primaryPid() const;
    QString primaryUser() const;
    QString currentUser() const;

    // Hands bytes to the primary. False on the primary itself, or when the primary could not be
    // reached or the bytes not written within the timeout.
    bool sendMessage(const QByteArray &message, int timeout = 100);

    // The name of the shared memory block and of the local server for this process's
    // application names and the given options. The second form names the block of another
    // executable that uses the same application names, as a test or a launcher needs.
    static QString blockServerName(Options options);
    static QString blockServerName(Options options, const QString &applicationFilePath);

signals:
    void instanceStarted();
    void receivedMessage(quint32 instanceId, QByteArray message);

private:
    enum ConnectionType : quint8 {
        InvalidConnection = 0,
        NewInstance = 1,
        SecondaryInstance = 2,
        Reconnect = 3
    };
    enum class ConnectionStage { Header, Body, MessageHeader, MessageBody };
    struct Connection
    {
        ConnectionStage stage = ConnectionStage::Header;
        quint64 messageLength = 0;
        ConnectionType type = InvalidConnection;
        quint32 instanceId = 0;
    };

    static QByteArray lengthHeader(quint64 length);
    static bool readLengthHeader(QLocalSocket *socket, quint64 &length);

    static QString userName();
    static void randomSleep();
    [[noreturn]] void abortWith(const char *message);

    void initialiseBlock();
    quint16 blockChecksum() const;
    void startPrimary();
    bool connectToPrimary(int timeout, ConnectionType type);
    QByteArray initialMessage(ConnectionType type) const;

    void onNewConnection();
    void readConnection(QLocalSocket *socket);
    bool acceptInitialMessage(QLocalSocket *socket, Connection &connection);
    void dropConnection(QLocalSocket *socket);

    QString m_blockServerName;
    Options m_options = Mode::User;
    QSharedMemory *m_memory = nullptr;
    QLocalServer *m_server = nullptr;
    QPointer<QLocalSocket> m_socket;
    QHash<QLocalSocket *, Connection> m_connections;
    quint32 m_instanceNumber = 0;
    bool m_primary = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SingleInstance::Options)
