#include "platform/singleinstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRandomGenerator>
#include <QSharedMemory>
#include <QThread>

#include <cstddef>
#include <cstdlib>
#include <cstring>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace {

// The block every instance of the application shares. Its layout is fixed (152 bytes, checksum
// at offset 144) so that instances from any build of the same version agree on it.
struct alignas(8) InstanceBlock
{
    bool primary;
    quint32 secondary;
    qint64 primaryPid;
    char primaryUser[128];
    quint16 checksum;
};
static_assert(offsetof(InstanceBlock, secondary) == 4, "block layout");
static_assert(offsetof(InstanceBlock, primaryPid) == 8, "block layout");
static_assert(offsetof(InstanceBlock, primaryUser) == 16, "block layout");
static_assert(offsetof(InstanceBlock, checksum) == 144, "block layout");
static_assert(sizeof(InstanceBlock) == 152, "block layout");

// The real initial message is about 60 bytes; anything far larger is not one of ours and must
// not make us buffer whatever a peer cares to send.
constexpr quint64 MaxInitialMessageLength = 1024;
// A message is a path; anything longer is not one of ours.
constexpr quint64 MaxMessageLength = 64 * 1024;
constexpr qint64 InconsistentBlockTimeout = 5000;

InstanceBlock *blockOf(QSharedMemory *memory)
{
    return static_cast<InstanceBlock *>(memory->data());
}

} // namespace

SingleInstance::SingleInstance(bool allowSecondary, Options options, int timeout, QObject *parent)
    : QObject(parent)
    , m_blockServerName(blockServerName(options))
    , m_options(options)
{
    // Instances launched together (a file manager opening several folders) would otherwise race
    // in lock step for the block.
    randomSleep();

#ifdef Q_OS_UNIX
    // On Unix a block outlives a primary that crashed, still naming it as the running primary,
    // and every later launch would hand its argument to nobody. A block no live process is
    // attached to is removed when its last user detaches, so attach once and let go.
    {
        QSharedMemory stale(m_blockServerName);
        stale.attach();
    }
#endif

    m_memory = new QSharedMemory(m_blockServerName, this);
    if (m_memory->attach()) {
        if (!m_memory->lock())
            abortWith("SingleApplication: Unable to lock memory block after attach.");
    } else if (m_memory->create(sizeof(InstanceBlock))) {
        if (!m_memory->lock())
            abortWith("SingleApplication: Unable to lock memory block after create.");
        initialiseBlock();
    } else if (m_memory->error() == QSharedMemory::AlreadyExists) {
        if (!m_memory->attach())
            abortWith("SingleApplication: Unable to attach to shared memory block.");
        if (!m_memory->lock())
            abortWith("SingleApplication: Unable to lock memory block after attach.");
    } else {
        abortWith("SingleApplication: Unable to create block.");
    }
    // A block of another size was not made by this code; reading ours out of it would run past
    // its end.
    if (m_memory->size() < static_cast<int>(sizeof(InstanceBlock))) {
        m_memory->unlock();
        abortWith("SingleApplication: Unable to attach to shared memory block.");
    }

    // A bad checksum means another instance is half-way through writing the block, or died
    // there. Give it the lock back for a while before taking over.
    QElapsedTimer inconsistentFor;
    inconsistentFor.start();
    while (blockOf(m_memory)->checksum != blockChecksum()) {
        if (inconsistentFor.elapsed() > InconsistentBlockTimeout) {
            qWarning("SingleApplication: Shared memory block has been in an inconsistent state "
                     "from more than 5s. Assuming primary instance failure.");
            initialiseBlock();
        }
        m_memory->unlock();
        randomSleep();
        if (!m_memory->lock())
            abortWith("SingleApplication: Unable to lock memory after random wait.");
    }

    InstanceBlock *block = blockOf(m_memory);
    if (!block->primary) {
        startPrimary();
        m_memory->unlock();
        return;
    }

    if (!allowSecondary) {
        m_memory->unlock();
        connectToPrimary(timeout, NewInstance);
        delete m_memory;
        m_memory = nullptr;
        ::exit(EXIT_SUCCESS);
    }

    block->secondary += 1;
    block->checksum = blockChecksum();
    m_instanceNumber = block->secondary;
    if (m_options & SecondaryNotification)
        connectToPrimary(timeout, SecondaryInstance);
    m_memory->unlock();
}

SingleInstance::~SingleInstance()
{
    if (m_socket)
        m_socket->close();
    if (m_server)
        m_server->close();
    // Only this process may retire itself: after a recovery the block may already name a newer
    // primary.
    if (m_memory && m_primary && m_memory->lock()) {
        InstanceBlock *block = blockOf(m_memory);
        if (block->checksum == blockChecksum() && block->primary &&
            block->primaryPid == QCoreApplication::applicationPid()) {
            block->primary = false;
            block->primaryPid = -1;
            std::memset(block->primaryUser, 0, sizeof(block->primaryUser));
            block->checksum = blockChecksum();
        }
        m_memory->unlock();
    }
}

