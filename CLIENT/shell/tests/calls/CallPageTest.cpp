/*
 * Tests the page of received and sent calls inside the main window, with calls put straight into
 * the message store or delivered as server messages. Loading the page reads the folder of the
 * shown view and leaves out calls that are malformed or whose other party is no contact; a call
 * that arrives is stored in any case and listed only if it fits the view. Tests act through the
 * page's buttons and its row menu, then compare rows and, where it matters, the store itself.
 * Calls must be stored before the page opens to be in its first listing.
 */
#include "CallController.h"
#include "CallTestSupport.h"
#include "ContactListController.h"
#include "MenuXP.h"
#include "SkinListCtrl.h"
#include "Vormmng.h"

#include <QHeaderView>

using namespace shelltest;

namespace {

class CallPageTest : public CallTest {
protected:
    // A right click on a row (or on the empty list, row -1), then a click on the menu entry; the command runs
    // from the event loop once the menu has closed.
    void ChooseFromRowMenu(CCallPage& page, int row, const QString& entry)
    {
        QTreeWidget& list = page.List();
        // The default point lies just above the bottom edge, which is below the last row as long
        // as the list is short.
        QPoint at(5, list.viewport()->height() - 3);
        if (row >= 0) {
            QTreeWidgetItem* item = list.topLevelItem(row);
            ASSERT_NE(item, nullptr);
            at = list.visualItemRect(item).center();
            // Selects the row first, as a real right click would, since the signal emitted below
            // carries only a position.
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
        } else {
            list.clearSelection();
        }
        emit list.customContextMenuRequested(at);
        CMenuXP* menu = OpenMenu(page);
        ASSERT_NE(menu, nullptr);
        // The texts are collected before the click, because choosing an entry closes the menu.
        // They stay available to the test afterwards.
        m_lastMenuTexts.clear();
        for (QAction* action : menu->actions())
            m_lastMenuTexts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        for (QAction* action : menu->actions()) {
            if (action->text() == entry) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                RunQueued();
                // Frees the menu that has just closed, which otherwise would wait for a deferred
                // delete.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return;
            }
        }
        FAIL() << "no entry " << entry.toStdString();
    }

    // Checks visibility because menus opened earlier may still be children of the page until they
    // are deleted. Returns null when none is showing.
    static CMenuXP* OpenMenu(CCallPage& page)
    {
        for (CMenuXP* menu : page.findChildren<CMenuXP*>(QStringLiteral("callPageMenu"))) {
            if (menu->isVisible())
                return menu;
        }
        return nullptr;
    }

    QStringList m_lastMenuTexts;

};

TEST_F(CallPageTest, TheMenuShowsThePageWithTheContactsCallsNewestOnTop)
{
    Store(kCallReceivedFolder, ReceivedCall(kAlice, "样品"));
    Store(kCallReceivedFolder, ReceivedCall(kStranger, "from a stranger"));
    Store(kCallReceivedFolder, "CAL -src '10003' -dst '10001' -timenow '20261214093005' -type 'txt' -content 'c'\n");
    Store(kCallReceivedFolder, ReceivedCall(kBob, "bad id", "NOT-HEX"));
    Store(kCallReceivedFolder, ReceivedCall(kBob, "second"));
    dlg().ContactLists().OnUserListMessage();

    CCallPage& page = OpenCallPage();
    EXPECT_TRUE(page.isVisible());
    EXPECT_FALSE(dlg().Tree()->isVisible());
    // Five calls were stored and two are listed: the stranger's, the one without a subject and the
    // one with the id "NOT-HEX" are left out. Bob's second call was stored last and so comes
    // first.
    ASSERT_EQ(page.List().topLevelItemCount(), 2);
    EXPECT_EQ(Cell(page.List(), 0, 0), QStringLiteral("bob"));
    EXPECT_EQ(Cell(page.List(), 1, 0), QStringLiteral("alice"));
    EXPECT_EQ(Cell(page.List(), 1, 1), QStringLiteral("样品"));
    EXPECT_EQ(Cell(page.List(), 1, 2), QStringLiteral("2026-12-14 09:30:05"));
    EXPECT_EQ(page.List().topLevelItem(0)->foreground(0).color(), QColor(0, 0, 255));
    EXPECT_EQ(page.List().headerItem()->text(0), QStringLiteral(" 发送人"));
    const QFontMetrics titles(page.List().header()->font());
    for (int column = 0; column < page.List().columnCount(); ++column)
        EXPECT_GE(page.List().columnWidth(column), titles.horizontalAdvance(page.List().headerItem()->text(column)))
            << "column " << column << "'s title is whole";
    // The page alone, a little wider than the main window's default.
    const QSize size = page.size();
    // The new size is for the picture only; the old one is put back before the test goes on.
    page.resize(380, 300);
    SaveShot(page, "call-page.png");
    page.resize(size);

    ChooseFromMainMenu(dlg(), QStringLiteral("好友列表"));
    // Both conditions are needed: the page has to give way to the contact tree, and the menu has
    // to be closed before the visibility checks.
    ASSERT_TRUE(WaitFor([&] { return !dlg().Calls().PageShown() && !QApplication::activePopupWidget(); }, 5000));
    EXPECT_FALSE(page.isVisible());
    EXPECT_TRUE(dlg().Tree()->isVisible());
}

