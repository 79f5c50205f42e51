/*
 * Logs each reply signal in arrival order, keeping every data chunk and error, while each finished
 * overwrites the copied reply fields and then re-emits finished for waiting tests.
 */
#include "support/replyrecorder.h"

#include "http/httpreply.h"

ReplyRecorder::ReplyRecorder(HttpReply *reply, QObject *parent)
    : QObject(parent)
{
    connect(reply, &HttpReply::data, this, [this](const QByteArray &bytes) {
        events << QStringLiteral("data");
        dataChunks << bytes;
    });
    connect(reply, &HttpReply::error, this, [this](const QString &message) {
        events << QStringLiteral("error");
        errors << message;
    });
    connect(reply, &HttpReply::finished, this, [this](const HttpReply &finishedReply) {
        events << QStringLiteral("finished");
        ++finishedCount;
        finishedStatus = finishedReply.statusCode();
        finishedUrl = finishedReply.url();
        finishedBody = finishedReply.body();
        finishedContentType = finishedReply.header(QByteArrayLiteral("Content-Type"));
        // Emitted after the copies, so slots already see the final fields.
        emit finished();
    });
}
