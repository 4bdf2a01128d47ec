// The chat window's neighbours in the signed-in program with the real group library, reached the user's way
// from a double click on the contact: the peer's card from the header line, the group panel that shows the
// peer's presence anew, the portrait asked only of a peer who can answer, and the advertisement page that the
// user's option turns on.

#include "AddChannel.h"
#include "ChatDlg.h"
#include "ChatWindowController.h"
#include "ClusterListPanel.h"
#include "ContactsArea.h"
#include "GroupLibraryBinding.h"
#include "LoginTestSupport.h"
#include "MainTimers.h"
#include "MainWindowTestSupport.h"
#include "NoticeController.h"
#include "OptionsSheetTestSupport.h"
#include "PanelTestSupport.h"
#include "SecondUser.h"
#include "SetSheet.h"
#include "SmsRecvDlg.h"
#include "TreeMenuTestSupport.h"
#include "UserCardDlg.h"
#include "WebLinkTable.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidgetItem>

using namespace shelltest;

namespace {

constexpr std::uint32_t kPeer = 10002;

const char kLists[] = R"({"contacts": [{"uid": 10002, "nick": "bob"}],
  "info": {"10001": {"nick": "alice"}, "10002": {"nick": "bob"}},
  "clusters": [{"majorid": 801, "minorid": 1, "title": "Loom", "owner": 10001, "members": [10001, 10002]}]})";

class ChatWindowNeighboursTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(m_server.started());
        // The main menu's button has the size of its pictures.
        ASSERT_TRUE(CopyProgramPictures(m_home.path()));
        ASSERT_TRUE(binding.Load());
        MakeWindow(&binding);
        LoginPorts(m_server.port(), DeadPort());
        TypeAndLogin(dlg(), "10001");
        // The tree is filled where the held server events get their release timer.
        ASSERT_TRUE(WaitFor(
            [&] {
                const UserRecord* peer = dlg().FindContact(kPeer);
                return g_bContactsLoaded == 1 && peer != nullptr && peer->treeItem != nullptr;
            },
            30000));
        timers.Advance(TIMER_RELEASE_HELD_DELAY_ALL_INFO);
        ASSERT_TRUE(binding.Exists());
        ASSERT_TRUE(WaitFor([&] { return Panel()->MemberItem(801, 1, kPeer) != nullptr; }, 30000));
    }

    void TearDown() override
    {
        m_dlg.reset();
        binding.Stop();
        MainWindowTest::TearDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    CClusterListPanel* Panel() { return dlg().ContactsArea().GroupListPanel(); }

    // The server says the peer's presence changed; true once the contact list keeps it. A details answer
    // asked for at the login carries the server's own presence of the peer and may come after the scripted
    // change, so the change is told again until it holds.
    bool PeerBecomes(const char* keyword, std::uint32_t presenceClass)
    {
        const auto holds = [&] { return dlg().FindContact(kPeer)->presenceClass == presenceClass; };
        for (int attempt = 0; attempt < 5; ++attempt) {
            m_log.Control(QByteArray("SEND CHG -uid '10002' -status '") + keyword + "' -uip '127.0.0.1'");
            if (WaitFor(holds, 5000) && !WaitFor([&] { return !holds(); }, 1000))
                return true;
        }
        return false;
    }

    // A double click on the peer in the contact tree.
    CChatDlg* OpenChat()
    {
        const HTREEITEM item = static_cast<HTREEITEM>(dlg().FindContact(kPeer)->treeItem);
        UserDoubleClick(dlg().Tree()->viewport(), TreeItemCentre(dlg(), item));
        return dlg().FindChatWindow(kPeer);
    }

    void CloseChat()
    {
        QPointer<CChatDlg> chat = dlg().FindChatWindow(kPeer);
        ASSERT_NE(chat, nullptr);
        chat->close();
        ASSERT_TRUE(WaitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return chat.isNull();
        }));
    }

    int PortraitRequests()
    {
        int count = 0;
        for (const std::string& message : m_log.Received()) {
            if (message.find("-cmd 'portrait' -subcmd 'GET'") != std::string::npos
                && message.find("-dst '10002'") != std::string::npos)
                ++count;
        }
        return count;
    }

    vortest::Fixture m_server{"main_server.py", {"--lists", WriteLists(m_home, kLists), "--lifetime", "90"}};
    ServerLog m_log{m_server};
    CGroupLibraryBinding binding{{std::string(VOR_BIN_DIR) + "/libVorgrp.so"}};
};

} // namespace

