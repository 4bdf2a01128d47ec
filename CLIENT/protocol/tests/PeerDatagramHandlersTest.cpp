/*
 * Feeds datagram texts from peers to their handlers and checks the records that reach the owner
 * window. A handler parses the text, compares its destination with the login uid, fills a record
 * and sends it as WM_SERVER_MESSAGE, with the event code in wParam and a pointer to the record in
 * lParam. The owner window and the login uid are shared state, so the fixture sets both before a
 * test and clears them after it. The last tests check number parsing, cutting of long values and
 * record defaults without a window.
 */
#include "MessageFields.h"
#include "PeerDatagramHandlers.h"
#include "ServerEvents.h"
#include "ServerOwner.h"
#include "WindowTable.h"

#include <gtest/gtest.h>

#include <QObject>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Stands in for the owner window: keeps a copy of every record it is sent.
class EventRecorder : public IWindowReceiver {
public:
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg != WM_SERVER_MESSAGE)
            return 0;
        codes.push_back(static_cast<UINT>(wParam));
        // The code in wParam decides which record type lParam points to, so each cast must stay
        // paired with its code. Copying the record lets a test look at it after the handler has
        // returned.
        if (wParam == SRVMSG_PEER_VERSION)
            version = *reinterpret_cast<const PeerVersionRecord*>(lParam);
        if (wParam == SRVMSG_PEER_NOTICE)
            notice = *reinterpret_cast<const PeerNoticeRecord*>(lParam);
        if (wParam == SRVMSG_PEER_TEXT)
            text = std::make_unique<NoticeTextRecord>(*reinterpret_cast<const NoticeTextRecord*>(lParam));
        if (wParam == SRVMSG_FILE_REQUEST)
            file = *reinterpret_cast<const FileRequestRecord*>(lParam);
        return 0;
    }

    std::vector<UINT> codes;
    PeerVersionRecord version;
    PeerNoticeRecord notice;
    // Null until a text event arrives, so a test must check it before reading through it.
    std::unique_ptr<NoticeTextRecord> text;
    FileRequestRecord file;
};

class PeerHandlers : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetServerOwnerWindow(m_registration.hwnd());
        SetProtocolLoginUid(10002);
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the owner is cleared while its
        // window is still registered.
        SetServerOwnerWindow(0);
        SetProtocolLoginUid(0);
    }

    EventRecorder m_recorder;
    QObject m_owner;
    // Must stay the last member: it is built from the recorder and the owner object above, and is
    // destroyed before them.
    CWindowRegistration m_registration{m_recorder, m_owner};
};

} // namespace

TEST_F(PeerHandlers, PeerVersionWithAndWithoutVersion)
{
    // The address is passed as a plain number and must come out unchanged, next to the port.
    ASSERT_EQ(HandlePeerVersion("PTP -tid 'ptp_x' -src '10001' -dst '10002' -result 'go' -version 'B1.2'\n",
                                0x0100007F, 4000),
              1);
    EXPECT_EQ(m_recorder.version.src, 10001u);
    EXPECT_STREQ(m_recorder.version.result, "go");
    EXPECT_STREQ(m_recorder.version.version, "B1.2");
    EXPECT_EQ(m_recorder.version.peerAddress, 0x0100007Fu);
    EXPECT_EQ(m_recorder.version.peerPort, 4000);

    // Version and result are optional. A missing version becomes "A0.1013" and a missing result an
    // empty string, which also shows that nothing is left from the record before.
    ASSERT_EQ(HandlePeerVersion("PTP -tid 'ptp_x' -src '10001' -dst '10002'\n", 1, 2), 1);
    EXPECT_STREQ(m_recorder.version.version, "A0.1013");
    EXPECT_STREQ(m_recorder.version.result, "");
}

TEST_F(PeerHandlers, DatagramsForSomeoneElseOrIncompleteAreDropped)
{
    // In order: another user's uid as destination, no tid, no source, and text that is no message
    // at all.
    const char* dropped[] = {
        "PTP -tid 'ptp_x' -src '10001' -dst '10003'\n",
        "PTP -src '10001' -dst '10002'\n",
        "PTP -tid 'ptp_x' -dst '10002'\n",
        "not a message",
    };
    for (const char* payload : dropped)
        EXPECT_EQ(HandlePeerVersion(payload, 0, 0), 0) << payload;
    // Complete but for the content, which a text message must have.
    EXPECT_EQ(HandlePeerText("MSG -tid 't' -src '1' -dst '10002' -timenow '20260101' -type 'txt'\n"), 0);
    EXPECT_EQ(HandleFileRequest("FQR -tid 't' -src '1' -dst '10002'\n"), 0); // no result
    EXPECT_TRUE(m_recorder.codes.empty());
}