TEST_F(CallPageTest, ArrivingCallsAreStoredAndListedWhileTheReceivedCallsShow)
{
    CCallPage& page = OpenCallPage();
    CallMemoRecord call;
    call.src = kStranger;
    SetRecordText(call.type, "html");
    SetRecordText(call.subject, "s");
    const std::string text = ReceivedCall(kStranger, "s");
    SetRecordText(call.message, text);
    // Delivers the call as the main window would get it, with the record's address in the last
    // parameter. The same record is refilled for the later messages, so the handler has to be done
    // with it when this returns.
    dlg().OnWindowMessage(WM_SERVER_MESSAGE, SRVMSG_CALL_MEMO, reinterpret_cast<LPARAM>(&call));
    ASSERT_EQ(page.List().topLevelItemCount(), 1);
    EXPECT_EQ(Cell(page.List(), 0, 0), QStringLiteral("20000")) << "a stranger shows with the uid";

    // Malformed ones are kept as they came and not listed.
    const std::string malformed = ReceivedCall(kAlice, "s", "0123456789ABCDEF012") + "";
    // A total of 31 makes this call unfit for the list, though it is still stored.
    const std::string badTotal = CallText({{"src", "10002"}, {"dst", "10001"}, {"timenow", "1"}, {"type", "txt"},
                                           {"subject", "s"}, {"content", "c"}, {"total", "31"}});
    SetRecordText(call.message, badTotal);
    call.src = kAlice;
    dlg().OnWindowMessage(WM_SERVER_MESSAGE, SRVMSG_CALL_MEMO, reinterpret_cast<LPARAM>(&call));
    EXPECT_EQ(page.List().topLevelItemCount(), 1);

    // While the sent calls show, an arriving call is stored but not listed.
    Click(page.Button(CCallPage::IDC_SENT));
    EXPECT_EQ(page.View(), kCallViewSent);
    SetRecordText(call.message, malformed);
    dlg().OnWindowMessage(WM_SERVER_MESSAGE, SRVMSG_CALL_MEMO, reinterpret_cast<LPARAM>(&call));
    EXPECT_EQ(page.List().topLevelItemCount(), 0);

    // Back to the received calls: the stranger's call is no longer listed, the stored ones are.
    Click(page.Button(CCallPage::IDC_RECEIVED));
    // Switching back loads the folder anew. The stranger's call was listed on arrival, but loading
    // leaves out senders who are no contacts, so only alice's row remains.
    ASSERT_EQ(page.List().topLevelItemCount(), 1);
    EXPECT_EQ(Cell(page.List(), 0, 0), QStringLiteral("alice"));
    std::uint32_t info[2] = {};
    ASSERT_TRUE(OpenMessageStore(kCallOwnUid));
    ASSERT_TRUE(VormmngFolderInfo(kCallOwnUid, kCallReceivedFolder, info));
    CloseMessageStore(kCallOwnUid);
    // The folder holds three calls though one is listed: the stranger's, the one with the bad
    // total and the one that came while the sent calls were showing.
    EXPECT_EQ(info[1], 3u);
}