bool SingleInstance::isPrimary() const
{
    return m_primary;
}

bool SingleInstance::isSecondary() const
{
    return !m_primary;
}

quint32 SingleInstance::instanceId() const
{
    return m_instanceNumber;
}

qint64 SingleInstance::primaryPid() const
{
    if (!m_memory || !m_memory->lock())
        return -1;
    const qint64 pid = blockOf(m_memory)->primaryPid;
    m_memory->unlock();
    return pid;
}

QString SingleInstance::primaryUser() const
{
    if (!m_memory || !m_memory->lock())
        return QString();
    const InstanceBlock *block = blockOf(m_memory);
    const QByteArray user(
        block->primaryUser,
        static_cast<int>(qstrnlen(block->primaryUser, sizeof(block->primaryUser))));
    m_memory->unlock();
    return QString::fromUtf8(user);
}

QString SingleInstance::currentUser() const
{
    return userName();
}

bool SingleInstance::sendMessage(const QByteArray &message, int timeout)
{
    if (m_primary)
        return false;
    if (!connectToPrimary(timeout, Reconnect))
        return false;
    if (message.isEmpty())
        return true;
    // A local socket is a stream: the primary may read one message in several pieces, or two
    // in one, so each message says how long it is.
    m_socket->write(lengthHeader(static_cast<quint64>(message.size())));
    m_socket->write(message);
    const bool written = m_socket->waitForBytesWritten(timeout);
    m_socket->flush();
    return written;
}

QString SingleInstance::blockServerName(Options options)
{
    return blockServerName(options, QCoreApplication::applicationFilePath());
}

QString SingleInstance::blockServerName(Options options, const QString &applicationFilePath)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayLiteral("SingleApplication"));
    hash.addData(QCoreApplication::applicationName().toUtf8());
    hash.addData(QCoreApplication::organizationName().toUtf8());
    hash.addData(QCoreApplication::organizationDomain().toUtf8());
    if (!(options & ExcludeAppVersion))
        hash.addData(QCoreApplication::applicationVersion().toUtf8());
    if (!(options & ExcludeAppPath))
        hash.addData(applicationFilePath.toUtf8());
    if (options & User)
        hash.addData(userName().toUtf8());
    // The name doubles as a file name for the local server, where "/" cannot appear.
    return QString::fromLatin1(hash.result().toBase64().replace('/', '_'));
}

QString SingleInstance::userName()
{
    QString name;
#ifdef Q_OS_UNIX
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(size > 0 ? static_cast<int>(size) : 16384, Qt::Uninitialized);
    passwd entry{};
    passwd *found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), static_cast<size_t>(buffer.size()), &found) ==
            0 &&
        found) {
        name = QString::fromLocal8Bit(found->pw_name);
    }
#endif
    if (name.isEmpty())
        name = qEnvironmentVariable("USER");
    return name;
}

void SingleInstance::randomSleep()
{
    QThread::msleep(QRandomGenerator::global()->bounded(8u, 19u));
}

void SingleInstance::abortWith(const char *message)
{
    qCritical("%s", message);
    delete m_memory;
    m_memory = nullptr;
    ::exit(EXIT_FAILURE);
}

void SingleInstance::initialiseBlock()
{
    InstanceBlock *block = blockOf(m_memory);
    // Zero the padding too: the checksum covers it.
    std::memset(static_cast<void *>(block), 0, sizeof(InstanceBlock));
    block->primary = false;
    block->secondary = 0;
    block->primaryPid = -1;
    block->checksum = blockChecksum();
}

quint16 SingleInstance::blockChecksum() const
{
    return qChecksum(static_cast<const char *>(m_memory->constData()),
                     offsetof(InstanceBlock, checksum));
}

void SingleInstance::startPrimary()
{
    InstanceBlock *block = blockOf(m_memory);
    block->primary = true;
    block->primaryPid = QCoreApplication::applicationPid();
    // Keep the terminating zero even when the name has to be cut.
    const QByteArray user = userName().toUtf8().left(sizeof(block->primaryUser) - 1);
    std::memset(block->primaryUser, 0, sizeof(block->primaryUser));
    std::memcpy(block->primaryUser, user.constData(), static_cast<size_t>(user.size()));
    block->checksum = blockChecksum();
    m_primary = true;

    // A primary that crashed leaves its socket file behind, and listen() would refuse it.
    QLocalServer::removeServer(m_blockServerName);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions((m_options & User) ? QLocalServer::UserAccessOption
                                                  : QLocalServer::WorldAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    if (!m_server->listen(m_blockServerName)) {
        qWarning("SingleApplication: Unable to listen for other instances: %s",
                 qUtf8Printable(m_server->errorString()));
    }
}

bool SingleInstance::connectToPrimary(int timeout, ConnectionType type)
{
    if (!m_socket)
        m_socket = new QLocalSocket(this);
    if (m_socket->state() == QLocalSocket::ConnectedState)
        return true;

    // The primary may still be setting up its server, so keep trying until the time is up.
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (m_socket->state() == QLocalSocket::UnconnectedState)
            m_socket->connectToServer(m_blockServerName);
        if (m_socket->state() == QLocalSocket::ConnectingState)
            m_socket->waitForConnected(
                static_cast<int>(qMax<qint64>(0, timeout - timer.elapsed())));
        if (m_socket->state() == QLocalSocket::ConnectedState)
            break;
        if (timer.elapsed() >= timeout)
            return false;
        randomSleep();
    }

    const QByteArray message = initialMessage(type);
    m_socket->write(lengthHeader(static_cast<quint64>(message.size())));
    m_socket->write(message);
    return m_socket->waitForBytesWritten(timeout);
}

