/*
 * Keeps the process-wide list of on/off options, built on the first call to all() or forKey(), and
 * answers each option's value from memory. A value is resolved in order: a run override, then the
 * stored value, then a one-time read of QSettings with the option's default. setValue() and
 * resetValue() update the settings and memory together and then emit valueChanged().
 */
#include "base/option.h"

#include <QDebug>
#include <QHash>
#include <QMutex>
#include <QSettings>

namespace {

// The vector keeps creation order, which all() returns; the hash finds an option by key. The
// constructor fills both.
struct Registry
{
    QVector<Option *> options;
    QHash<QString, Option *> byKey;
};

Registry &registry()
{
    // Built on the first call, so the first Option to register never finds it unconstructed.
    static Registry r;
    return r;
}

} // namespace

Option::Option(const QString &key,
               const QString &name,
               const QString &description,
               bool defaultValue)
    : key(key)
    , name(name)
    , description(description)
    , defaultValue(defaultValue)
{
    registry().options.append(this);
    // For a repeated key the hash keeps only the later option, while the list holds both.
    registry().byKey.insert(key, this);
}

void Option::maybeInit()
{
    // The worker, the fixer and the interface may all ask first; the options
    // are created exactly once and only read afterwards.
    static const bool initialised = [] {
        // Parentless and never deleted: the registry keeps them for the process's life, in this
        // order.
        new Option(QStringLiteral("albumart"),
                   QObject::tr("Cover Art"),
                   QObject::tr("Add or fix album artwork"),
                   true);
        new Option(QStringLiteral("genre"),
                   QObject::tr("Genre"),
                   QObject::tr("Add or fix genre information"),
                   true);
        new Option(QStringLiteral("incompleteAlbums"),
                   QObject::tr("Don't fix incomplete albums"),
                   QObject::tr("Uncheck incomplete albums by default"),
                   true);
        new Option(QStringLiteral("missingFiles"),
                   QObject::tr("Remove Missing Files"),
                   QObject::tr("Detect non-existing files in Apple Music Library"),
                   true);
        new Option(QStringLiteral("updateITunes"),
                   QObject::tr("Update Apple Music Library"),
                   QObject::tr("Tell Apple Music to refresh its library"),
                   true);
        new Option(QStringLiteral("duplicates"),
                   QObject::tr("Duplicates"),
                   QObject::tr("Detect duplicate songs"),
                   false);
        new Option(QStringLiteral("lyrics"),
                   QObject::tr("Lyrics"),
                   QObject::tr("Add or fix song lyrics"),
                   false);
        new Option(QStringLiteral("clearComments"),
                   QObject::tr("Clear Comments"),
                   QObject::tr("Clear Comment tags"),
                   false);
        new Option(QStringLiteral("identifiers"),
                   QObject::tr("Identifiers"),
                   QObject::tr("Write MusicBrainz and AcoustID identifiers"),
                   true);
        return true;
    }();
    Q_UNUSED(initialised)
}

const QVector<Option *> &Option::all()
{
    maybeInit();
    return registry().options;
}

Option *Option::forKey(const QString &key)
{
    maybeInit();
    Option *option = registry().byKey.value(key);
    // Only a mistyped key gets here, and a null pointer alone would not say
    // which one.
    if (!option)
        qWarning() << "Unknown option" << key;
    return option;
}

void Option::resetAll()
{
    for (Option *option : all())
        option->resetValue();
}

bool Option::getValue() const
{
    const int override = runOverride.loadAcquire();
    // An override wins over any stored value: setRunOverride(false) stores 1, and 1 == 2 gives
    // false whatever the settings say.
    if (override != 0)
        return override == 2;
    int value = stored.loadAcquire();
    if (value == 0) {
        // Two threads reading first both read the same setting: no harm.
        value = QSettings().value(key, defaultValue).toBool() ? 2 : 1;
        stored.storeRelease(value);
    }
    return value == 2;
}

void Option::reloadAll()
{
    // Run overrides are left as they are.
    for (Option *option : all())
        option->stored.storeRelease(0);
}

void Option::setRunOverride(bool value)
{
    runOverride.storeRelease(value ? 2 : 1);
}

void Option::clearRunOverrides()
{
    for (Option *option : all())
        option->runOverride.storeRelease(0);
}

void Option::setValue(bool value)
{
    QSettings().setValue(key, value);
    // Memory follows the settings at once, so no thread rereads the store for this key.
    stored.storeRelease(value ? 2 : 1);
    emit valueChanged(value);
}

void Option::resetValue()
{
    // Removing the key rather than writing the default lets a later setting read fall back to
    // defaultValue.
    QSettings().remove(key);
    stored.storeRelease(defaultValue ? 2 : 1);
    emit valueChanged(defaultValue);
}
