#pragma once

#include <QJSValue>
#include <QJsonDocument>
#include <QObject>
#include <QString>

// The channel through which one script call answers. The script receives it as
// its first argument and calls setData() or setError() on it, now or later. It is
// the only application object a script is given.
class JSResult : public QObject
{
    Q_OBJECT

public:
    explicit JSResult(QObject *parent = nullptr);

    Q_INVOKABLE QJSValue setData(QJSValue value);
    Q_INVOKABLE QJSValue setError(QJSValue value);

signals:
    void json(const QJsonDocument &doc);
    void string(const QString &data);
    void error(const QString &message);
};
