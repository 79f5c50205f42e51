#include "base/translations.h"

#include <QCoreApplication>
#include <QTranslator>

// A resource in a static library is linked only when something refers to it.
static void initResource()
{
    Q_INIT_RESOURCE(translations);
}

bool Translations::install(QCoreApplication *application)
{
    initResource();
    auto *translator = new QTranslator(application);
    if (!translator->load(QStringLiteral(":/translations/sorvanel_en.qm"))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
