/*
 * Runs orb_proxy_http tunnels through a real tinyproxy and a scripted proxy, and checks what the
 * callbacks report. Each test fills a Tunnel, which the callbacks of the loop thread update and
 * the test thread polls, both under its mutex. A tunnel reports ready once it stands, then data,
 * and ends in failed or closed; either of these frees the record and sets done. A test that stops
 * while the tunnel is still open has to do that itself, once.
 */
#include "RefusingPort.h"
#include "TestSupport.h"
#include "ThreadBoxTest.h"
#include "orb_proxy_http.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <mutex>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using looptest::waitUntil;

// State shared by the test and the loop's callbacks, so the fields they change are used with the
// lock held. It must outlive the record, whose callbacks hold a plain pointer to it.
struct Tunnel {
    std::mutex lock;
    orb_box* box = nullptr;
    orb_proxy_http* record = nullptr;
    std::string send; // written into the tunnel once it stands
    std::string data;
    int ready = 0;
    int failed = 0;
    int closed = 0;
    bool done = false;

    // Ends the tunnel, with the lock already held by the caller. The record is gone afterwards, so
    // done has to be checked before calling this from a test; a second call would free it twice.
    void finish()
    {
        orb_proxy_http_free(record);
        done = true;
    }
};

void onReady(void* arg, int sock)
{
    auto t = static_cast<Tunnel*>(arg);
    std::lock_guard<std::mutex> g(t->lock);
    ++t->ready;
    // Sending from here puts the bytes into the tunnel only after the proxy has agreed, not behind
    // the CONNECT request.
    if (!t->send.empty())
        orb_box_TcpWrite(t->box, sock, t->send.data(), static_cast<int>(t->send.size()));
}

void onFailed(void* arg, int)
{
    auto t = static_cast<Tunnel*>(arg);
    std::lock_guard<std::mutex> g(t->lock);
    ++t->failed;
    t->finish();
}

void onData(void* arg, int, char* bytes, int length)
{
    auto t = static_cast<Tunnel*>(arg);
    std::lock_guard<std::mutex> g(t->lock);
    t->data.append(bytes, static_cast<size_t>(length));
}

void onClosed(void* arg, int)
{
    auto t = static_cast<Tunnel*>(arg);
    std::lock_guard<std::mutex> g(t->lock);
    ++t->closed;
    t->finish();
}

// Tells whether something listens on the port by making a connection and dropping it at once.
bool accepts(uint16_t port)
{
    int fd = looptest::tcpConnect(port);
    if (fd >= 0)
        close(fd);
    return fd >= 0;
}

// tinyproxy from its Debian package, on a loopback port of its own, optionally with Basic authorization.
class TinyProxy {
public:
    // Writes a configuration, starts the proxy and waits until it answers. A failure at any step
    // leaves started false for the test to report. basicAuth is the user and password with a space
    // between them, as the configuration line takes them.
    explicit TinyProxy(const char* basicAuth = nullptr)
    {
        port = looptest::freePort(SOCK_STREAM);
        QFile conf(dir.filePath("tinyproxy.conf"));
        if (!conf.open(QIODevice::WriteOnly))
            return;
        std::string text = "Port " + std::to_string(port) + "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 30\n"
                           "MaxClients 20\nLogLevel Error\n";
        if (basicAuth)
            text += std::string("BasicAuth ") + basicAuth + "\n";
        conf.write(text.c_str());
        // QFile buffers its writes, so the file is closed before the proxy is started to read it.
        conf.close();
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        // With -d tinyproxy stays in the foreground, so QProcess holds the real server process and
        // the destructor can stop it.
        process.start(QStringLiteral("tinyproxy"), {QStringLiteral("-d"), QStringLiteral("-c"), conf.fileName()});
        // waitForStarted tells only that the program was launched. Connecting until it works shows
        // that the port is open.
        started = process.waitForStarted(10000) && waitUntil([&] { return accepts(port); }, 10000);
    }
    ~TinyProxy()
    {
        process.kill();
        process.waitForFinished(3000);
    }
    // Declared before the process and so destroyed after it, which keeps the configuration file in
    // place while the proxy runs.
    QTemporaryDir dir;
    QProcess process;
    uint16_t port = 0;
    bool started = false;
};

class ProxyTunnelTest : public ThreadBoxTest {
protected:
    // Makes the record and starts the connection. A false result means that attach refused, and
    // the record then still belongs to the caller. A timeoutMs of 0 leaves the record's own
    // timeout as it is.
    bool open(Tunnel& t, uint16_t proxyPort, const char* user, const char* password, const char* target,
              uint16_t targetPort, int timeoutMs = 0)
    {
        t.box = box;
        t.record = orb_proxy_http_make();
        if (timeoutMs)
            orbx_proxy_http_SetTimeout(t.record, timeoutMs);
        // Holds the callbacks back until attach has returned. The mutex is not recursive, so this
        // relies on attach not running a callback on the calling thread.
        std::lock_guard<std::mutex> g(t.lock);
        return orb_proxy_http_attach(box, t.record, "127.0.0.1", proxyPort, user, password, target, targetPort,
                                     onReady, &t, onFailed, &t, onData, &t, onClosed, &t) == 1;
    }
    bool finished(Tunnel& t)
    {
        return waitUntil([&] {
            std::lock_guard<std::mutex> g(t.lock);
            return t.done;
        }, 10000);
    }
};

