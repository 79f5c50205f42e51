#pragma once

#include <QAtomicInt>
#include <QObject>
#include <QString>
#include <QVector>

// One on/off preference of a run, stored in the settings under its key. The
// value is read from the settings once and kept in memory: a run asks for its
// options for every track, on several threads, and each read of the settings
// store costs a QSettings. Changes through setValue() and resetValue() reach
// memory and the settings together, so every thread sees them at its next
// read; a change made to the settings by another process is seen after
// reloadAll().
class Option : public QObject
{
    Q_OBJECT

public:
    Option(const QString &key, const QString &name, const QString &description, bool defaultValue);

    static const QVector<Option *> &all();
    // Null, with a warning, for a key that names no option.
    static Option *forKey(const QString &key);
    static void resetAll();
    // Forgets the values kept in memory, so the next reads go to the settings.
    static void reloadAll();

    const QString &getKey() const { return key; }
    const QString &getName() const { return name; }
    const QString &getDescription() const { return description; }
    bool getDefaultValue() const { return defaultValue; }

    // The run's value: the override set for this process when there is one,
    // else the saved setting.
    bool getValue() const;

    // A value for this process only, never written to the settings: a run from
    // the command line may turn a step on or off without changing what the
    // window shows next time. Set before the run starts.
    void setRunOverride(bool value);
    static void clearRunOverrides();

public slots:
    void setValue(bool value);
    void resetValue();

signals:
    void valueChanged(bool value);

private:
    static void maybeInit();

    QString key;
    QString name;
    QString description;
    bool defaultValue = false;
    // 0 for none, else 1 + the value; read by the worker's threads.
    QAtomicInt runOverride;
    // The saved setting as last read or written: 0 until read, else 1 + the
    // value.
    mutable QAtomicInt stored;
};
