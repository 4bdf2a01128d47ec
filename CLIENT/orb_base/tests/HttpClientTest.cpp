/*
 * Runs HTTP requests, mostly against a local server script, and checks what their callbacks
 * report. start() makes a request, applies options and attaches it to the box; the callbacks then
 * fill an Outcome, and the one that ends the request frees it and sets done. finished() polls for
 * that flag, after which the test reads the record under its lock. State 12 marks a slice with
 * more to come and 13 a complete response, while refusals, timeouts and exceeded limits arrive
 * through onFailed.
 */
#include "RefusingPort.h"
#include "TestSupport.h"
#include "ThreadBoxTest.h"
#include "orb_http_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

using looptest::waitUntil;

// What a request's callbacks reported; the request is freed by the callback that ends it, as the
// program does.
struct Outcome {
    // Guards the fields below, which the callbacks write while the test polls them. The record has
    // to outlive its request, because the callbacks hold a plain pointer to it.
    std::mutex lock;
    std::vector<int> states;
    std::vector<int> statuses;
    std::string body;
    std::string url;
    std::string location;
    size_t largestSlice = 0;
    int connected = 0;
    int failed = 0;
    int closed = 0;
    bool done = false;
    bool keepOpen = false; // keep the request after a complete response
    orb_http_request* request = nullptr;

    // Call it with the lock held and once per request. The request is freed before done is set, so
    // a test that sees done knows the request is gone.
    void finish()
    {
        orb_http_request_free(request);
        done = true;
    }
};

void onConnected(void* arg, orb_box*, int)
{
    auto o = static_cast<Outcome*>(arg);
    std::lock_guard<std::mutex> g(o->lock);
    ++o->connected;
}

void onFailed(void* arg, orb_box*, int)
{
    auto o = static_cast<Outcome*>(arg);
    std::lock_guard<std::mutex> g(o->lock);
    ++o->failed;
    o->finish();
}

void onClosed(void* arg, orb_box*, int)
{
    auto o = static_cast<Outcome*>(arg);
    std::lock_guard<std::mutex> g(o->lock);
    ++o->closed;
    o->finish();
}

void onResponse(void* arg, orb_box*, int, const char* url, orb_http_table* head, m2_jitter* body, int state)
{
    auto o = static_cast<Outcome*>(arg);
    std::lock_guard<std::mutex> g(o->lock);
    o->states.push_back(state);
    o->statuses.push_back(orb_http_table_GetStatusValue(head));
    // The bytes are copied out during the callback, because finish() below may free the request
    // they came with.
    const std::string slice = queueText(body);
    o->largestSlice = std::max(o->largestSlice, slice.size());
    o->body += slice;
    o->url = url;
    const char* location = orb_http_table_GetField(head, "location");
    if (location)
        o->location = location;
    // A slice in state 12 leaves the request running. Without keepOpen a complete response ends it
    // here, so onClosed does not finish it a second time.
    if (state == 13 && !o->keepOpen)
        o->finish();
}

class HttpClientTest : public ThreadBoxTest {
protected:
    // Starts a request for url (a proxy when proxyPort is set); false when attach refused it.
    bool start(Outcome& o, const std::string& url, uint16_t proxyPort = 0, int timeoutMs = 0,
               void (*setup)(orb_http_request*) = nullptr)
    {
        o.request = orb_http_request_make();
        if (timeoutMs)
            orbx_http_request_SetTimeout(o.request, timeoutMs);
        // Options go in before attach, which is where the request is put to work.
        if (setup)
            setup(o.request);
        // Held until attach returns, so a callback on another thread waits and cannot free the
        // request in the middle of the call. The mutex is not recursive, so attach must not run a
        // callback on this thread.
        std::lock_guard<std::mutex> g(o.lock);
        return orbx_http_request_attach(box, 0, o.request, url.c_str(), proxyPort ? "127.0.0.1" : nullptr, proxyPort,
                                        onConnected, &o, onFailed, &o, onResponse, &o, onClosed, &o) == 1;
    }
    bool finished(Outcome& o)
    {
        // The lock is taken anew for each poll, which lets the callbacks in between. The wait
        // gives up after 60000, and the test then fails.
        return waitUntil([&] {
            std::lock_guard<std::mutex> g(o.lock);
            return o.done;
        }, 60000);
    }
    std::string url(const char* path) const { return "http://127.0.0.1:" + std::to_string(peer.port()) + path; }