TEST_F(PeerHandlers, NoticeCarriesTheTid)
{
    ASSERT_EQ(HandlePeerNotice("vac00000012_00010001", 7, 8), 1);
    EXPECT_STREQ(m_recorder.notice.text, "vac00000012_00010001");
    EXPECT_EQ(m_recorder.notice.peerPort, 8);
}

TEST_F(PeerHandlers, PeerTextKeepsTheWholeMessage)
{
    const char* msg = "MSG -tid 't1' -src '10001' -dst '10002' -timenow '20260101120000' -type 'txt' -content 'hi'\n";
    ASSERT_EQ(HandlePeerText(msg), 1);
    ASSERT_TRUE(m_recorder.text);
    EXPECT_EQ(m_recorder.text->src, 10001u);
    EXPECT_STREQ(m_recorder.text->content, "hi");
    EXPECT_STREQ(m_recorder.text->message, msg);
}

TEST_F(PeerHandlers, FileRequestDefaultsAndFields)
{
    // Without its optional fields the request is still accepted; filesn then reads -1, which keeps
    // "not given" apart from file number 0.
    ASSERT_EQ(HandleFileRequest("FQR -tid 't' -src '10001' -dst '10002' -result 'go'\n"), 1);
    EXPECT_EQ(m_recorder.file.filesn, -1);
    EXPECT_EQ(m_recorder.file.chgmode, 0);

    ASSERT_EQ(HandleFileRequest("FQR -tid 't' -src '10001' -dst '10002' -result 'go' -filesn '7' -offset '100' "
                                "-filename 'a.txt' -fileext 'txt' -filesize '2048' -mode '2' -chgmode 'true' "
                                "-version 'v3'\n"),
              1);
    EXPECT_EQ(m_recorder.file.filesn, 7);
    EXPECT_EQ(m_recorder.file.offset, 100u);
    EXPECT_STREQ(m_recorder.file.filename, "a.txt");
    EXPECT_EQ(m_recorder.file.filesize, 2048u);
    EXPECT_EQ(m_recorder.file.mode, 2);
    EXPECT_EQ(m_recorder.file.chgmode, 1);
    EXPECT_STREQ(m_recorder.file.version, "v3");
    EXPECT_EQ(m_recorder.codes, (std::vector<UINT>{SRVMSG_FILE_REQUEST, SRVMSG_FILE_REQUEST}));
}

TEST_F(PeerHandlers, NoOwnerMeansTheEventIsDropped)
{
    SetServerOwnerWindow(0);
    // The result is 1 even though nobody receives the event: it tells that the notice was handled,
    // not that it was delivered.
    EXPECT_EQ(HandlePeerNotice("x", 0, 0), 1);
    EXPECT_TRUE(m_recorder.codes.empty());
}

TEST(MessageFields, AtoiRules)
{
    struct Case {
        const char* text;
        std::int32_t value;
    };
    // Leading blanks are skipped and parsing stops at the first character that is no digit, so "
    // 7x" gives 7 and "x7" gives 0. A value too large for 32 bits is held at INT32_MAX instead of
    // wrapping.
    for (const Case c : {Case{"42", 42}, Case{"  7x", 7}, Case{"x7", 0}, Case{"", 0}, Case{"-3", -3},
                         Case{"99999999999", INT32_MAX}}) {
        EXPECT_EQ(ParseAtoi(c.text), c.value) << c.text;
    }
    // Above INT32_MAX (2147483647), so it would not survive a signed parse.
    EXPECT_EQ(ParseAtoul("4000000000"), 4000000000u);
}

TEST(MessageFields, LongValuesAreCutToTheFieldWithoutSplittingACharacter)
{
    // Room for four bytes and the terminator. "ab" and the two-byte character fill it exactly and
    // z is cut; after "abc" just one byte is free, so the whole character is left out rather than
    // half of it.
    char field[5];
    ASSERT_TRUE(ReadTextField("MSG -a 'ab\xc4\xe3z'\n", "a", field));
    EXPECT_STREQ(field, "ab\xc4\xe3");
    ASSERT_TRUE(ReadTextField("MSG -a 'abc\xc4\xe3'\n", "a", field));
    EXPECT_STREQ(field, "abc");
}

TEST(ServerEvents, RecordDefaults)
{
    EXPECT_EQ(ProtocolAnswerRecord{}.mode, -1);
    EXPECT_EQ(FileRequestRecord{}.filesn, -1);
    EXPECT_EQ(MeetingListRecord{}.max, -1);
    EXPECT_EQ(PeerControlRecord{}.virport, 21);
    EXPECT_EQ(UserQueryRecord{}.serial, -1);
    EXPECT_EQ(WM_SERVER_MESSAGE, 0x425u);
    EXPECT_EQ(sizeof NoticeTextRecord{}.content, 10239u);
}
