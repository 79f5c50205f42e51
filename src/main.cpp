#include "app/commandline.h"
#include "app/runsession.h"
#include "base/constants.h"
#include "base/translations.h"
#include "cli/headlessrun.h"
#include "ui/extra.h"
#include "ui/iconutils.h"
#include "ui/mainwindow.h"
#include "ui/singleapplication.h"

#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>

int main(int argc, char **argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);

    // Asking for the usage needs no window: answered before the application
    // object exists, it works over a remote shell or a console without a display,
    // where a GUI application cannot even start.
    if (argc >= 2 && qstrcmp(argv[1], "--help") == 0) {
        CommandLine::printHelp();
        return 0;
    }

    // A run from a shell needs no display and takes no part in the window's
    // single-instance hand-off.
    if (HeadlessRun::isHeadless(argc, argv)) {
        QCoreApplication app(argc, argv);
        Translations::install(&app);
        RunSession::identifyApplication();
        // The journal of saves lies in the data folder, named after the
        // application: a save a crash interrupted is completed before
        // anything reads the files again.
        RunSession::recoverInterruptedSaves();
        return HeadlessRun::exec(app);
    }

    SingleApplication app(argc, argv, true, SingleInstance::User, 1000);

    const QStringList arguments = QCoreApplication::arguments();
    const QString argument = arguments.size() >= 2 ? arguments.at(1) : QString();
    if (app.isSecondary()) {
        app.sendMessage(CommandLine::absoluteArgument(argument, QDir::currentPath()).toUtf8(), 100);
        return 0;
    }

    RunSession::identifyApplication();
    // As above; the second instance left before, without touching a file.
    RunSession::recoverInterruptedSaves();

    QApplication::setWheelScrollLines(1);
    QCoreApplication::setAttribute(Qt::AA_DontShowIconsInMenus);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    // Ties the windows to the installed desktop entry (its name and icon).
    QGuiApplication::setDesktopFileName(QLatin1String(Constants::UNIX_NAME));
    QApplication::setWindowIcon(IconUtils::appIcon());

    Extra::appSetup(&app);

    // First, so that a user's language installed below goes before English.
    Translations::install(&app);
    QTranslator qtTranslator;
    if (qtTranslator.load(QStringLiteral("qt_") + QLocale::system().name(),
                          QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTranslator);

    QString localeDir = QCoreApplication::applicationDirPath() + QStringLiteral("/locale");
    if (!QDir(localeDir).exists())
        localeDir = QStringLiteral("/locale");
    QTranslator translator;
    // A missing translation is not an error: the texts stay in English.
    if (translator.load(QLocale::system(), QString(), QString(), localeDir))
        app.installTranslator(&translator);

    IconUtils::setSizes({16, 24});

    MainWindow window;
    window.show();

    QObject::connect(&app,
                     &SingleApplication::receivedMessage,
                     &window,
                     [&window](quint32, const QByteArray &message) {
                         window.messageReceived(QString::fromUtf8(message));
                     });

    return app.exec();
}