TEST_F(CallPageTest, TheSentViewNamesTheLastRecipientAndTheButtonsSwitchOnlyOnce)
{
    Store(kCallSentFolder, SentCall({kAlice, kCarol, kBob}, "three"));
    Store(kCallSentFolder, SentCall({kAlice}, "one"));
    // Left out of the list although alice is among its recipients, because the last recipient
    // decides and here that is a stranger.
    Store(kCallSentFolder, SentCall({kAlice, kStranger}, "to a stranger last"));
    CCallPage& page = OpenCallPage();
    Click(page.Button(CCallPage::IDC_SENT));
    EXPECT_EQ(page.List().headerItem()->text(0), QStringLiteral(" 接收人"));
    ASSERT_EQ(page.List().topLevelItemCount(), 2);
    EXPECT_EQ(Cell(page.List(), 0, 0), QStringLiteral("alice"));
    // The recipients were alice, carol and bob: the row names the last of them and adds "等" for
    // the others. A call to one person shows the bare name.
    EXPECT_EQ(Cell(page.List(), 1, 0), QStringLiteral("bob 等"));

    // The button of the shown view does nothing; the menu's switch entry always switches.
    Click(page.Button(CCallPage::IDC_SENT));
    EXPECT_EQ(page.List().topLevelItemCount(), 2);
    ChooseFromRowMenu(page, -1, QStringLiteral("查看已收到的呼叫"));
    EXPECT_EQ(page.View(), kCallViewReceived);
    EXPECT_TRUE(page.Button(CCallPage::IDC_RECEIVED)->isChecked());
    EXPECT_FALSE(page.Button(CCallPage::IDC_SENT)->isChecked());
    // Without a row the menu offers only the entries that need none: switching the view and
    // deleting all records.
    EXPECT_EQ(m_lastMenuTexts, (QStringList{QStringLiteral("查看已收到的呼叫"), QStringLiteral("删除所有呼叫记录")}));
}

TEST_F(CallPageTest, RecordsAreDeletedOneByOneOrAllAfterTheQuestion)
{
    Store(kCallReceivedFolder, ReceivedCall(kAlice, "a"));
    Store(kCallReceivedFolder, ReceivedCall(kBob, "b"));
    Store(kCallReceivedFolder, ReceivedCall(kCarol, "c"));
    dlg().ContactLists().OnUserListMessage();
    CCallPage& page = OpenCallPage();
    ASSERT_EQ(page.List().topLevelItemCount(), 3);

    // The newest call is on top, so row 0 is carol's; once it is deleted, bob's moves up.
    ChooseFromRowMenu(page, 0, QStringLiteral("删除该记录"));
    EXPECT_EQ(m_lastMenuTexts, (QStringList{QStringLiteral("查看详细内容"), QStringLiteral("回复呼叫"),
                                            QStringLiteral("查看已发送的呼叫"), QStringLiteral("-"),
                                            QStringLiteral("删除该记录"), QStringLiteral("删除所有呼叫记录")}));
    ASSERT_EQ(page.List().topLevelItemCount(), 2);
    EXPECT_EQ(Cell(page.List(), 0, 0), QStringLiteral("bob"));

    // Answers are queued ahead, as the question appears while the menu command is running.
    // Cancelling must leave both rows in place.
    prompter.AnswerMessageBox(IDCANCEL);
    ChooseFromRowMenu(page, -1, QStringLiteral("删除所有呼叫记录"));
    // Guards the calls to back() below, which are undefined on an empty list.
    ASSERT_FALSE(prompter.Questions().empty());
    EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("您确实要删除所有呼叫记录吗？"));
    EXPECT_EQ(prompter.Questions().back().caption, QStringLiteral("警告"));
    EXPECT_EQ(page.List().topLevelItemCount(), 2);

    prompter.AnswerMessageBox(IDOK);
    ChooseFromRowMenu(page, -1, QStringLiteral("删除所有呼叫记录"));
    EXPECT_EQ(page.List().topLevelItemCount(), 0);
    // Reads the store again, since an empty list alone could also come from clearing the rows.
    page.LoadRecords();
    EXPECT_EQ(page.List().topLevelItemCount(), 0) << "the store is empty too";
}

} // namespace