QByteArray SingleInstance::lengthHeader(quint64 length)
{
    QByteArray header;
    QDataStream stream(&header, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_6);
    stream << length;
    return header;
}

bool SingleInstance::readLengthHeader(QLocalSocket *socket, quint64 &length)
{
    QDataStream stream(socket->read(sizeof(quint64)));
    stream.setVersion(QDataStream::Qt_5_6);
    stream >> length;
    return stream.status() == QDataStream::Ok;
}

QByteArray SingleInstance::initialMessage(ConnectionType type) const
{
    QByteArray message;
    QDataStream stream(&message, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_6);
    stream << m_blockServerName.toUtf8();
    stream << static_cast<quint8>(type);
    stream << m_instanceNumber;
    stream << qChecksum(message.constData(), static_cast<uint>(message.size()));
    return message;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        m_connections.insert(socket, Connection());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readConnection(socket); });
        // A secondary writes and exits at once: what it sent is still buffered when the
        // disconnection is seen.
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            readConnection(socket);
            dropConnection(socket);
        });
        readConnection(socket);
    }
}

void SingleInstance::readConnection(QLocalSocket *socket)
{
    auto it = m_connections.find(socket);
    if (it == m_connections.end())
        return;
    Connection &connection = it.value();

    if (connection.stage == ConnectionStage::Header) {
        if (socket->bytesAvailable() < static_cast<qint64>(sizeof(quint64)))
            return;
        if (!readLengthHeader(socket, connection.messageLength) ||
            connection.messageLength > MaxInitialMessageLength) {
            dropConnection(socket);
            return;
        }
        connection.stage = ConnectionStage::Body;
    }

    if (connection.stage == ConnectionStage::Body) {
        if (socket->bytesAvailable() < static_cast<qint64>(connection.messageLength))
            return;
        if (!acceptInitialMessage(socket, connection)) {
            dropConnection(socket);
            return;
        }
        connection.stage = ConnectionStage::MessageHeader;
        // Receivers may run a nested event loop that touches the connection table, so nothing
        // read from it may be used after an emit.
        const bool announce =
            connection.type == NewInstance ||
            (connection.type == SecondaryInstance && (m_options & SecondaryNotification));
        if (announce) {
            QPointer<QLocalSocket> guard(socket);
            emit instanceStarted();
            if (!guard || !m_connections.contains(socket))
                return;
        }
    }

    for (;;) {
        it = m_connections.find(socket);
        if (it == m_connections.end())
            return;
        Connection &current = it.value();
        if (current.stage == ConnectionStage::MessageHeader) {
            if (socket->bytesAvailable() < static_cast<qint64>(sizeof(quint64)))
                return;
            if (!readLengthHeader(socket, current.messageLength) ||
                current.messageLength > MaxMessageLength) {
                dropConnection(socket);
                return;
            }
            current.stage = ConnectionStage::MessageBody;
        }
        if (socket->bytesAvailable() < static_cast<qint64>(current.messageLength))
            return;
        const QByteArray message = socket->read(static_cast<qint64>(current.messageLength));
        current.stage = ConnectionStage::MessageHeader;
        const quint32 id = current.instanceId;
        QPointer<QLocalSocket> guard(socket);
        emit receivedMessage(id, message);
        if (!guard)
            return;
    }
}

bool SingleInstance::acceptInitialMessage(QLocalSocket *socket, Connection &connection)
{
    const QByteArray bytes = socket->read(static_cast<qint64>(connection.messageLength));
    QDataStream stream(bytes);
    stream.setVersion(QDataStream::Qt_5_6);
    QByteArray name;
    quint8 type = InvalidConnection;
    quint32 instanceId = 0;
    quint16 checksum = 0;
    stream >> name >> type >> instanceId;
    const qint64 checkedLength = stream.device()->pos();
    stream >> checksum;

    if (stream.status() != QDataStream::Ok || !stream.atEnd())
        return false;
    if (name != m_blockServerName.toUtf8())
        return false;
    if (checksum != qChecksum(bytes.constData(), static_cast<uint>(checkedLength)))
        return false;
    if (type != NewInstance && type != SecondaryInstance && type != Reconnect)
        return false;

    connection.type = static_cast<ConnectionType>(type);
    connection.instanceId = instanceId;
    return true;
}

void SingleInstance::dropConnection(QLocalSocket *socket)
{
    m_connections.remove(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}