    vortest::Fixture peer{"http_peer.py"};
};

TEST_F(HttpClientTest, ContentLengthBodyAcrossManyReads)
{
    ASSERT_TRUE(peer.started());
    Outcome o;
    ASSERT_TRUE(start(o, url("/static/blob")));
    ASSERT_TRUE(finished(o));
    std::lock_guard<std::mutex> g(o.lock);
    EXPECT_EQ(o.connected, 1);
    EXPECT_EQ(o.failed, 0);
    ASSERT_FALSE(o.states.empty());
    EXPECT_EQ(o.states.back(), 13);
    EXPECT_EQ(o.statuses.back(), 200);
    ASSERT_EQ(o.body.size(), 100000u);
    // The pattern repeats every 251 bytes, which does not divide the usual buffer sizes. Byte 256
    // is 5 rather than 0, so a block that is lost, doubled or swapped shows up.
    for (size_t i = 0; i < o.body.size(); ++i)
        ASSERT_EQ(static_cast<unsigned char>(o.body[i]), i % 251) << "byte " << i;
    EXPECT_EQ(o.url, url("/static/blob"));
}

TEST_F(HttpClientTest, ReadUntilCloseEndsWithClosed)
{
    ASSERT_TRUE(peer.started());
    Outcome o;
    ASSERT_TRUE(start(o, url("/close")));
    ASSERT_TRUE(finished(o));
    std::lock_guard<std::mutex> g(o.lock);
    // No delivery reaches state 13 here: the closing connection marks the end of the body, and
    // onClosed frees the request.
    EXPECT_EQ(o.closed, 1);
    EXPECT_EQ(o.body, "slice 0;slice 1;slice 2;slice 3;slice 4;");
    for (int s : o.states)
        EXPECT_EQ(s, 12);
}

TEST_F(HttpClientTest, ChunkedReplyArrivesWhole)
{
    ASSERT_TRUE(peer.started());
    Outcome o;
    ASSERT_TRUE(start(o, url("/chunked")));
    ASSERT_TRUE(finished(o));
    std::lock_guard<std::mutex> g(o.lock);
    // The expected body is 26 letters, 300 digits, end and 28 more letters, with no chunk sizes or
    // line ends left between them.
    std::string digits;
    for (int i = 0; i < 30; ++i)
        digits += "0123456789";
    EXPECT_EQ(o.body, std::string(26, 'a') + digits + "end" + std::string(28, 'z'));
    ASSERT_FALSE(o.states.empty());
    EXPECT_EQ(o.states.back(), 13);
}

TEST_F(HttpClientTest, RedirectIsFollowedByANewRequest)
{
    ASSERT_TRUE(peer.started());
    Outcome first;
    ASSERT_TRUE(start(first, url("/redirect")));
    ASSERT_TRUE(finished(first));
    std::string location;
    {
        std::lock_guard<std::mutex> g(first.lock);
        ASSERT_EQ(first.states, (std::vector<int>{13}));
        EXPECT_EQ(first.statuses, (std::vector<int>{302}));
        EXPECT_EQ(first.body, "");
        // Copied out so that the inner scope can release the first record's lock before the second
        // request starts.
        location = first.location;
    }
    ASSERT_EQ(location, "/static/small.txt");
    Outcome second;
    // The location is a path without a host, so url() puts the peer's address in front of it
    // again.
    ASSERT_TRUE(start(second, url(location.c_str())));
    ASSERT_TRUE(finished(second));
    std::lock_guard<std::mutex> g(second.lock);
    EXPECT_EQ(second.body, "hello static\n");
}

