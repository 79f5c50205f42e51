#pragma once

class Http;
class TestHttpServer;

// Shows that nothing more is on its way without waiting a fixed time: a request sent
// through the client after everything under test, and waited for. Whatever the code
// under test could still send or emit was set off before it, so it has come by the
// time the marker's answer is in:
//
//     QTRY_VERIFY(recorder.isFinished());
//     QVERIFY(MarkerRequest::sendThrough(http, server));
//     QCOMPARE(server.requestCount("/flaky"), 2);
class MarkerRequest
{
public:
    // The path the marker asks for, answered 200 by the server.
    static constexpr const char *path = "/marker";

    // True once the marker reached the server and its answer came back.
    static bool sendThrough(Http &client, TestHttpServer &server, int timeoutMs = 10000);

    MarkerRequest() = delete;
};
