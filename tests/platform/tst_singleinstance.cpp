/*
 * Tests SingleInstance in two ways: through INSTANCE_HELPER processes, which print "primary
 * <pid>", "secondary <id> <primary pid>" and "message <id> <text>" lines, and in-process, by
 * writing the connection handshake by hand to a primary built here. Every message on the socket is
 * framed by frame(): an eight-byte QDataStream length, then the body. The handshake body holds the
 * server name, a connection type, an instance id and a qChecksum of those. init gives each test a
 * fresh application name, and cleanup kills the helpers and removes the socket, shared memory
 * block and lock they may leave behind.
 */
#include "base/constants.h"
#include "platform/singleinstance.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSharedMemory>
#include <QSignalSpy>
#include <QSystemSemaphore>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include <cstring>

namespace {

// Where the checksum of the shared block sits, and how many bytes it covers.
constexpr int ChecksumOffset = 144;

QString helperPath()
{
    // Canonical, because cleanup and inconsistentBlockIsRecovered pass this path to
    // blockServerName and must get the name the helper uses.
    return QFileInfo(QStringLiteral(INSTANCE_HELPER)).canonicalFilePath();
}

QByteArray frame(const QByteArray &body)
{
    QByteArray header;
    QDataStream stream(&header, QIODevice::WriteOnly);
    // A fixed stream version keeps the encoding the same whichever Qt version the test is built
    // with.
    stream.setVersion(QDataStream::Qt_5_6);
    // The length is a quint64, so the header is eight bytes whatever the body.
    stream << static_cast<quint64>(body.size());
    return header + body;
}

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

public:
    // Ways initialMessage spoils an otherwise valid handshake; NoFault leaves it as is.
    enum Fault { NoFault, WrongName, WrongChecksum, UnsoundStream, OversizedHeader };
    Q_ENUM(Fault)

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void secondLaunchHandsItsArgumentToThePrimary();
    void initialMessage_data();
    void initialMessage();
    void messagesArriveWhole_data();
    void messagesArriveWhole();
    void crashedPrimaryDoesNotBlockTheNextLaunch();
    void inconsistentBlockIsRecovered();

private:
    QProcess *startHelper(const QStringList &arguments = {});
    QByteArray output(QProcess *process);
    QList<QByteArray> lines(QProcess *process);

    QList<QProcess *> m_processes;
    QHash<QProcess *, QByteArray> m_output;
};

void TestSingleInstance::initTestCase()
{
    QVERIFY2(QFileInfo::exists(helperPath()), INSTANCE_HELPER);
    QCoreApplication::setOrganizationName(QString::fromLatin1(Constants::ORG_NAME));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(Constants::ORG_DOMAIN));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(Constants::VERSION));
}

void TestSingleInstance::init()
{
    // The block and the socket are shared by the whole system: a name of its own keeps this test
    // clear of parallel runs, of the real application and of what an earlier test left behind.
    QCoreApplication::setApplicationName(QStringLiteral("sorvanel-test-") +
                                         QUuid::createUuid().toString(QUuid::Id128));
}

void TestSingleInstance::cleanup()
{
    // Kills helpers still running, such as a primary waiting for messages; finished ones are only
    // deleted.
    for (QProcess *process : qAsConst(m_processes)) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(5000);
        }
        delete process;
    }
    m_processes.clear();
    m_output.clear();

    // Killed instances leave their socket file, block and lock behind; take them away once
    // nobody uses them.
    const QStringList names = {SingleInstance::blockServerName(SingleInstance::User, helperPath()),
                               SingleInstance::blockServerName(SingleInstance::User)};
    for (const QString &name : names) {
        // Removes a socket file left by a killed server, so the next server on the name can
        // listen.
        QLocalServer::removeServer(name);
        {
            QSharedMemory leftover(name);
            // Attaching and then letting the object go detaches again; on Unix the segment is
            // destroyed when its last user detaches, so a block nobody else holds goes away.
            leftover.attach();
        }
        // Create mode sets the lock's count back to one, in case a killed holder left it taken.
        QSystemSemaphore lock(name, 1, QSystemSemaphore::Create);
    }
}

QProcess *TestSingleInstance::startHelper(const QStringList &arguments)
{
    auto *process = new QProcess;
    m_processes.append(process);
    // The application name goes first, so the helper runs under this test's own name.
    process->start(helperPath(), QStringList{QCoreApplication::applicationName()} + arguments);
    return process;
}