TEST_F(HttpClientTest, DefaultHeadFormAndProxy)
{
    ASSERT_TRUE(peer.started());
    Outcome o;
    ASSERT_TRUE(start(o, url("/echo?q=1"), 0, 0, [](orb_http_request* r) {
        // The lambda captures nothing, as it has to convert to the plain function pointer that
        // start() takes.
        orb_http_request_SetMethod(r, "POST");
        orb_http_request_SetField(r, "accept-language", "en");
        orb_http_request_SetField(r, "X-Extra", "yes");
        orb_http_request_SetForm(r, "name", "a b&c");
        orb_http_request_SetForm(r, "n", "1");
    }));
    ASSERT_TRUE(finished(o));
    {
        std::lock_guard<std::mutex> g(o.lock);
        const std::string& b = o.body;
        EXPECT_EQ(b.rfind("POST /echo?q=1 HTTP/1.1\r\n", 0), 0u) << b;
        EXPECT_NE(b.find("Host: 127.0.0.1\n"), std::string::npos) << b;
        EXPECT_NE(b.find("accept-language: en\n"), std::string::npos) << "the caller's field replaces the default";
        EXPECT_EQ(b.find("zh-cn"), std::string::npos);
        EXPECT_NE(b.find("Connection: Keep-Alive\n"), std::string::npos);
        EXPECT_NE(b.find("X-Extra: yes\n"), std::string::npos);
        EXPECT_NE(b.find("Content-Type: application/x-www-form-urlencoded\n"), std::string::npos);
        // The encoded form is name=a+b%26c&n=1: 12 bytes for the first pair, one for the separator
        // and 3 for the second. The length counts encoded bytes, where & has become three.
        EXPECT_NE(b.find("Content-Length: 16\n"), std::string::npos);
        EXPECT_EQ(b.substr(b.size() - 16), "name=a+b%26c&n=1") << b;
    }
    // Through a proxy the connection goes to the proxy and the head names the URL's host.
    Outcome viaProxy;
    ASSERT_TRUE(start(viaProxy, "origin.invalid/echo", peer.port()));
    ASSERT_TRUE(finished(viaProxy));
    std::lock_guard<std::mutex> g(viaProxy.lock);
    EXPECT_EQ(viaProxy.body.rfind("GET /echo HTTP/1.1\r\n", 0), 0u) << viaProxy.body;
    EXPECT_NE(viaProxy.body.find("Host: origin.invalid\n"), std::string::npos);
    EXPECT_EQ(viaProxy.url, "http://origin.invalid/echo");
}

TEST_F(HttpClientTest, TwoResponsesInOneReadComeOneByOne)
{
    ASSERT_TRUE(peer.started());
    Outcome o;
    // Keeps onResponse from freeing the request at the first state 13, so that a second response
    // could still be delivered.
    o.keepOpen = true;
    ASSERT_TRUE(start(o, url("/two")));
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> g(o.lock);
        return !o.states.empty();
    }));
    // The first comes out at once; the second waits in the filter for the connection's next read.
    std::lock_guard<std::mutex> g(o.lock);
    // The second response may or may not have arrived by now, so the checks look at the first
    // state and the first five bytes and leave the rest open.
    EXPECT_EQ(o.states.front(), 13);
    EXPECT_EQ(o.statuses.front(), 200);
    EXPECT_EQ(o.body.substr(0, 5), "first");
    // If the connection has closed meanwhile, onClosed has already freed the request. The lock is
    // still held here, so the two cannot both do it.
    if (!o.done)
        o.finish();
}