// The request goes out from onReady, and the exchange ends when the target closes, which reaches
// onClosed and sets done.
TEST_F(ProxyTunnelTest, TunnelThroughTinyproxyCarriesAnHttpExchange)
{
    vortest::Fixture target("http_peer.py");
    ASSERT_TRUE(target.started());
    TinyProxy proxy;
    ASSERT_TRUE(proxy.started) << "tinyproxy did not start";
    Tunnel t;
    t.send = "GET /static/small.txt HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_TRUE(open(t, proxy.port, nullptr, nullptr, "127.0.0.1", target.port()));
    ASSERT_TRUE(finished(t));
    std::lock_guard<std::mutex> g(t.lock);
    EXPECT_EQ(t.ready, 1);
    EXPECT_EQ(t.closed, 1) << "the target ends an HTTP/1.0 exchange by closing";
    // rfind from position 0 can match only at the start, so the data must begin with the target's
    // status line and hold nothing of the proxy's own answer.
    EXPECT_EQ(t.data.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << t.data;
    EXPECT_NE(t.data.find("\r\n\r\nhello static\n"), std::string::npos) << t.data;
}

TEST_F(ProxyTunnelTest, TinyproxyChecksBasicAuthorization)
{
    vortest::Fixture target("http_peer.py");
    ASSERT_TRUE(target.started());
    TinyProxy proxy("vorlan s3cret");
    ASSERT_TRUE(proxy.started) << "tinyproxy did not start";
    Tunnel right;
    ASSERT_TRUE(open(right, proxy.port, "vorlan", "s3cret", "127.0.0.1", target.port()));
    // Nothing is sent here, so the target has no request to answer and the tunnel may simply stay
    // open; ready is enough to stop waiting.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> g(right.lock);
        return right.ready == 1 || right.done;
    }));
    {
        std::lock_guard<std::mutex> g(right.lock);
        EXPECT_EQ(right.ready, 1);
        EXPECT_EQ(right.failed, 0);
        // If the tunnel has closed meanwhile, the callback has already freed the record.
        if (!right.done)
            right.finish();
    }
    Tunnel wrong;
    ASSERT_TRUE(open(wrong, proxy.port, "vorlan", "guess", "127.0.0.1", target.port()));
    ASSERT_TRUE(finished(wrong));
    std::lock_guard<std::mutex> g(wrong.lock);
    EXPECT_EQ(wrong.ready, 0);
    EXPECT_EQ(wrong.failed, 1) << "a 407 answer fails the tunnel";
}

TEST_F(ProxyTunnelTest, RequestTextAndBytesBehindTheAnswer)
{
    vortest::Fixture proxy("connect_proxy.py");
    ASSERT_TRUE(proxy.started());
    struct Case {
        const char* user;
        const char* password;
        const char* authorization; // null: no authorization line
    };
    // The user decides whether the authorization line is sent: an empty one leaves it out even if
    // a password is given.
    const Case cases[] = {
        {"user", "pass", "Proxy-Authorization: Basic dXNlcjpwYXNz\r\n"},
        {"", "ignored", nullptr},
        {nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        Tunnel t;
        ASSERT_TRUE(open(t, proxy.port(), c.user, c.password, "ok", 7));
        // The whole request is compared, including the order of the header lines and the empty
        // line that ends them.
        const std::string expected =
            std::string("CONNECT ok:7 HTTP/1.0\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; "
                        "Alexa Toolbar)\r\nProxy-Connection: Keep-Alive\r\nContent-Length: 0\r\nHost: ok:7\r\n"
                        "Pragma: no-cache\r\n") +
            (c.authorization ? c.authorization : "") + "\r\n";
        // The proxy sends the request back right behind its answer, in the same write.
        ASSERT_TRUE(waitUntil([&] {
            std::lock_guard<std::mutex> g(t.lock);
            return t.data.size() >= expected.size() || t.done;
        }));
        std::lock_guard<std::mutex> g(t.lock);
        EXPECT_EQ(t.ready, 1);
        // The answer itself is taken off, and the bytes that came with it are passed on as tunnel
        // data and not lost.
        EXPECT_EQ(t.data, expected);
        // The Tunnel is local to this round, so its record has to be freed before the round ends.
        if (!t.done)
            t.finish();
    }
}

TEST_F(ProxyTunnelTest, RefusingAnswersFailTheTunnel)
{
    vortest::Fixture proxy("connect_proxy.py");
    ASSERT_TRUE(proxy.started());
    // The mode goes in as the target host, which puts it in the CONNECT line where the proxy can
    // read it. The silent case gets a timeout of 300 ms, so that it fails well within the 10
    // seconds that finished waits.
    for (const char* mode : {"forbid", "auth", "nospace", "long", "garbage", "silent"}) {
        Tunnel t;
        bool silent = std::string(mode) == "silent";
        ASSERT_TRUE(open(t, proxy.port(), "u", "p", mode, 1, silent ? 300 : 0)) << mode;
        ASSERT_TRUE(finished(t)) << mode;
        std::lock_guard<std::mutex> g(t.lock);
        EXPECT_EQ(t.failed, 1) << mode;
        EXPECT_EQ(t.ready, 0) << mode;
        EXPECT_TRUE(t.data.empty()) << mode;
    }
    EXPECT_EQ(orb_box_GetNumSock(box), 0) << "every failed tunnel's socket is gone";
}

TEST_F(ProxyTunnelTest, RefusedConnectionFails)
{
    Tunnel t;
    // A refused connection can show up in attach or later in onFailed. In the first case no
    // callback frees the record, so the test does it.
    if (!open(t, vortest::RefusingPort(), nullptr, nullptr, "x", 1)) {
        orb_proxy_http_free(t.record);
        SUCCEED() << "refused at once";
        return;
    }
    ASSERT_TRUE(finished(t));
    std::lock_guard<std::mutex> g(t.lock);
    EXPECT_EQ(t.failed, 1);
}

} // namespace