QByteArray TestSingleInstance::output(QProcess *process)
{
    // readAllStandardOutput drains what it returns, so output is kept per process and each call
    // returns everything read so far.
    QByteArray &buffer = m_output[process];
    buffer += process->readAllStandardOutput();
    return buffer;
}

QList<QByteArray> TestSingleInstance::lines(QProcess *process)
{
    // A trailing newline leaves an empty last element; callers only count lines or take the first.
    return output(process).split('\n');
}

void TestSingleInstance::secondLaunchHandsItsArgumentToThePrimary()
{
    QTemporaryDir music;
    QVERIFY(music.isValid());
    const QStringList folders = {music.filePath(QStringLiteral("Music Folder")),
                                 music.filePath(QStringLiteral("Other"))};
    for (const QString &folder : folders)
        QVERIFY(QDir().mkpath(folder));

    QProcess *primary = startHelper();
    // Waits for a whole first line before judging it.
    QTRY_VERIFY_WITH_TIMEOUT(output(primary).contains('\n'), 10000);
    QCOMPARE(lines(primary).first(), "primary " + QByteArray::number(primary->processId()));

    for (int i = 0; i < folders.size(); ++i) {
        // Secondaries are numbered from 1 in launch order: the first folder comes as 1, the second
        // as 2.
        const QByteArray instanceId = QByteArray::number(i + 1);
        QProcess *secondary = startHelper({folders.at(i)});
        QVERIFY(secondary->waitForFinished(10000));
        QCOMPARE(secondary->exitStatus(), QProcess::NormalExit);
        QCOMPARE(secondary->exitCode(), 0);
        // The secondary prints its id and the primary's pid, then exits with code 0 once its
        // argument is handed over.
        QCOMPARE(output(secondary),
                 "secondary " + instanceId + ' ' + QByteArray::number(primary->processId()) + '\n');

        const QByteArray expected = "message " + instanceId + ' ' + folders.at(i).toUtf8();
        // Retried because the primary prints on its own time; a count of exactly one also catches
        // a message delivered twice.
        QTRY_COMPARE_WITH_TIMEOUT(lines(primary).count(expected), 1, 10000);
    }
    // Messages arrive in order: once a last one is in, any repeat of the earlier ones would be.
    QProcess *last = startHelper({QStringLiteral("last")});
    QVERIFY(last->waitForFinished(10000));
    // The third launch, so "last" arrives as instance 3.
    QTRY_COMPARE_WITH_TIMEOUT(lines(primary).count("message 3 last"), 1, 10000);
    for (int i = 0; i < folders.size(); ++i) {
        const QByteArray expected =
            "message " + QByteArray::number(i + 1) + ' ' + folders.at(i).toUtf8();
        QCOMPARE(lines(primary).count(expected), 1);
    }
    // The primary survives all three hand-overs.
    QCOMPARE(primary->state(), QProcess::Running);
}

void TestSingleInstance::messagesArriveWhole_data()
{
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<QList<QByteArray>>("messages");

    const QByteArray path = "/music/A Folder With A Long Name/Sub Folder";
    // Worked: the path is 43 bytes and the frame 51; a split at 20 leaves the eight-byte length
    // and twelve path bytes in the first write, a split at 3 cuts the length itself.
    const QByteArray framed = frame(path);
    QTest::addRow("one message in two pieces")
        << QList<QByteArray>{framed.left(20), framed.mid(20)} << QList<QByteArray>{path};
    QTest::addRow("header cut in the middle")
        << QList<QByteArray>{framed.left(3), framed.mid(3)} << QList<QByteArray>{path};
    QTest::addRow("two messages in one piece")
        << QList<QByteArray>{frame("/a") + frame("/b")} << QList<QByteArray>{"/a", "/b"};
    QTest::addRow("a message with a line break")
        << QList<QByteArray>{frame("/a\n/b")} << QList<QByteArray>{"/a\n/b"};
}

