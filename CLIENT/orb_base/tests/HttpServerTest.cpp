/*
 * Runs an orb_http_server on a loopback port and talks to it with curl, or with plain sockets
 * where the exact bytes or their split matter. The fixture attaches the server to a box with
 * onAccept; onAccept registers onRequest and onClose for the connection, and these record what
 * happened in App, then answer or delete the client. The test bodies block in curl or recv while
 * the server works, so the callbacks run beside them and App is shared under its lock. Effects
 * that can come after the client has its answer are polled with waitUntil.
 */
#include "ThreadBoxTest.h"
#include "orb_http_server.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <mutex>
#include <netinet/tcp.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

using looptest::waitUntil;

// A small application on the server: it registers every connection (unless told not to), keeps
// what it was asked and answers /hello and /form.
struct App {
    // Guards the fields below, which the callbacks write while a test body may be reading them.
    std::mutex lock;
    bool registerClients = true;
    int accepted = 0;
    int closes = 0;
    // Result of registering the same socket a second time; -2 means onAccept has not got that far,
    // so it can't be confused with the expected 0.
    int secondAccept = -2;
    std::vector<std::string> requests; // "METHOD target|body"
    std::vector<std::string> agents;
};

// Content-Length gives the exact body size, 5 for "hello", so the client knows where the answer
// ends and can use the connection again.
void reply(orb_http_server* server, int sock, const std::string& body)
{
    std::string text = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
                       "\r\n\r\n" + body;
    orb_box_TcpWrite(server->box, sock, text.data(), static_cast<int>(text.size()));
}

// Stores the request before replying, so a client that has read its answer can count on finding
// the request in App.
void onRequest(orb_http_server* server, void* arg, int sock, orb_http_table* head, m2_jitter* body)
{
    auto app = static_cast<App*>(arg);
    std::string method = orb_http_table_GetMethod(head);
    std::string target = orb_http_table_GetRequest(head);
    std::string content = queueText(body);
    {
        std::lock_guard<std::mutex> g(app->lock);
        app->requests.push_back(method + " " + target + "|" + content);
        // Requests written by hand carry no User-Agent and the lookup gives null, from which no
        // std::string may be built. An empty entry keeps agents in step with requests.
        const char* agent = orb_http_table_GetField(head, "user-agent");
        app->agents.push_back(agent ? agent : "");
    }
    if (target == "/form") {
        orb_http_table* form = orb_http_table_ParseFormStr(content.c_str());
        // A missing item reads as an empty string, so a GET of /form echoes "name=;n=".
        auto raw = [&](const char* name) {
            const char* v = orb_http_table_GetFormRaw(form, name);
            return std::string(v ? v : "");
        };
        std::string echo = "name=" + raw("name") + ";n=" + raw("n");
        // raw has already copied the values into strings, so the table can go before the reply is
        // written.
        orb_http_table_free(form);
        reply(server, sock, echo);
        return;
    }
    reply(server, sock, "hello");
}

// The lock covers the counter alone and is released before calling back into the server.
void onClose(orb_http_server* server, void* arg, int sock)
{
    auto app = static_cast<App*>(arg);
    {
        std::lock_guard<std::mutex> g(app->lock);
        ++app->closes;
    }
    orb_http_server_DeleteClient(server, sock);
}

// Holds the lock across both registrations, so a test that sees accepted rise also finds
// secondAccept set. With registerClients off, the socket stays open but the server does not count
// it as a client.
void onAccept(orb_http_server* server, void* arg, int sock, const char*, uint16_t)
{
    auto app = static_cast<App*>(arg);
    std::lock_guard<std::mutex> g(app->lock);
    ++app->accepted;
    if (!app->registerClients)
        return;
    orb_http_server_AcceptClient(server, sock, onRequest, app, onClose, app);
    // Offers the same socket again to record the refusal; CurlGetsAPage expects 0 here.
    app->secondAccept = orb_http_server_AcceptClient(server, sock, onRequest, app, onClose, app);
}

// Without delay, so that slices written one by one go out one by one.
int connectTo(uint16_t port)
{
    int fd = looptest::tcpConnect(port);
    int one = 1;
    if (fd >= 0)
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Reads until the peer closes or the text holds want count times.
std::string readUntil(int fd, const std::string& want, int count = 1)
{
    std::string got;
    char buf[4096];
    // The limit applies to each recv, so a server that neither answers nor closes can't hang the
    // test.
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // Searches the whole text again after each read, so a match split over two reads, "hel" and
    // then "lo", is still found.
    auto found = [&] {
        int n = 0;
        for (size_t at = got.find(want); at != std::string::npos; at = got.find(want, at + 1))
            ++n;
        return n >= count;
    };
    while (!found()) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        // Zero means the peer closed, a negative value an error or the timeout; both return what
        // has arrived so far.
        if (n <= 0)
            break;
        got.append(buf, static_cast<size_t>(n));
    }
    return got;
}