TEST_F(HttpClientTest, HugeAnswersAreRefusedAtTheLimitWithLittleHeld)
{
    ASSERT_TRUE(peer.started());
    struct Case {
        const char* path;
        int32_t limit; // 0: the default
    };
    for (const Case& c : {Case{"/huge", 0}, Case{"/huge-close", 0}, Case{"/huge-chunked", 1024 * 1024}}) {
        SCOPED_TRACE(c.path);
        Outcome o;
        // Static because the lambda may not capture anything, and a static variable can be used
        // without a capture. It is set again for each row before start() runs the lambda.
        static int32_t s_limit;
        s_limit = c.limit;
        ASSERT_TRUE(start(o, url(c.path), 0, 0, [](orb_http_request* r) {
            if (s_limit)
                orbx_http_request_SetBodyLimit(r, s_limit);
        }));
        ASSERT_TRUE(finished(o));
        std::lock_guard<std::mutex> g(o.lock);
        EXPECT_EQ(o.failed, 1);
        // Slices delivered before the refusal stay in the body, but together they must not pass
        // the limit.
        EXPECT_LE(o.body.size(), static_cast<size_t>(c.limit ? c.limit : ORB_HTTP_BODY_LIMIT));
        EXPECT_LE(o.largestSlice, 1024u * 1024u) << "the body comes in slices as it arrives";
        for (int state : o.states)
            EXPECT_EQ(state, 12) << "nothing is complete";
    }
}

TEST_F(HttpClientTest, TheCallerSetsTheLimit)
{
    ASSERT_TRUE(peer.started());
    // The blob is 100000 bytes long, so these limits lie on both sides of the edge: 100000 lets it
    // through whole, and 99999 fails before a single body byte is delivered.
    for (int32_t limit : {99999, 100000}) {
        SCOPED_TRACE(limit);
        Outcome o;
        static int32_t s_limit;
        s_limit = limit;
        ASSERT_TRUE(start(o, url("/static/blob"), 0, 0,
                          [](orb_http_request* r) { EXPECT_EQ(orbx_http_request_SetBodyLimit(r, s_limit), 1); }));
        ASSERT_TRUE(finished(o));
        std::lock_guard<std::mutex> g(o.lock);
        EXPECT_EQ(o.failed, limit < 100000 ? 1 : 0) << "an announced length past the limit is refused at once";
        EXPECT_EQ(o.body.size(), limit < 100000 ? 0u : 100000u);
    }
    orb_http_request* r = orb_http_request_make();
    EXPECT_EQ(orbx_http_request_SetBodyLimit(r, 0), 0);
    orb_http_request_free(r);
}

TEST_F(HttpClientTest, RefusedUrlsFreeTheRequest)
{
    // One URL for each reason to refuse: two schemes other than http, a space in the host, and
    // port 99999, above the highest port 65535.
    for (const char* bad : {"ftp://127.0.0.1/x", "https://127.0.0.1/x", "http://bad host/", "http://h:99999/"}) {
        // Attach takes over the request even when it returns 0, so there is no free in this loop;
        // a second one would release it twice.
        orb_http_request* r = orb_http_request_make();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(orb_http_request_attach(box, 0, r, bad, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, nullptr),
                  0)
            << bad;
        EXPECT_EQ(orb_http_request_GetBox(r), nullptr) << "the request is gone";
    }
}

TEST_F(HttpClientTest, ConnectionRefusedCallsFailed)
{
    Outcome o;
    uint16_t closedPort = vortest::RefusingPort();
    // A refused connection may show up inside attach or later through onFailed, and both are
    // accepted. In the first case no callback will come, so waiting would run into the time limit.
    if (!start(o, "http://127.0.0.1:" + std::to_string(closedPort) + "/")) {
        SUCCEED() << "refused at once";
        return;
    }
    ASSERT_TRUE(finished(o));
    std::lock_guard<std::mutex> g(o.lock);
    EXPECT_EQ(o.failed, 1);
}

TEST_F(HttpClientTest, SilentServerTimesOut)
{
    ASSERT_TRUE(peer.started());
    Outcome o;
    ASSERT_TRUE(start(o, url("/silent"), 0, 200));
    ASSERT_TRUE(finished(o));
    std::lock_guard<std::mutex> g(o.lock);
    EXPECT_EQ(o.failed, 1);
    EXPECT_TRUE(o.states.empty());
    // The count can be read now because finish() freed the request before it set done.
    EXPECT_EQ(orb_box_GetNumSock(box), 0) << "the socket is removed";
}

} // namespace