void TestSingleInstance::messagesArriveWhole()
{
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QList<QByteArray>, messages);

    // A primary in this process, so its signals can be spied on directly.
    SingleInstance primary(false, SingleInstance::User, 1000);
    QVERIFY(primary.isPrimary());
    QSignalSpy received(&primary, &SingleInstance::receivedMessage);

    const QString name = SingleInstance::blockServerName(SingleInstance::User);
    QByteArray body;
    QDataStream stream(&body, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_6);
    // Connection type 3 with instance id 1, the reconnect case that initialMessage shows accepted
    // without instanceStarted.
    stream << name.toUtf8() << quint8(3) << quint32(1);
    // The checksum covers every byte written before it.
    stream << qChecksum(body.constData(), static_cast<uint>(body.size()));

    QLocalSocket socket;
    socket.connectToServer(name);
    QVERIFY(socket.waitForConnected(5000));
    // The handshake goes in one write, ahead of the pieces under test.
    socket.write(frame(body));
    for (const QByteArray &piece : writes) {
        socket.write(piece);
        QVERIFY(socket.waitForBytesWritten(5000));
        // Let the primary read what is there, so the next piece comes as a read of its own.
        QTest::qWait(50);
    }
    // Sent last: once it is in, everything before it has been read.
    socket.write(frame("marker"));
    QVERIFY(socket.waitForBytesWritten(5000));
    // One signal per message plus one for the marker.
    QTRY_COMPARE_WITH_TIMEOUT(received.count(), messages.size() + 1, 5000);
    for (int i = 0; i < messages.size(); ++i)
        QCOMPARE(received.at(i).at(1).toByteArray(), messages.at(i));
    QCOMPARE(received.last().at(1).toByteArray(), QByteArray("marker"));
}

void TestSingleInstance::initialMessage_data()
{
    QTest::addColumn<quint8>("connectionType");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("announced");

    // Only type 1 is announced through instanceStarted; types 2 and 3 are accepted silently, and
    // type 0 is refused.
    QTest::addRow("new instance") << quint8(1) << NoFault << true << true;
    QTest::addRow("secondary without notification") << quint8(2) << NoFault << true << false;
    QTest::addRow("reconnect") << quint8(3) << NoFault << true << false;
    QTest::addRow("invalid connection type") << quint8(0) << NoFault << false << false;
    QTest::addRow("wrong server name") << quint8(1) << WrongName << false << false;
    QTest::addRow("wrong checksum") << quint8(1) << WrongChecksum << false << false;
    // Type 3 here, so that without the fault the handshake would be accepted.
    QTest::addRow("unsound stream") << quint8(3) << UnsoundStream << false << false;
    QTest::addRow("oversized header") << quint8(3) << OversizedHeader << false << false;
}

void TestSingleInstance::initialMessage()
{
    QFETCH(quint8, connectionType);
    QFETCH(Fault, fault);
    QFETCH(bool, accepted);
    QFETCH(bool, announced);

    SingleInstance primary(false, SingleInstance::User, 1000);
    QVERIFY(primary.isPrimary());
    QSignalSpy started(&primary, &SingleInstance::instanceStarted);
    QSignalSpy received(&primary, &SingleInstance::receivedMessage);

    const QString name = SingleInstance::blockServerName(SingleInstance::User);
    QByteArray body;
    QDataStream stream(&body, QIODevice::WriteOnly);
    stream.setVersion(QDataStream::Qt_5_6);
    // A well-formed name of another server: the stream stays sound, only its content is wrong.
    stream << (fault == WrongName ? QByteArray("someone else") : name.toUtf8());
    stream << connectionType << quint32(7);
    // Computed over the name, type and id as written, so only WrongChecksum makes it disagree.
    quint16 checksum = qChecksum(body.constData(), static_cast<uint>(body.size()));
    if (fault == WrongChecksum)
        checksum ^= 0x0101;
    stream << checksum;
    if (fault == UnsoundStream)
        body[3] = char(0x7f); // the name now claims more bytes than the message holds

    // frame() measures the body after any UnsoundStream change, so the outer length stays right
    // and only the inner name is wrong.
    QByteArray bytes = frame(body);
    if (fault == OversizedHeader)
        std::memcpy(bytes.data(), "\x00\x00\x01\x00\x00\x00\x00\x00", 8);
    const QByteArray payload = "/music/Some Folder";

    QLocalSocket socket;
    socket.connectToServer(name);
    QVERIFY(socket.waitForConnected(5000));
    // The payload rides in the same write as the handshake, so a refused handshake must also keep
    // the payload from being delivered.
    socket.write(bytes + frame(payload));
    QVERIFY(socket.waitForBytesWritten(5000));

    if (accepted) {
        QTRY_COMPARE_WITH_TIMEOUT(received.count(), 1, 5000);
        // The id 7 written in the handshake comes back with the message.
        QCOMPARE(received.at(0).at(0).value<quint32>(), 7u);
        QCOMPARE(received.at(0).at(1).toByteArray(), payload);
        QCOMPARE(started.count(), announced ? 1 : 0);
        // An accepted connection stays open for more messages.
        QCOMPARE(socket.state(), QLocalSocket::ConnectedState);
    } else {
        // The primary hangs up on a connection it refuses; only then is it certain that it has
        // read and judged everything that was sent.
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QLocalSocket::UnconnectedState, 5000);
        QCOMPARE(received.count(), 0);
        QCOMPARE(started.count(), 0);
    }
}

