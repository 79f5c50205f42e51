/*
 * Turns a script's answer into signals: setData() emits json for an object and string for any
 * value, each only when connected, then deletes this object; setError() logs and emits error.
 */
#include "services/script/jsresult.h"

#include <QDebug>
#include <QMetaMethod>
#include <QVariant>

JSResult::JSResult(QObject *parent)
    : QObject(parent)
{
}

QJSValue JSResult::setData(QJSValue value)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&JSResult::json)) && value.isObject()) {
        const QJsonDocument doc = QJsonDocument::fromVariant(value.toVariant());
        if (doc.isEmpty()) {
            emit error(QStringLiteral("Cannot parse JSON"));
            return QJSValue();
        }
        emit json(doc);
    }
    if (isSignalConnected(QMetaMethod::fromSignal(&JSResult::string)))
        emit string(value.isUndefined() || value.isNull() ? QString() : value.toString());
    deleteLater();
    return QJSValue();
}

QJSValue JSResult::setError(QJSValue value)
{
    const QString text = value.toString();
    qWarning() << "Error" << text;
    emit error(text);
    return QJSValue();
}