TEST_F(ChatWindowNeighboursTest, TheHeaderLineShowsThePeersCardAtTheCursor)
{
    CChatDlg* chat = OpenChat();
    ASSERT_NE(chat, nullptr);
    QWidget* header = chat->childAt(chat->HeaderRect().center());
    ASSERT_NE(header, nullptr);
    QTest::mouseClick(header, Qt::LeftButton, {}, header->rect().center());
    auto* card = qobject_cast<CUserCardDlg*>(chat->PeerCard());
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->ShownUid(), kPeer);
    EXPECT_EQ(card->EditMode(), CUserCardDlg::kOtherCard);
    EXPECT_EQ(card->UidEdit()->text(), QStringLiteral("10002"));
    EXPECT_EQ(card->NickEdit()->text(), QStringLiteral("bob"));
}

TEST_F(ChatWindowNeighboursTest, OpeningTheChatShowsThePeersPresenceInTheGroupPanel)
{
    ASSERT_TRUE(PeerBecomes("busy", kPresenceOccupied));
    QTreeWidgetItem* member = Panel()->MemberItem(801, 1, kPeer);
    ASSERT_NE(member, nullptr);
    const QString before = member->text(0);
    ASSERT_NE(OpenChat(), nullptr);
    member = Panel()->MemberItem(801, 1, kPeer);
    ASSERT_NE(member, nullptr);
    EXPECT_NE(member->text(0), before);
    EXPECT_EQ(member->text(0), QStringLiteral("bob(忙碌)"));
}

// The portraits reach the chat windows through this list: a received short message shares the main window's
// list of message windows and is no chat window.
TEST_F(ChatWindowNeighboursTest, TheOpenChatWindowsAreTheChatsAlone)
{
    EXPECT_TRUE(dlg().Chats().ChatWindows().empty());
    CChatDlg* chat = OpenChat();
    ASSERT_NE(chat, nullptr);
    QPointer<CSmsRecvDlg> sms = dlg().Notices().OpenSmsRecvWindow(nullptr);
    ASSERT_NE(sms, nullptr);
    EXPECT_EQ(dlg().Chats().ChatWindows(), std::vector<CChatDlg*>{chat});
    EXPECT_EQ(dlg().Chats().FindChatWindow(kPeer), chat);
    ASSERT_NO_FATAL_FAILURE(CloseChat());
    EXPECT_TRUE(dlg().Chats().ChatWindows().empty());
    sms->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sms.isNull());
}

TEST_F(ChatWindowNeighboursTest, ThePortraitIsAskedOnlyOfAPeerWhoCanAnswer)
{
    struct Case {
        const char* keyword;
        std::uint32_t presenceClass;
        int asked;
    };
    for (const Case& c : {Case{"logout", kPresenceLoggedOut, 0}, Case{"hide", kPresenceHidden, 0},
                          Case{"online", kPresenceAvailable, 1}}) {
        SCOPED_TRACE(c.keyword);
        ASSERT_TRUE(PeerBecomes(c.keyword, c.presenceClass));
        const int before = PortraitRequests();
        ASSERT_NE(OpenChat(), nullptr);
        timers.Advance(500);
        if (c.asked)
            ASSERT_TRUE(WaitFor([&] { return PortraitRequests() == before + 1; }));
        else
            EXPECT_FALSE(WaitFor([&] { return PortraitRequests() != before; }, 300));
        ASSERT_NO_FATAL_FAILURE(CloseChat());
    }
}

TEST_F(ChatWindowNeighboursTest, TheAdvertisementPageShowsInChatWindowsWhileTheOptionIsOn)
{
    m_log.Control("SEND TAG -type 'chatad' -tagname 'chat ad' -tagurl 'http://127.0.0.1:9/chatad'");
    ASSERT_TRUE(WaitFor([&] { return dlg().WebLinks().FindFirst("chatad") != nullptr; }));
    CChatDlg* chat = OpenChat();
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->AdPage(), nullptr) << "the option is off by default";
    ASSERT_NO_FATAL_FAILURE(CloseChat());

    RunOptionsSheet(dlg(), [](CSetSheet& sheet) {
        auto* box = sheet.findChild<QCheckBox*>(QStringLiteral("optionWebAds"));
        ASSERT_NE(box, nullptr);
        if (!box->isChecked())
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        QTest::mouseClick(sheet.findChild<QPushButton*>(QStringLiteral("sheetOk")), Qt::LeftButton);
    });
    chat = OpenChat();
    ASSERT_NE(chat, nullptr);
    CAddChannel* page = chat->AdPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(page->Url(), QStringLiteral("http://127.0.0.1:9/chatad"));
    timers.Advance(CChatDlg::kAdPageDelay);
    EXPECT_TRUE(page->IsLoaded());
    const QRect client = chat->contentsRect();
    EXPECT_EQ(page->geometry().right(), client.right() - 5);
    EXPECT_EQ(page->geometry().top(), client.top() + 2);
}