void TestSingleInstance::crashedPrimaryDoesNotBlockTheNextLaunch()
{
    QProcess *crashed = startHelper();
    // Waits until the helper reports that it is primary.
    QTRY_VERIFY_WITH_TIMEOUT(output(crashed).startsWith("primary "), 10000);
    // Killed without a chance to clean up, leaving socket file, block and lock behind.
    crashed->kill();
    QVERIFY(crashed->waitForFinished(5000));

    QProcess *next = startHelper();
    QTRY_VERIFY_WITH_TIMEOUT(output(next).contains('\n'), 10000);
    // The next launch becomes primary in spite of the leftovers.
    QCOMPARE(lines(next).first(), "primary " + QByteArray::number(next->processId()));

    QProcess *secondary = startHelper({QStringLiteral("/music")});
    QVERIFY(secondary->waitForFinished(10000));
    QCOMPARE(secondary->exitCode(), 0);
    // A secondary reaches the new primary under the name the dead one used.
    QTRY_COMPARE_WITH_TIMEOUT(lines(next).count("message 1 /music"), 1, 10000);
}

void TestSingleInstance::inconsistentBlockIsRecovered()
{
    QProcess *crashed = startHelper();
    QTRY_VERIFY_WITH_TIMEOUT(output(crashed).startsWith("primary "), 10000);

    // Holding the block keeps it alive after its primary is gone, as a hung secondary would.
    QSharedMemory block(SingleInstance::blockServerName(SingleInstance::User, helperPath()));
    QVERIFY2(block.attach(), qPrintable(block.errorString()));
    // The size the layout below depends on: the primary's pid at offset 8, the checksum at
    // ChecksumOffset.
    QCOMPARE(block.size(), 152);
    crashed->kill();
    QVERIFY(crashed->waitForFinished(5000));
    QVERIFY(block.lock());
    // Corrupts the stored checksum under the lock, so the block no longer matches its contents.
    static_cast<char *>(block.data())[ChecksumOffset] ^= 0x5a;
    QVERIFY(block.unlock());

    // Times the next launch, which must first wait out the inconsistent state.
    QElapsedTimer waited;
    waited.start();
    QProcess *next = startHelper();
    // A 30 s limit leaves room for the five-second wait the warning names.
    QTRY_VERIFY_WITH_TIMEOUT(output(next).contains('\n'), 30000);
    QCOMPARE(lines(next).first(), "primary " + QByteArray::number(next->processId()));
    // Shows the launch waited instead of taking over at once.
    QVERIFY2(waited.elapsed() >= 5000, QByteArray::number(waited.elapsed()));
    QVERIFY(next->readAllStandardError().contains(
        "SingleApplication: Shared memory block has been in an inconsistent state from more than "
        "5s. Assuming primary instance failure."));

    QVERIFY(block.lock());
    const char *data = static_cast<const char *>(block.constData());
    quint16 checksum = 0;
    std::memcpy(&checksum, data + ChecksumOffset, sizeof(checksum));
    // The checksum covers exactly the first ChecksumOffset bytes; the new primary must have
    // rewritten it to match.
    const quint16 expectedChecksum = qChecksum(data, ChecksumOffset);
    qint64 primaryPid = 0;
    // The pid is stored as a qint64 at offset 8 and must now be the new primary's.
    std::memcpy(&primaryPid, data + 8, sizeof(primaryPid));
    // Values are copied out under the lock and compared after unlocking, so a failing QCOMPARE
    // cannot return with the lock still held.
    QVERIFY(block.unlock());
    QCOMPARE(checksum, expectedChecksum);
    QCOMPARE(primaryPid, next->processId());

    QProcess *secondary = startHelper({QStringLiteral("/music")});
    QVERIFY(secondary->waitForFinished(10000));
    QCOMPARE(secondary->exitCode(), 0);
    // The recovered block and server take secondaries as usual.
    QTRY_COMPARE_WITH_TIMEOUT(lines(next).count("message 1 /music"), 1, 10000);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
