/*
 * Checks the parser that turns a stream of HTTP bytes into heads and bodies, without a network.
 * feed() pushes a stream in slices of a chosen size, takes at most one result after each accepted
 * slice and then empties what remains; tests repeat this with several slice sizes, because a read
 * can end at any byte. A result is a head with a body queue, both freed by the taker, in state 12
 * for part of a body and 13 for its end. Input returns 0 for a stream that is malformed or past
 * its limit, and feed() stops there.
 */
#include "ThreadBoxTest.h"
#include "orb_http_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Delivery {
    int state;
    int status;
    std::string body;
};

// The bytes of a queue that the filter handed over, which is freed.
std::string drain(m2_jitter* q)
{
    std::string out = queueText(q);
    m2_jitter_free(q);
    return out;
}

// Feeds the stream in slices of the given size, asking for one result after each slice as the
// client does; returns what came out and whether the filter refused the stream.
std::vector<Delivery> feed(const std::string& stream, size_t slice, bool* broken, bool request = false,
                           int32_t limit = ORB_HTTP_BODY_LIMIT)
{
    orb_http_filter* f = request ? orb_http_filter_request_make() : orb_http_filter_response_make();
    // Set before the first byte goes in, so the limit already holds when a head announces its
    // length.
    orbx_http_filter_SetLimit(f, limit);
    std::vector<Delivery> out;
    *broken = false;
    // Takes one result, if there is one, and returns false when there is none. The null head is
    // the sign for that, since state may be set even then.
    auto take = [&] {
        m2_jitter* body = nullptr;
        int state = 0;
        orb_http_table* head = request ? orb_http_filter_request_get(f, &body, &state)
                                       : orb_http_filter_response_get(f, &body, &state);
        if (!head)
            return false;
        // The status and the body are copied out before the head is freed, and drain() frees the
        // body queue.
        out.push_back({state, orb_http_table_GetStatusValue(head), drain(body)});
        orb_http_table_free(head);
        return true;
    };
    for (size_t at = 0; at < stream.size() && !*broken; at += slice) {
        // The last part may be shorter than the slice, as substr stops at the end of the stream.
        std::string part = stream.substr(at, slice);
        int ok = request ? orb_http_filter_request_input(f, part.data(), static_cast<int>(part.size()))
                         : orb_http_filter_response_input(f, part.data(), static_cast<int>(part.size()));
        *broken = ok == 0;
        if (!*broken)
            take();
    }
    // One slice can complete several responses while the loop above takes one per slice, so the
    // rest is collected here. After a refusal nothing more is taken, and results still waiting are
    // dropped.
    while (!*broken && take()) {
    }
    orb_http_filter_response_free(f);
    return out;
}

// The body of everything delivered, and the state of the last delivery.
std::string joined(const std::vector<Delivery>& d)
{
    std::string s;
    for (const auto& x : d)
        s += x.body;
    return s;
}

TEST(HttpFilterTest, BodiesComeOutWholeWhateverTheSlices)
{
    struct Case {
        const char* name;
        std::string stream;
        std::string body;
    };
    // Chunk sizes are hexadecimal in either letter case: A announces the ten bytes of a space,
    // eight digits and a newline, and B announces eleven letters. The text after the semicolon in
    // a;ext=1 is skipped. The 302 has no length, yet it is complete with its head instead of
    // waiting for the connection to close.
    const std::vector<Case> cases = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\nhello world", "hello world"},
        {"empty 302", "HTTP/1.1 302 Found\r\nLocation: http://h/x\r\n\r\n", ""},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nA\r\n 01234567\n\r\n"
                    "0\r\n\r\n",
         "hello 01234567\n"},
        {"chunked case", "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\na;ext=1\r\n0123456789\r\nB\r\n"
                         "abcdefghijk\r\n0\r\n\r\n",
         "0123456789abcdefghijk"},
    };
    for (const auto& c : cases) {
        // Going from one byte up to the whole stream puts a slice boundary at each position in
        // turn, including inside line ends and chunk sizes.
        for (size_t slice = 1; slice <= c.stream.size(); ++slice) {
            bool broken = false;
            auto d = feed(c.stream, slice, &broken);
            ASSERT_FALSE(broken) << c.name << " slice " << slice;
            ASSERT_FALSE(d.empty()) << c.name << " slice " << slice;
            EXPECT_EQ(joined(d), c.body) << c.name << " slice " << slice;
            EXPECT_EQ(d.back().state, ORB_HTTP_SLOT_DONE) << c.name << " slice " << slice;
            for (size_t i = 0; i + 1 < d.size(); ++i)
                EXPECT_EQ(d[i].state, ORB_HTTP_SLOT_BODY) << c.name;
        }
    }
}

