/*
 * Checks what a chat window shows and asks for by itself: received and own texts with name line,
 * time and style, the header with the peer's presence, the hint line, typing notices and the first
 * requests after opening. Notices are handed straight to the window, and anything driven by time
 * runs on m_clock, which moves only when a test advances it. What goes out is read from the lists
 * in m_transport and m_host. Loops that open several windows delete each one and empty the list
 * they check, so that no case sees the calls of another.
 */
#include "ChatDlgTestSupport.h"
#include "ChatOutbox.h"

#include "ChatPresence.h"
#include "ChatViewFrame.h"
#include "PictureStatic.h"
#include "SkinResources.h"

#include <QRegularExpression>
#include <QTest>

using namespace chattest;

namespace {

// Builds a notice from a time, written as fourteen digits, and GBK markup. The serial is the same
// for all of them, as no test here attaches pictures.
ChatTextNotice Notice(const char* timenow, const std::string& markup)
{
    ChatTextNotice notice{};
    FillChatTextNotice(notice, timenow, markup.c_str(), 7);
    return notice;
}

} // namespace

TEST_F(ChatDlgTest, AReceivedTextShowsThePeersNameLineAndTheTextInItsOwnStyle)
{
    CChatDlg& dlg = Open();
    const ChatTextNotice notice =
        Notice("20240506070809", Gbk("<font face=\"Arial\" size=\"280\" color=\"#0000ff\"><b><u>红色的字</u></b></font>"));
    dlg.OnPeerText(notice);

    // The fourteen digits become a readable time in the name line, and both the name line and the
    // text end with a line break.
    EXPECT_EQ(History(), QStringLiteral("乙方 2024-05-06 07:08:09\n红色的字\n"));
    const QTextCharFormat name = FormatOf(QStringLiteral("乙方"));
    EXPECT_EQ(name.foreground().color(), QColor(0, 0, 255));
    const QTextCharFormat text = FormatOf(QStringLiteral("红色的字"));
    // Red is the low byte in a Windows RGB value, so #0000ff means red here and not the blue it
    // would be on a web page. The name line above really is blue.
    EXPECT_EQ(text.foreground().color(), QColor(0xff, 0, 0)) << "the markup's colour is a Windows RGB value";
    EXPECT_TRUE(text.font().bold());
    EXPECT_TRUE(text.font().underline());
    EXPECT_FALSE(text.font().italic());
    // The size is given in twentieths of a point: 280 / 20 = 14.
    EXPECT_DOUBLE_EQ(text.font().pointSizeF(), 14.0);
    EXPECT_EQ(text.font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(dlg.HintText(), QStringLiteral("最后一条消息收于 2024-05-06 07:08:09"));
}

TEST_F(ChatDlgTest, MarkupWithoutASizeIsShownInTheOwnFontAndABlackSizedTextKeepsItsBlack)
{
    // Saved before the window opens: own font Arial, 260 / 20 = 13 points, in green, so that both
    // differ from the values in the second markup.
    ASSERT_TRUE(SaveFontSettings("Arial", 260, static_cast<long>(RGB(0, 128, 0)), 0, 0, 0));
    CChatDlg& dlg = Open();
    ChatTextNotice notice = Notice("20240506070809", "<i>no size</i>");
    dlg.OnPeerText(notice);
    notice = Notice("20240506070810", "<font size=\"180\">sized</font>");
    dlg.OnPeerText(notice);

    const QTextCharFormat unsized = FormatOf(QStringLiteral("no size"));
    // Without a size the text takes the own font, colour and size, but the italic of the markup
    // still applies.
    EXPECT_EQ(unsized.foreground().color(), QColor(0, 128, 0));
    EXPECT_DOUBLE_EQ(unsized.font().pointSizeF(), 13.0);
    EXPECT_EQ(unsized.font().family(), QStringLiteral("Arial"));
    EXPECT_TRUE(unsized.font().italic());
    const QTextCharFormat sized = FormatOf(QStringLiteral("sized"));
    // The markup names a size but no colour. That must give black and not the green of the own
    // font, so the size alone decides whose style is used.
    EXPECT_EQ(sized.foreground().color(), QColor(0, 0, 0));
    EXPECT_DOUBLE_EQ(sized.font().pointSizeF(), 9.0);
}

TEST_F(ChatDlgTest, OtherNoticeCodesShowNothingAndTextsNoLongerComeThroughTheMessage)
{
    CChatDlg& dlg = Open();
    const ChatTextNotice notice = Notice("20240506070809", "text");
    // 10 and 76 carried texts and file offers once; a stray one must not show a text twice.
    for (WPARAM code :
         {WPARAM(0), WPARAM(9), WPARAM(10), WPARAM(11), WPARAM(26), WPARAM(35), WPARAM(36), WPARAM(37), WPARAM(76)})
        EXPECT_EQ(dlg.OnChatNotify(code, reinterpret_cast<LPARAM>(&notice)), 0);
    EXPECT_EQ(History(), QString());
    EXPECT_EQ(dlg.HintText(), QStringLiteral("按回车(Enter)键发送"));
}

TEST_F(ChatDlgTest, OwnTextsShowTheSignNameAndTheSendTime)
{
    // The sign name is read from the global settings and stands in the own name line where a
    // received text has the peer's name.
    std::strcpy(g_Settings.szSignName, Gbk("甲").c_str());
    CChatDlg& dlg = Open();
    Type(QStringLiteral("hi"));
    dlg.OnSend();
    const QStringList lines = History().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2);
    // The time is the moment of sending, which the test cannot know, so only its shape is checked.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^甲 \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("hi"));
    EXPECT_EQ(FormatOf(QStringLiteral("甲")).foreground().color(), QColor(0, 128, 64));
}

