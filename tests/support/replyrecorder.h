#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QUrl>

class HttpReply;

// Records what an HttpReply delivers. Connect it right after making the request,
// before returning to the event loop:
//
//     ReplyRecorder recorder(http.get(url));
//     QTRY_VERIFY(recorder.isFinished());
//     QCOMPARE(recorder.getBody(), expected);
//
// The reply that finished() carries is only valid during the emission, so its
// status, address, body and content type are copied then.
class ReplyRecorder : public QObject
{
    Q_OBJECT

public:
    explicit ReplyRecorder(HttpReply *reply, QObject *parent = nullptr);

    bool isFinished() const { return finishedCount > 0; }
    int getFinishedCount() const { return finishedCount; }
    // Every signal in the order received: "data", "error", "finished".
    const QStringList &getEvents() const { return events; }
    const QList<QByteArray> &getData() const { return dataChunks; }
    // The last data() payload.
    QByteArray getBody() const { return dataChunks.value(dataChunks.size() - 1); }
    const QStringList &getErrors() const { return errors; }

    int getFinishedStatus() const { return finishedStatus; }
    const QUrl &getFinishedUrl() const { return finishedUrl; }
    const QByteArray &getFinishedBody() const { return finishedBody; }
    const QByteArray &getFinishedContentType() const { return finishedContentType; }

signals:
    void finished();

private:
    int finishedCount = 0;
    QStringList events;
    QList<QByteArray> dataChunks;
    QStringList errors;
    int finishedStatus = 0;
    QUrl finishedUrl;
    QByteArray finishedBody;
    QByteArray finishedContentType;
};
