/*
 * A loopback HTTP/1.1 server on a port chosen by the system that records each request and answers
 * from scripts. Bytes arriving on a socket collect in that connection's buffer, and processBuffer
 * parses one complete request at a time, records it, emits requestReceived and picks an answer by
 * path: a queued one first, then a handler, then a per-path default, then the fallback. respond
 * writes the head and body with any scripted delays and drops. finishResponse then either closes
 * the connection or clears the responding flag and parses a request already buffered, so requests
 * on one connection are answered strictly in order.
 */
#include "support/testhttpserver.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

TestHttpServer::TestHttpServer(QObject *parent)
    : QObject(parent)
    , server(new QTcpServer(this))
{
    // Started first, so every arrivalMs counts from the server's construction.
    clock.start();
    connect(server, &QTcpServer::newConnection, this, &TestHttpServer::acceptConnections);
    // Port 0 lets the system pick a free port, which port() then reports; a failure here only
    // warns, and isListening tells tests.
    if (!server->listen(QHostAddress::LocalHost, 0))
        qWarning("TestHttpServer: cannot listen: %s", qPrintable(server->errorString()));
}

TestHttpServer::~TestHttpServer()
{
    close();
}

bool TestHttpServer::isListening() const
{
    return server->isListening();
}

quint16 TestHttpServer::port() const
{
    return server->serverPort();
}

QString TestHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

QUrl TestHttpServer::url(const QString &pathAndQuery) const
{
    return QUrl(baseUrl() + pathAndQuery);
}

void TestHttpServer::enqueue(const QString &path, const TestHttpResponse &response)
{
    // One queue per path; each request to that path consumes one response, in the order enqueued.
    queued[path].enqueue(response);
}

void TestHttpServer::setHandler(const QString &path, const Handler &handler)
{
    // Passing an empty handler removes the handler for that path.
    if (handler)
        handlers.insert(path, handler);
    else
        handlers.remove(path);
}

void TestHttpServer::setDefaultResponse(const QString &path, const TestHttpResponse &response)
{
    defaults.insert(path, response);
}

void TestHttpServer::setFallbackResponse(const TestHttpResponse &response)
{
    fallback = response;
}

int TestHttpServer::pendingResponses(const QString &path) const
{
    // A path never enqueued yields an empty queue, so 0.
    return queued.value(path).size();
}

QList<TestHttpRequest> TestHttpServer::requests(const QString &path) const
{
    QList<TestHttpRequest> result;
    // Matches the path without its query string, so requests to one path with different queries
    // are all returned, in arrival order.
    for (const TestHttpRequest &request : received) {
        if (request.path == path)
            result.append(request);
    }
    return result;
}

int TestHttpServer::requestCount(const QString &path) const
{
    return requests(path).size();
}

void TestHttpServer::close()
{
    server->close();
    // The map is cleared and the sockets disconnected from this object before aborting, so the
    // disconnected handler cannot touch the map; deleteLater defers deletion until the event loop
    // runs.
    const QList<QTcpSocket *> sockets = connections.keys();
    connections.clear();
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void TestHttpServer::acceptConnections()
{
    // Takes every pending connection, since one signal can stand for several.
    while (QTcpSocket *socket = server->nextPendingConnection()) {
        connections.insert(socket, Connection());
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            connections.remove(socket);
            socket->deleteLater();
        });
    }
}

void TestHttpServer::readFrom(QTcpSocket *socket)
{
    auto it = connections.find(socket);
    if (it == connections.end())
        return;
    const QByteArray bytes = socket->readAll();
    if (bytes.isEmpty())
        return;
    // Stamps the arrival only for the first bytes of a new request; bytes left over from an
    // earlier request were stamped in processBuffer.
    if (it->buffer.isEmpty() && it->firstByteMs < 0)
        it->firstByteMs = clock.elapsed();
    it->buffer += bytes;
    processBuffer(socket);
}