TEST(HttpFilterTest, PipelinedResponsesComeOutInOrder)
{
    // Three responses follow each other without a gap: one ends by its length, one by its last
    // chunk, and the 204 with its head. A wrong end for one would spoil the start of the next.
    const std::string two = "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabcHTTP/1.1 404 Not Found\r\n"
                            "Transfer-Encoding: chunked\r\n\r\n2\r\nxy\r\n0\r\n\r\nHTTP/1.1 204 No Content\r\n"
                            "Server: s\r\n\r\n";
    for (size_t slice : {size_t{1}, size_t{5}, two.size()}) {
        bool broken = false;
        auto d = feed(two, slice, &broken);
        ASSERT_FALSE(broken);
        // Slices of one response (state 12) are followed by its last slice (state 13).
        std::vector<Delivery> done;
        // Small slices split a body over several deliveries, so parts are collected until state
        // 13. For abc sent byte by byte the pieces join up again before they are compared.
        std::string pending;
        for (const auto& x : d) {
            pending += x.body;
            if (x.state == ORB_HTTP_SLOT_DONE) {
                done.push_back({x.state, x.status, pending});
                pending.clear();
            }
        }
        ASSERT_EQ(done.size(), 3u) << slice;
        EXPECT_EQ(done[0].status, 200);
        EXPECT_EQ(done[0].body, "abc");
        EXPECT_EQ(done[1].status, 404);
        EXPECT_EQ(done[2].status, 204);
        EXPECT_EQ(done[2].body, "");
    }
}

TEST(HttpFilterTest, ReadUntilCloseComesInSlices)
{
    orb_http_filter* f = orb_http_filter_response_make();
    // With no length and Connection: close the body has no end inside the stream, so what has
    // arrived is handed out in state 12.
    std::string head = "HTTP/1.0 200 OK\r\nConnection: close\r\n\r\nfirst";
    ASSERT_EQ(orb_http_filter_response_input(f, head.data(), static_cast<int>(head.size())), 1);
    m2_jitter* body = nullptr;
    int state = 0;
    orb_http_table* t = orb_http_filter_response_get(f, &body, &state);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(state, ORB_HTTP_SLOT_BODY);
    EXPECT_EQ(drain(body), "first");
    orb_http_table_free(t);
    // The response is still open, so there is no head to return, but the state keeps saying that a
    // body is under way.
    EXPECT_EQ(orb_http_filter_response_get(f, &body, &state), nullptr) << "nothing new";
    EXPECT_EQ(state, ORB_HTTP_SLOT_BODY);
    ASSERT_EQ(orb_http_filter_response_input(f, "second", 6), 1);
    // The head is handed out again with the new slice, still with its status, and this copy has to
    // be freed separately from the first.
    t = orb_http_filter_response_get(f, &body, &state);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(drain(body), "second");
    EXPECT_EQ(orb_http_table_GetStatusValue(t), 200);
    orb_http_table_free(t);
    orb_http_filter_response_free(f);
}

TEST(HttpFilterTest, BrokenStreamsAreRefused)
{
    std::string longHead = "HTTP/1.1 200 OK\r\nX: " + std::string(6000, 'a') + "\r\n\r\n";
    // This size line has no line end, so the filter has to refuse it by its growing length instead
    // of waiting for the line to finish.
    std::string longChunkLine = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + std::string(1100, '1');
    // Numbers are checked as a whole: 12abc is refused rather than read as 12. The value
    // 99999999999 and the ten F digits do not fit in 32 bits, so they must not wrap round to a
    // small size.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n"},
        {"huge length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n"},
        {"length with text", "HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\n"},
        {"other coding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n"},
        {"overflowing chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFF\r\n"},
        {"no chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"},
        {"head past the limit", longHead},
        {"chunk line past the limit", longChunkLine},
        {"garbage", "\x16\x03\x01 hello there\r\n\r\n"},
    };
    for (const auto& [name, stream] : cases) {
        // The verdict must not depend on the slices, so the same stream is refused byte by byte
        // and in one piece.
        for (size_t slice : {size_t{1}, size_t{64}, stream.size()}) {
            bool broken = false;
            feed(stream, slice, &broken);
            EXPECT_TRUE(broken) << name << " slice " << slice;
        }
    }
}

