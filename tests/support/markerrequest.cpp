/*
 * Sends one marker GET through the client and waits for it to finish with status 200 and for the
 * server to have counted exactly one new request for the marker path.
 */
#include "support/markerrequest.h"

#include "http/http.h"
#include "support/replyrecorder.h"
#include "support/testhttpserver.h"

#include <QtTest>

bool MarkerRequest::sendThrough(Http &client, TestHttpServer &server, int timeoutMs)
{
    const QString markerPath = QString::fromLatin1(path);
    // Counting before sending means earlier marker requests don't satisfy the check.
    const int before = server.requestCount(markerPath);
    server.setDefaultResponse(markerPath, TestHttpResponse::ok("marker"));
    ReplyRecorder recorder(client.get(server.url(markerPath)));
    return QTest::qWaitFor([&recorder] { return recorder.isFinished(); }, timeoutMs) &&
           recorder.getFinishedStatus() == 200 && server.requestCount(markerPath) == before + 1;
}