void TestHttpServer::processBuffer(QTcpSocket *socket)
{
    auto it = connections.find(socket);
    // While an answer is being written, later requests stay buffered until finishResponse parses
    // them.
    if (it == connections.end() || it->responding)
        return;

    const int headEnd = it->buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;

    TestHttpRequest request;
    // The head is split on LF and each line is trimmed, which removes the CR; missing parts of the
    // request line give empty values.
    const QList<QByteArray> lines = it->buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    const int queryStart = request.target.indexOf('?');
    request.path =
        QString::fromLatin1(queryStart < 0 ? request.target : request.target.left(queryStart));
    if (queryStart >= 0)
        request.query.setQuery(QString::fromLatin1(request.target.mid(queryStart + 1)));
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append(
                qMakePair(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
    }

    // Without a Content-Length header the body length is 0; e.g. a head ending at offset 100 with
    // Content-Length 5 waits for 109 bytes.
    const int bodyLength = request.header("Content-Length").toInt();
    const int bodyStart = headEnd + 4;
    if (it->buffer.size() < bodyStart + bodyLength)
        return;
    request.body = it->buffer.mid(bodyStart, bodyLength);
    request.arrivalMs = it->firstByteMs;
    it->buffer.remove(0, bodyStart + bodyLength);
    // Bytes left in the buffer start the next request, and its arrival is stamped now rather than
    // when those bytes came in.
    it->firstByteMs = it->buffer.isEmpty() ? -1 : clock.elapsed();
    it->responding = true;

    received.append(request);
    emit requestReceived(request);
    respond(socket, request, responseFor(request));
}

TestHttpResponse TestHttpServer::responseFor(const TestHttpRequest &request)
{
    // A queued response takes precedence over a handler, a handler over a default, and the
    // fallback answers any other path.
    auto queue = queued.find(request.path);
    if (queue != queued.end() && !queue->isEmpty())
        return queue->dequeue();
    const auto handler = handlers.constFind(request.path);
    if (handler != handlers.constEnd())
        return handler.value()(request);
    return defaults.value(request.path, fallback);
}

void TestHttpServer::respond(QTcpSocket *socket,
                             const TestHttpRequest &request,
                             const TestHttpResponse &response)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.statusCode) + ' ' +
                      (response.reasonPhrase.isEmpty() ? response.standardReasonPhrase()
                                                       : response.reasonPhrase) +
                      "\r\n";
    for (const auto &pair : response.headers)
        head += pair.first + ": " + pair.second + "\r\n";
    if (response.headerValue("Content-Length").isNull())
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    head += "\r\n";

    // A HEAD answer keeps the Content-Length of the full body but sends no body bytes.
    const QByteArray body = request.method == "HEAD" ? QByteArray() : response.body;
    QByteArray first = head;
    QByteArray second;
    if (response.midBodyDelay > 0 && !body.isEmpty()) {
        // E.g. a 9-byte body with no split sends 4 bytes, then 5 after the delay; a 1-byte body
        // gives split 1 and an empty second part, so no delay happens.
        const int split =
            response.midBodySplit >= 0 ? response.midBodySplit : qMax(1, body.size() / 2);
        first += body.left(split);
        second = body.mid(split);
    } else {
        first += body;
    }

    // The connection stays open unless the response or the request carries Connection: close.
    const bool keepAlive =
        response.headerValue("Connection").compare("close", Qt::CaseInsensitive) != 0 &&
        request.header("Connection").compare("close", Qt::CaseInsensitive) != 0;

    // Returns false once the connection was dropped as scripted.
    auto write = [socket, response](QByteArray bytes, int alreadyWritten) {
        // Counts head bytes too; e.g. dropAfter 10 with a 50-byte first part writes 10 bytes and
        // disconnects, and the second part counts on from first.size().
        if (response.dropAfter >= 0 && alreadyWritten + bytes.size() >= response.dropAfter) {
            socket->write(bytes.left(response.dropAfter - alreadyWritten));
            socket->flush();
            socket->disconnectFromHost();
            return false;
        }
        socket->write(bytes);
        socket->flush();
        return true;
    };

    // The socket may be deleted during a delay; the guard turns null then and the lambdas stop.
    const QPointer<QTcpSocket> guard(socket);
    auto sendAll = [this, guard, write, first, second, response, keepAlive] {
        if (!guard)
            return;
        if (!write(first, 0))
            return;
        if (second.isEmpty()) {
            finishResponse(guard, keepAlive);
            return;
        }
        QTimer::singleShot(
            response.midBodyDelay, guard, [this, guard, write, first, second, keepAlive] {
                if (guard && write(second, first.size()))
                    finishResponse(guard, keepAlive);
            });
    };

    // The socket is the timer's context, so the delayed send is cancelled if the socket is
    // destroyed first.
    if (response.firstByteDelay > 0)
        QTimer::singleShot(response.firstByteDelay, socket, sendAll);
    else
        sendAll();
}

void TestHttpServer::finishResponse(QTcpSocket *socket, bool keepAlive)
{
    if (!keepAlive) {
        // The disconnected handler set in acceptConnections removes the connection and deletes the
        // socket.
        socket->disconnectFromHost();
        return;
    }
    auto it = connections.find(socket);
    if (it == connections.end())
        return;
    it->responding = false;
    // Answers a request that arrived while this answer was being written.
    if (!it->buffer.isEmpty())
        processBuffer(socket);
}