TEST_F(ChatDlgTest, TheHeaderNamesThePeerWithPresenceAndSignature)
{
    CChatDlg& dlg = Open();
    EXPECT_EQ(dlg.HeaderText(), QStringLiteral("乙方(在线):忙着呢"));
    // The peer's record is changed in place and the window is then told to read it again. A hidden
    // peer gets the same word as one who has logged out, so the header does not give it away.
    SetRecordText(m_peer.status, "hide");
    dlg.OnPeerStatusChanged();
    EXPECT_EQ(dlg.HeaderText(), QStringLiteral("乙方(离线):忙着呢"));
}

TEST(ChatPresence, SuffixesAndIconsByKeywordAndGender)
{
    // Keywords are matched exactly: "Online" with a capital counts as offline, as does an empty
    // one.
    const std::pair<const char*, const char*> suffixes[] = {
        {"online", "(在线)"}, {"idle", "(空闲)"},   {"phone", "(电话中)"}, {"busy", "(忙碌)"},
        {"away", "(离开)"},   {"rest", "(休息中)"}, {"sleep", "(睡觉中)"}, {"hide", "(离线)"},
        {"logout", "(离线)"}, {"", "(离线)"},       {"Online", "(离线)"},
    };
    for (const auto& [keyword, suffix] : suffixes)
        EXPECT_EQ(PresenceSuffix(keyword), QString::fromUtf8(suffix)) << keyword;

    struct Icon {
        int gender;
        const char* keyword;
        int id;
    };
    // Keywords that show as offline share one icon per gender: for gender 0, "logout", "hide" and
    // an empty keyword all give 341.
    const Icon icons[] = {{0, "online", 298}, {0, "logout", 341}, {0, "hide", 341}, {0, "", 341},
                          {0, "busy", 325},   {1, "online", 327}, {2, "hide", 342}, {1, "away", 328}};
    for (const Icon& icon : icons) {
        EXPECT_EQ(PresenceIconId(icon.gender, icon.keyword, false), icon.id) << icon.keyword << icon.gender;
        // The number alone is not enough; a picture must exist under it as well.
        EXPECT_FALSE(PresenceIcon(icon.id).isNull());
    }
    // The last argument outranks both gender and keyword: even "hide" gives the broadcast icon.
    EXPECT_EQ(PresenceIconId(1, "hide", true), kPresenceIconBroadcast);
}

