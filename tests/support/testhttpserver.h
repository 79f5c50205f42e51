#pragma once

#include "support/testhttprequest.h"
#include "support/testhttpresponse.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QQueue>
#include <QUrl>

#include <functional>

class QTcpServer;
class QTcpSocket;

// A real HTTP/1.1 server on 127.0.0.1 (a free port), living in the test's thread, for
// exercising the network code over real sockets. Answers are scripted per path (the
// request target without its query); for each request the server takes, in order:
//   1. the next response queued for the path with enqueue(),
//   2. the path's handler (setHandler()),
//   3. the path's default response (setDefaultResponse()),
//   4. the fallback response, 404 unless changed.
// Every request is recorded and can be inspected with requests().
//
// Connections are kept alive between requests, request bodies are read by
// "Content-Length", and answers always carry a "Content-Length" unless the script
// sets one itself.
class TestHttpServer : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<TestHttpResponse(const TestHttpRequest &request)>;

    explicit TestHttpServer(QObject *parent = nullptr);
    ~TestHttpServer() override;

    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:<port>", no trailing slash.
    QString baseUrl() const;
    // The base address followed by a path and optional query ("/v2/lookup?x=1").
    QUrl url(const QString &pathAndQuery) const;

    void enqueue(const QString &path, const TestHttpResponse &response);
    // An empty handler removes the path's handler.
    void setHandler(const QString &path, const Handler &handler);
    void setDefaultResponse(const QString &path, const TestHttpResponse &response);
    void setFallbackResponse(const TestHttpResponse &response);
    int pendingResponses(const QString &path) const;

    QList<TestHttpRequest> requests() const { return received; }
    QList<TestHttpRequest> requests(const QString &path) const;
    int requestCount() const { return received.size(); }
    int requestCount(const QString &path) const;
    void clearRequests() { received.clear(); }

    // Milliseconds on the clock of TestHttpRequest::arrivalMs.
    qint64 elapsed() const { return clock.elapsed(); }

    // Stops listening and drops every open connection: the server is gone.
    void close();

signals:
    void requestReceived(const TestHttpRequest &request);

private slots:
    void acceptConnections();

private:
    struct Connection
    {
        QByteArray buffer;
        qint64 firstByteMs = -1;
        bool responding = false;
    };

    void readFrom(QTcpSocket *socket);
    void processBuffer(QTcpSocket *socket);
    TestHttpResponse responseFor(const TestHttpRequest &request);
    void
    respond(QTcpSocket *socket, const TestHttpRequest &request, const TestHttpResponse &response);
    void finishResponse(QTcpSocket *socket, bool keepAlive);

    QTcpServer *server = nullptr;
    QElapsedTimer clock;
    QHash<QTcpSocket *, Connection> connections;
    QHash<QString, QQueue<TestHttpResponse>> queued;
    QHash<QString, Handler> handlers;
    QHash<QString, TestHttpResponse> defaults;
    TestHttpResponse fallback = TestHttpResponse::withStatus(404, "No response scripted");
    QList<TestHttpRequest> received;
};