// The box comes from ThreadBoxTest, so the base SetUp has to run before the attach, and the server
// is freed before the base TearDown.
class HttpServerTest : public ThreadBoxTest {
protected:
    void SetUp() override
    {
        ThreadBoxTest::SetUp();
        server = orb_http_server_make();
        ASSERT_NE(server, nullptr);
        // Another process can take the free port before the attach binds it, so a failed attach is
        // tried again with a new port, up to 20 times.
        for (int tries = 0; tries < 20 && !listening; ++tries) {
            port = looptest::freePort(SOCK_STREAM);
            listening = orbx_http_server_attach(box, server, "127.0.0.1", port, onAccept, &app) == 1;
        }
        ASSERT_TRUE(listening);
    }
    void TearDown() override
    {
        orb_http_server_free(server);
        ThreadBoxTest::TearDown();
    }

    // Runs curl against the server; its standard output, and its exit code in *code.
    std::string curl(const QStringList& args, int* code = nullptr)
    {
        QProcess p;
        p.start(QStringLiteral("curl"), QStringList{"-s", "--max-time", "20"} + args);
        // Longer than curl's own limit of 20 seconds, so curl gives up first and its exit code can
        // still be read.
        p.waitForFinished(30000);
        if (code)
            *code = p.exitCode();
        return p.readAllStandardOutput().toStdString();
    }
    QString url(const char* path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path); }

    orb_http_server* server = nullptr;
    uint16_t port = 0;
    bool listening = false;
    App app;
};

// Needs no wait before looking at App: onRequest stores the request before it replies, and curl
// has ended by then.
TEST_F(HttpServerTest, CurlGetsAPage)
{
    int code = -1;
    EXPECT_EQ(curl({url("/hello")}, &code), "hello");
    EXPECT_EQ(code, 0);
    std::lock_guard<std::mutex> g(app.lock);
    ASSERT_EQ(app.requests.size(), 1u);
    EXPECT_EQ(app.requests[0], "GET /hello|") << "a GET has an empty body";
    // rfind from position 0 can match only at the start, so this checks the prefix and leaves
    // curl's version open.
    EXPECT_EQ(app.agents[0].rfind("curl/", 0), 0u);
    EXPECT_EQ(app.secondAccept, 0) << "a socket id is registered once";
}

// curl joins the two data options with an ampersand and sends them as a POST. The recorded body is
// still escaped; the echo shows it decoded, with + as a space, %26 as & and %2B as +.
TEST_F(HttpServerTest, CurlPostsAForm)
{
    std::string out = curl({"--data-urlencode", "name=a b&c+d", "--data", "n=1", url("/form")});
    EXPECT_EQ(out, "name=a b&c+d;n=1");
    std::lock_guard<std::mutex> g(app.lock);
    ASSERT_EQ(app.requests.size(), 1u);
    EXPECT_EQ(app.requests[0], "POST /form|name=a+b%26c%2Bd&n=1");
}

TEST_F(HttpServerTest, CurlKeepsTheConnectionAlive)
{
    // curl writes the number of new connections after each transfer: 1 for the first, then 0 twice
    // because the connection is reused.
    std::string out = curl({"-w", "[%{num_connects}]", url("/hello"), url("/form"), url("/hello")});
    EXPECT_EQ(out, "hello[1]name=;n=[0]hello[0]");
    // The connection ends when curl exits, and the server may notice that a little later.
    EXPECT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> g(app.lock);
        return app.closes == 1;
    }));
    std::lock_guard<std::mutex> g(app.lock);
    EXPECT_EQ(app.accepted, 1);
    EXPECT_EQ(app.requests.size(), 3u);
}

TEST_F(HttpServerTest, MalformedRequestsCloseTheClient)
{
    // Each case breaks the head in one way: a space in the method, a field without a value (curl's
    // notation for that is the trailing semicolon), and a space in a field name.
    const std::vector<QStringList> cases = {
        {"-X", "BAD METHOD", url("/x")},
        {"-H", "X-Empty;", url("/x")},
        {"-H", "Bad Name: v", url("/x")},
    };
    // closes adds up over the cases, so each round waits for one more than the last.
    int round = 0;
    for (const auto& args : cases) {
        int code = 0;
        EXPECT_EQ(curl(args, &code), "") << args.join(' ').toStdString();
        EXPECT_EQ(code, 52) << "curl sees an empty reply";
        ++round;
        EXPECT_TRUE(waitUntil([&] {
            std::lock_guard<std::mutex> g(app.lock);
            return app.closes == round;
        }));
    }
    std::lock_guard<std::mutex> g(app.lock);
    EXPECT_TRUE(app.requests.empty());
    EXPECT_EQ(orb_http_server_NumClients(server), 0);
}