TEST_F(ChatDlgTest, TypingChecksSendEachStateOnce)
{
    CChatDlg& dlg = Open();
    // One step of the clock by a full period makes exactly one typing check due.
    const auto check = [this] { m_clock.Advance(CChatDlg::TIMER_TYPING_PERIOD); };
    check();
    EXPECT_EQ(m_transport.typing, std::vector<std::string>{"10002 stop"}) << "empty input first says stop";
    Type(QStringLiteral("a"));
    check();
    Type(QStringLiteral("b"));
    check();
    check();
    check();
    dlg.InputEdit()->ClearContent();
    check();
    check();
    // The empty input gives the first "stop". The text "a" gives "typing", and adding "b" keeps
    // that state, so nothing is sent. The next check finds the text unchanged and sends "stop",
    // the one after is silent. Clearing the input is a state of its own and gives the last "stop",
    // sent once as well.
    const std::vector<std::string> expected{"10002 stop", "10002 typing", "10002 stop", "10002 stop"};
    EXPECT_EQ(m_transport.typing, expected);
    EXPECT_EQ(dlg.Outbox().TypingState(), 1);
}

TEST_F(ChatDlgTest, TypingChecksStayQuietWhereTheyMustNot)
{
    struct Case {
        const char* name;
        std::uint32_t peerPresence;
        std::uint32_t ownPresence;
        std::uint32_t acceptsTyping;
    };
    // Each case breaks a single condition and keeps the other two, so none of them can hide behind
    // another.
    const Case cases[] = {
        {"peer offline", kPresenceLoggedOut, kPresenceAvailable, 1},
        {"own offline", kPresenceAvailable, kPresenceLoggedOut, 1},
        {"peer takes no notices", kPresenceAvailable, kPresenceAvailable, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_peer.presenceClass = c.peerPresence;
        m_host.ownPresence = c.ownPresence;
        m_peer.acceptsTypingNotice = c.acceptsTyping;
        Open();
        // Typed text followed by a check is what sends "typing" in the test above, so silence here
        // comes from the case and not from a lack of input.
        Type(QStringLiteral("a"));
        m_clock.Advance(CChatDlg::TIMER_TYPING_PERIOD);
        EXPECT_TRUE(m_transport.typing.empty());
        delete m_dlg.data();
        m_transport.typing.clear();
    }
}

TEST_F(ChatDlgTest, AFailedTypingNoticeIsTriedAgainAtTheNextCheck)
{
    CChatDlg& dlg = Open();
    m_transport.online = false;
    Type(QStringLiteral("a"));
    m_clock.Advance(CChatDlg::TIMER_TYPING_PERIOD);
    // The state stays at 0 when sending fails, so the next check does not take the notice as
    // delivered.
    EXPECT_EQ(dlg.Outbox().TypingState(), 0);
    m_transport.online = true;
    m_clock.Advance(CChatDlg::TIMER_TYPING_PERIOD);
    // The failed check had already remembered "a" as the text seen. At the second check nothing
    // has changed since, so the result is "stop" and not "typing".
    EXPECT_EQ(m_transport.typing, std::vector<std::string>{"10002 stop"}) << "the snapshot was taken already";
    EXPECT_EQ(dlg.Outbox().TypingState(), 3);
}

TEST_F(ChatDlgTest, ThePeersTypingStateShowsInTheHint)
{
    CChatDlg& dlg = Open();
    dlg.OnPeerTyping("typing");
    EXPECT_EQ(dlg.HintText(), QStringLiteral("乙方 正在输入消息……"));
    dlg.OnPeerTyping("stop");
    // When the typing ends, the hint falls back to what it would show otherwise: the key hint
    // before a first text, the time of the last text after one. Both "stop" and "close" end it.
    EXPECT_EQ(dlg.HintText(), QStringLiteral("按回车(Enter)键发送")) << "nothing received yet";
    const ChatTextNotice notice = Notice("20240506070809", "x");
    dlg.OnPeerText(notice);
    dlg.OnPeerTyping("typing");
    dlg.OnPeerTyping("close");
    EXPECT_EQ(dlg.HintText(), QStringLiteral("最后一条消息收于 2024-05-06 07:08:09"));
}

TEST_F(ChatDlgTest, ThePortraitIsAskedOnlyOfAPeerWhoCanAnswer)
{
    struct Case {
        std::uint32_t presence;
        bool asked;
    };
    // Available and occupied peers are asked; hidden and logged-out ones are not.
    for (const Case& c : {Case{kPresenceAvailable, true}, Case{kPresenceOccupied, true}, Case{kPresenceHidden, false},
                          Case{kPresenceLoggedOut, false}}) {
        SCOPED_TRACE(c.presence);
        m_peer.presenceClass = c.presence;
        m_host.portraitChecks.clear();
        Open();
        EXPECT_TRUE(m_host.portraitChecks.empty()) << "not while the window opens";
        m_clock.Advance(500);
        EXPECT_EQ(m_host.portraitChecks, c.asked ? std::vector<std::uint32_t>{kPeerUid} : std::vector<std::uint32_t>{});
        // Much longer than the first delay, so a timer that kept repeating would show as a second
        // entry.
        m_clock.Advance(5000);
        EXPECT_LE(m_host.portraitChecks.size(), 1u) << "once";
        delete m_dlg.data();
    }
}

TEST_F(ChatDlgTest, TheHintLineIsAPictureStripThatTheTimeOfAReceivedTextIsWrittenOver)
{
    // The pictures must be in the home folder before the window opens, or the strip would have
    // nothing to load.
    CopyProgramPictures(m_home, QStringLiteral("skins/chat"));
    CChatDlg& dlg = Open();
    CPictureStatic* strip = dlg.HintStrip();
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->Loaded());
    EXPECT_EQ(strip->height(), 20);
    EXPECT_GT(strip->geometry().top(), dlg.InputRect().bottom()) << "between the input box and the buttons";
    // Loads the strip's picture a second time, as the reference for the pixels below.
    const QImage picture(m_home.file(QString::fromLatin1(SkinResourcePath(808))));
    ASSERT_FALSE(picture.isNull());

    const ChatTextNotice notice = Notice("20240506070809", "x");
    dlg.OnPeerText(notice);
    EXPECT_EQ(strip->Text(), QStringLiteral("最后一条消息收于 2024-05-06 07:08:09"));
    // Both corners compared lie at the right edge, which the text does not reach. The conversion
    // gives the pixels one common format.
    const QImage shot = strip->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The picture is stretched over the whole strip; the text starts 3 pixels in from the top-left corner.
    const int right = shot.width() - 1;
    EXPECT_EQ(shot.pixel(right, 0), picture.pixel(picture.width() - 1, 0));
    EXPECT_EQ(shot.pixel(right, shot.height() - 1), picture.pixel(picture.width() - 1, picture.height() - 1));
    int ink = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width() / 2; ++x) {
            // Pixels darker than 100 count as writing, which relies on a lighter picture in the
            // left half. Each one must keep the margin of 3 pixels, and a minimum number shows
            // that something was written at all.
            if (qGray(shot.pixel(x, y)) >= 100)
                continue;
            ++ink;
            EXPECT_GE(x, 3);
            EXPECT_GE(y, 3);
        }
    }
    EXPECT_GT(ink, 20) << "the time is written in black";
}

TEST_F(ChatDlgTest, TheFirstRequestsAskForTheSignatureAndTheContact)
{
    Open();
    // The requests are not part of opening the window; they come from a timer within the first
    // half second.
    m_clock.Advance(500);
    EXPECT_EQ(m_transport.signatures, std::vector<std::string>{"10002 1"});
    EXPECT_EQ(m_host.looked, std::vector<std::uint32_t>{kPeerUid});
    // Ten times the first delay, so a request that came again would be counted.
    m_clock.Advance(5000);
    EXPECT_EQ(m_transport.signatures.size(), 1u) << "both run once";
}
