// A minimal program built on the single-instance guard, so tests can launch real first and second
// instances.
//
// Usage: sorvanel-instance-helper <application name> [message]
//
// As primary it prints "primary <pid>" once it is listening, then "message <instance id> <bytes>"
// for every message received. As secondary it prints "secondary <instance id> <primary pid>",
// sends the message and exits with 0 when it was delivered, 3 when not.

#include "base/constants.h"
#include "platform/singleinstance.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() < 2) {
        std::fprintf(stderr, "Usage: %s <application name> [message]\n", argv[0]);
        return 2;
    }
    // The names key the block, so they must match those of the test that reads it.
    QCoreApplication::setApplicationName(arguments.at(1));
    QCoreApplication::setOrganizationName(QString::fromLatin1(Constants::ORG_NAME));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(Constants::ORG_DOMAIN));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(Constants::VERSION));

    SingleInstance instance(true, SingleInstance::User, 1000);
    if (instance.isSecondary()) {
        std::printf("secondary %u %lld\n",
                    instance.instanceId(),
                    static_cast<long long>(instance.primaryPid()));
        std::fflush(stdout);
        const QByteArray message = arguments.size() > 2 ? arguments.at(2).toUtf8() : QByteArray();
        // More generous than the application's 100 ms: the test machine may be busy.
        return instance.sendMessage(message, 1000) ? 0 : 3;
    }

    QObject::connect(&instance,
                     &SingleInstance::receivedMessage,
                     [](quint32 instanceId, const QByteArray &message) {
                         std::printf("message %u ", instanceId);
                         std::fwrite(
                             message.constData(), 1, static_cast<size_t>(message.size()), stdout);
                         std::printf("\n");
                         std::fflush(stdout);
                     });
    std::printf("primary %lld\n", static_cast<long long>(QCoreApplication::applicationPid()));
    std::fflush(stdout);

    // Never outlive a test that died before it could kill us.
    QTimer::singleShot(120000, &app, &QCoreApplication::quit);
    return app.exec();
}