TEST_F(HttpServerTest, BodyInThreeSlicesAndPipelinedRequests)
{
    int fd = connectTo(port);
    ASSERT_GT(fd, 0);
    // The head announces 9 bytes but brings only "abc". The request must be held back until "def"
    // and "ghi" have come, then delivered once with the whole body.
    const char* slices[] = {"POST /p HTTP/1.1\r\nContent-Length: 9\r\n\r\nabc", "def", "ghi"};
    for (const char* p : slices)
        ASSERT_GT(send(fd, p, std::strlen(p), 0), 0);
    EXPECT_NE(readUntil(fd, "hello").find("hello"), std::string::npos);
    // Both requests travel in one send. Neither has a Content-Length, so the second head starts
    // right after the first one's blank line, and both must be answered in order.
    std::string two = "GET /a HTTP/1.1\r\n\r\nGET /b HTTP/1.1\r\nHost: h\r\n\r\n";
    ASSERT_GT(send(fd, two.data(), two.size(), 0), 0);
    std::string answers = readUntil(fd, "hello", 2);
    close(fd);
    EXPECT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> g(app.lock);
        return app.closes == 1;
    }));
    std::lock_guard<std::mutex> g(app.lock);
    EXPECT_EQ(app.requests, (std::vector<std::string>{"POST /p|abcdefghi", "GET /a|", "GET /b|"}));
}

TEST_F(HttpServerTest, ResponseHeadFromAClientIsRefused)
{
    int fd = connectTo(port);
    ASSERT_GT(fd, 0);
    // A well-formed head that the table parser accepts, but it opens with a status line, and a
    // server takes requests only.
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
    send(fd, head.data(), head.size(), 0);
    // No answer contains this word, so reading goes on until the connection ends.
    EXPECT_EQ(readUntil(fd, "never"), "") << "the server closes";
    close(fd);
    std::lock_guard<std::mutex> g(app.lock);
    EXPECT_EQ(app.closes, 1);
    EXPECT_TRUE(app.requests.empty());
}

TEST_F(HttpServerTest, OnlyRegisteredClientsCount)
{
    {
        // The lock is dropped before connecting, because onAccept needs it to count the
        // connection.
        std::lock_guard<std::mutex> g(app.lock);
        app.registerClients = false;
    }
    int first = connectTo(port);
    // The flag may be switched back only once the first connection has been through onAccept;
    // otherwise that one could be registered too.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> g(app.lock);
        return app.accepted == 1;
    }));
    EXPECT_EQ(orb_http_server_NumClients(server), 0);
    {
        std::lock_guard<std::mutex> g(app.lock);
        app.registerClients = true;
    }
    int second = connectTo(port);
    ASSERT_TRUE(waitUntil([&] { return orb_http_server_NumClients(server) == 1; }));
    // Bytes from the connection nobody registered close it.
    send(first, "GET / HTTP/1.1\r\n\r\n", 18, 0);
    EXPECT_EQ(readUntil(first, "never"), "");
    close(first);
    close(second);
    EXPECT_TRUE(waitUntil([&] { return orb_http_server_NumClients(server) == 0; }));
}

// Each call has one bad argument: no box, port 0, no accept callback, no server. The fixture is
// not used, so server and box are made and freed by hand.
TEST(HttpServerAttachTest, RefusesBadArguments)
{
    orb_http_server* s = orb_http_server_make();
    orb_box* b = orb_box_new();
    EXPECT_EQ(orb_http_server_attach(nullptr, s, 8080, onAccept, nullptr), 0);
    EXPECT_EQ(orb_http_server_attach(b, s, 0, onAccept, nullptr), 0);
    EXPECT_EQ(orb_http_server_attach(b, s, 8080, nullptr, nullptr), 0);
    EXPECT_EQ(orb_http_server_attach(b, nullptr, 8080, onAccept, nullptr), 0);
    EXPECT_EQ(orb_http_server_NumClients(s), 0);
    orb_http_server_free(s);
    EXPECT_EQ(orb_http_server_NumClients(s), 0) << "a freed server is no longer registered";
    orb_box_free(b);
}

} // namespace
