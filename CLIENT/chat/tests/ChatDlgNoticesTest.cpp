/*
 * Drives the links that a chat window writes into its history as part of a notice, here the accept
 * and refuse answers to a video request. A click, or a WM_CHAT_LINK message carrying the same kind
 * of action text, reaches the window, which acts on it and turns the link into plain text; Links()
 * on the history then shows which links are still live. Malformed action texts must change nothing
 * and leave one log line apiece. Links can also be taken away by code, or by code and sub-code,
 * without a click.
 */
#include "ChatDlgTestSupport.h"
#include "ChatLink.h"
#include "ChatTestFakes.h"

#include <QTest>

using namespace chattest;

namespace {

class ChatDlgNoticesTest : public ChatDlgTest {
protected:
    // A video-talk request of the peer, written the way the window writes it.
    void WriteRequest()
    {
        // The two tags differ only in the one-character argument: '0' accepts and '1' refuses.
        // Both carry the same code, so removing by that code takes both.
        char accept[64];
        char refuse[64];
        ASSERT_TRUE(BuildLinkTag(accept, sizeof accept, "FSHRVD", "000000", kPeerUid, '0', 0, ""));
        ASSERT_TRUE(BuildLinkTag(refuse, sizeof refuse, "FSHRVD", "000000", kPeerUid, '1', 0, ""));
        // The pieces must be written in this order, since together they form one sentence with two
        // links inside it. ShowNotice opens the notice, tip picture included, and the later calls
        // only add to its end.
        m_dlg->History().ShowNotice(Gbk("对方请求与您进行视频交谈，您是要").c_str());
        m_dlg->History().InsertLink(Gbk("接收").c_str(), accept, m_dlg->History().NoticeFormat());
        m_dlg->History().AppendNoticeText(Gbk("还是").c_str());
        m_dlg->History().InsertLink(Gbk("谢绝").c_str(), refuse, m_dlg->History().NoticeFormat());
        m_dlg->History().AppendNoticeText(Gbk("该请求。\r\n").c_str());
    }

    QPoint PointOfText(const QString& text)
    {
        // The search runs from the top of the document, so the first occurrence decides the point.
        // A miss is recorded as a failure but does not stop the caller.
        CChatRichEd* history = m_dlg->HistoryEdit();
        const QTextCursor found = history->document()->find(text);
        EXPECT_FALSE(found.isNull());
        return PointOfCharacter(*history, found.selectionStart());
    }

    PictureControlClass m_pictureClass;
};

} // namespace

TEST_F(ChatDlgNoticesTest, ClickingAcceptReachesTheWindowOnceAndBothAnswersTurnPlain)
{
    Open();
    WriteRequest();
    CChatRichEd* history = m_dlg->HistoryEdit();
    EXPECT_TRUE(History().startsWith(QChar::ObjectReplacementCharacter)) << "the tip picture leads the notice";
    ASSERT_EQ(history->Links().size(), 2u);

    const QPoint accept = PointOfText(QStringLiteral("接收"));
    QTest::mouseMove(history->viewport(), accept);
    QTest::mouseClick(history->viewport(), Qt::LeftButton, {}, accept);
    const std::vector<std::string> yes{"10002 share videos yes"};
    EXPECT_EQ(m_transport.shares, yes);
    EXPECT_TRUE(history->Links().empty());
    // The old point still hits the same word, because turning plain keeps the text in place. A
    // second answer here would add a second entry to shares.
    QTest::mouseClick(history->viewport(), Qt::LeftButton, {}, accept);
    const QPoint refuse = PointOfText(QStringLiteral("谢绝"));
    QTest::mouseMove(history->viewport(), refuse);
    QTest::mouseClick(history->viewport(), Qt::LeftButton, {}, refuse);
    EXPECT_EQ(m_transport.shares, yes) << "plain text does nothing";
    EXPECT_TRUE(History().contains(QStringLiteral("接收还是谢绝该请求。")));
}

TEST_F(ChatDlgNoticesTest, MalformedActionTextsAreIgnoredAndLogged)
{
    Open();
    WriteRequest();
    vortest::LogCapture log;
    const char* const bad[] = {
        "FSHRVD:000000:00000", // short
        "FSHRVD:000000:00000x0002:0:000", // non-numeric serial
        "ZZZZZZ:000000:0000010002:0:000", // unknown code
        "FSHRVD-000000-0000010002-0-000", // wrong separators
    };
    for (const char* tag : bad)
        SendMessage(m_dlg->GetSafeHwnd(), WM_CHAT_LINK, 0, reinterpret_cast<LPARAM>(tag));
    EXPECT_EQ(log.lines(QStringLiteral("chat link ignored")).size(), 4);
    EXPECT_EQ(m_dlg->HistoryEdit()->Links().size(), 2u) << "no link was touched";
    // A null text takes the same road as a malformed one: the fifth log line, and no access to the
    // text.
    SendMessage(m_dlg->GetSafeHwnd(), WM_CHAT_LINK, 0, 0);
    EXPECT_EQ(log.lines(QStringLiteral("chat link ignored")).size(), 5);
}

TEST_F(ChatDlgNoticesTest, RemovingLinksByRequestCodeAndSubCode)
{
    Open();
    WriteRequest();
    char own[64];
    ASSERT_TRUE(BuildLinkTag(own, sizeof own, "CRSHRV", "000000", kPeerUid, '0', 0, ""));
    m_dlg->History().InsertLink(Gbk("取消").c_str(), own, m_dlg->History().NoticeFormat());
    // A code of five characters instead of six is refused. The buffer is read again below, so the
    // refused call must leave the earlier tag in it.
    EXPECT_FALSE(BuildLinkTag(own, sizeof own, "CRSHR", "000000", kPeerUid, '0', 0, ""));

    // Both request links carry sub-code "000000", so "000001" matches nothing and all three links
    // stay. By code alone, the two FSHRVD links go and the CRSHRV one is left.
    m_dlg->History().RemoveLinksByCodeAndSub("FSHRVD", "000001");
    EXPECT_EQ(m_dlg->HistoryEdit()->Links().size(), 3u);
    m_dlg->History().RemoveLinksByCode("FSHRVD");
    EXPECT_EQ(m_dlg->HistoryEdit()->Links().size(), 1u);
    // Our own request's cancel link only turns plain.
    const std::string tag = std::string(own).substr(4);
    SendMessage(m_dlg->GetSafeHwnd(), WM_CHAT_LINK, 0, reinterpret_cast<LPARAM>(tag.c_str()));
    EXPECT_TRUE(m_dlg->HistoryEdit()->Links().empty());

    // A file link whose task is gone turns plain too.
    char file[64];
    ASSERT_TRUE(BuildLinkTag(file, sizeof file, "000042", "000000", kPeerUid, '1', 0, ""));
    m_dlg->History().InsertLink(Gbk("打开").c_str(), file, m_dlg->History().NoticeFormat());
    const std::string fileTag = std::string(file).substr(4);
    SendMessage(m_dlg->GetSafeHwnd(), WM_CHAT_LINK, 0, reinterpret_cast<LPARAM>(fileTag.c_str()));
    EXPECT_TRUE(m_dlg->HistoryEdit()->Links().empty());
}