TEST(HttpFilterTest, ALimitBoundsEveryKindOfBody)
{
    constexpr int32_t kLimit = 100;
    // The size is hexadecimal: 32 means 50 bytes. Two such chunks reach the limit of 100 exactly,
    // and the third goes past it.
    const std::string chunk = "32\r\n" + std::string(50, 'c') + "\r\n";
    struct Case {
        const char* name;
        std::string stream;
        bool broken;
        size_t delivered; // body bytes handed out before the end
    };
    const std::vector<Case> cases = {
        {"length at the limit", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + std::string(100, 'a'), false, 100},
        {"length past the limit", "HTTP/1.1 200 OK\r\nContent-Length: 101\r\n\r\n" + std::string(101, 'a'), true, 0},
        {"until close at the limit", "HTTP/1.0 200 OK\r\nConnection: close\r\n\r\n" + std::string(100, 'a'), false,
         100},
        {"until close past the limit", "HTTP/1.0 200 OK\r\nConnection: close\r\n\r\n" + std::string(300, 'a'),
         true, 100},
        {"chunks past the limit", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk + chunk + chunk,
         true, 100},
    };
    for (const auto& c : cases) {
        for (size_t slice : {size_t{1}, size_t{7}, c.stream.size()}) {
            bool broken = false;
            auto d = feed(c.stream, slice, &broken, false, kLimit);
            EXPECT_EQ(broken, c.broken) << c.name << " slice " << slice;
            // For a refused stream this is an upper bound. Byte by byte, up to 100 bytes come out
            // before the refusal, while a stream given in one piece is refused before feed() takes
            // anything. An announced length of 101 is refused at the head, so nothing comes out.
            EXPECT_LE(joined(d).size(), c.delivered) << c.name << " slice " << slice;
            if (!c.broken)
                EXPECT_EQ(joined(d).size(), c.delivered) << c.name << " slice " << slice;
        }
    }

    // Responses that pile up unread are bounded too.
    orb_http_filter* f = orb_http_filter_response_make();
    ASSERT_EQ(orbx_http_filter_SetLimit(f, 1000), 1);
    // A limit of 0 is refused, and the 1000 set just before stays in force for the loop below.
    EXPECT_EQ(orbx_http_filter_SetLimit(f, 0), 0);
    const std::string small = "HTTP/1.1 200 OK\r\nContent-Length: 90\r\n\r\n" + std::string(90, 'p');
    int taken = 0;
    // Nothing is taken out here, so finished responses pile up in the filter until input returns
    // 0. Each one is within the limit by itself; it is their sum that has to stop the loop well
    // before 1000 rounds.
    for (int i = 0; i < 1000 && orb_http_filter_response_input(f, small.data(), static_cast<int>(small.size())); ++i)
        ++taken;
    EXPECT_LT(taken, 1000);
    EXPECT_LE(static_cast<size_t>(taken) * 90, 1000u + ORB_HTTP_HEAD_LIMIT);
    orb_http_filter_response_free(f);
}

TEST(HttpFilterTest, RequestsNeedAMethodAndALength)
{
    const std::string two = "GET /a HTTP/1.1\r\nHost: h\r\n\r\nPOST /f HTTP/1.1\r\nContent-Length: 7\r\n\r\na=1&b=2";
    for (size_t slice : {size_t{1}, size_t{3}, two.size()}) {
        bool broken = false;
        auto d = feed(two, slice, &broken, true);
        ASSERT_FALSE(broken);
        // Two results even when fed byte by byte: unlike a response, a request body is held back
        // until it is complete and does not come out in parts.
        ASSERT_EQ(d.size(), 2u) << slice;
        EXPECT_EQ(d[0].state, ORB_HTTP_SLOT_DONE);
        EXPECT_EQ(d[0].body, "");
        EXPECT_EQ(d[1].body, "a=1&b=2") << "only whole requests come out";
    }
    bool broken = false;
    feed("HTTP/1.1 200 OK\r\n\r\n", 100, &broken, true);
    EXPECT_TRUE(broken) << "a response head is no request";
    // This length fits in 32 bits, so it is refused for its size and not because the number
    // overflows.
    feed("POST / HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n", 100, &broken, true);
    EXPECT_TRUE(broken) << "request bodies are bounded";
    // The request counts as complete at the end of its head, so one result with an empty body
    // comes out and the stream is not refused.
    auto d = feed("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 100, &broken, true);
    EXPECT_FALSE(broken);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0].body, "") << "requests take no chunked body";
}

} // namespace
