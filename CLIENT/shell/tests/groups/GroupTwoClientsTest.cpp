// Two users on the scripted group server, each with the real group library: this test program is alice, who
// makes two groups in the library's window, invites bob into both from his menu in her tree and at last
// dissolves one; a second copy of it is bob, who takes both invitations, leaves the first group from his
// group list and sees the second one go. Bob ends with his own test result. Other members who only sign
// in, leave or remove someone are plain connections to the server (OtherMember).

#include "ClusterListPanel.h"
#include "ClusterManager.h"
#include "ClusterRecord.h"
#include "ComRuntime.h"
#include "ContactsArea.h"
#include "ContactTreeCtrl.h"
#include "GbkText.h"
#include "GroupLibraryBinding.h"
#include "IAnimatorFace.h"
#include "LoginTestSupport.h"
#include "MainTimers.h"
#include "MainWindowTestSupport.h"
#include "MenuXP.h"
#include "PanelTestSupport.h"
#include "PeerUdpChannel.h"
#include "RecentContactsPanel.h"
#include "SecondUser.h"
#include "TreeCtrlEx.h"
#include "TreeMenuController.h"
#include "UdpTestPeer.h"
#include "WaitingItem.h"
#include "groups/GroupLibraryWindow.h"
#include "WaitingQueue.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextEdit>

#include <algorithm>
#include <cstring>
#include <mutex>

using namespace shelltest;

namespace {

constexpr std::uint32_t kBob = 10002;
constexpr char kPortVariable[] = "VOR_GROUP_TWO_CLIENTS_PORT";

const char kLists[] = R"({"users": {
  "10001": {"contacts": [{"uid": 10002, "nick": "bob"}], "info": {"10001": {"nick": "alice"}}},
  "10002": {"contacts": [{"uid": 10001, "nick": "alice"}], "info": {"10002": {"nick": "bob"}}}
}})";

// Both users are members of the weavers' group from the start; alice owns it.
const char kWeaversLists[] = R"({"users": {
  "10001": {"contacts": [{"uid": 10002, "nick": "bob"}], "info": {"10001": {"nick": "alice"}}},
  "10002": {"contacts": [{"uid": 10001, "nick": "alice"}], "info": {"10002": {"nick": "bob"}}}
}, "clusters": [{"majorid": 800, "minorid": 1, "title": "Weavers", "owner": 10001, "members": [10001, 10002]}]})";

// Four members, of whom carol counts as signed in without a program: alice owns the group.
const char kFourMembersLists[] = R"({"users": {
  "10001": {"info": {"10001": {"nick": "alice"}}},
  "10002": {"info": {"10002": {"nick": "bob"}}}
}, "clusters": [{"majorid": 800, "minorid": 1, "title": "Weavers", "owner": 10001,
                 "members": [10001, 10002, 10003, 10004], "present": [10003]}]})";

// A member of the groups who is no program: a connection to the scripted server that signs in with the
// plain cipher and writes group requests of its own.
class OtherMember {
public:
    OtherMember(quint16 port, std::uint32_t uid) : m_uid(std::to_string(uid))
    {
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] { m_read += m_socket.readAll(); });
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        Write("PRO -tid 'p' -src '" + m_uid + "' -enc 'plain'\n");
        Write("LOG -tid 'log_1' -uid '" + m_uid + "' -passwd 'secret'\n");
    }

    bool SignedIn()
    {
        return vortest::WaitFor([&] { return m_read.contains("ACK -tid 'log_1'"); });
    }
    void Request(const std::string& cmd, const std::string& fields)
    {
        Write("CLT -tid 'CLT_" + std::to_string(++m_requests) + "' -cmd '" + cmd + "' -majorid '800' -minorid '1' "
              + fields + "\n");
    }
    void Leave() { m_socket.disconnectFromHost(); }

private:
    void Write(const std::string& line) { m_socket.write(QByteArray::fromStdString(line)); }

    QTcpSocket m_socket;
    QByteArray m_read;
    std::string m_uid;
    int m_requests = 0;
};

std::string BinFile(const char* name)
{
    return std::string(VOR_BIN_DIR) + "/" + name;
}

// The visible push button with the text in any top-level window, else null.
QPushButton* VisibleButton(const QString& text)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        for (QPushButton* button : window->findChildren<QPushButton*>()) {
            if (button->text() == text && button->isVisible() && button->isEnabled())
                return button;
        }
    }
    return nullptr;
}

QAction* ActionOf(const QMenu& menu, const QString& text)
{
    for (QAction* action : menu.actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

class GroupTwoClientsTest : public MainWindowTest {
protected:
    void TearDown() override
    {
        m_dlg.reset();
        binding.Stop();
        SetUdpChannelBinding(0, UDP_CHANNEL_FIRST_PORT);
        MainWindowTest::TearDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Signs in through the login panel with the group library loaded by name; the group list panel then
    // has the library object. With its own peer services the program asks the server for its configuration,
    // which names the group picture server.
    void SignIn(quint16 port, const char* uid, bool ownPeerServices = false)
    {
        ASSERT_TRUE(binding.Load());
        // The library shows pictures through the picture control the program registers at its start.
        ASSERT_TRUE(SUCCEEDED(ComRegisterServer(BinFile(kAnimatorFaceModuleName))));
        if (ownPeerServices) {
            SetUdpChannelBinding(peertest::Loopback(), 0);
            // The program's folder as shipped: the windows' pictures, the picture that stands for one on
            // its way among them.
            ASSERT_TRUE(CopyProgramPictures(m_home.path()));
        }
        MakeWindow(ownPeerServices ? nullptr : &peers, &binding);
        LoginPorts(port, DeadPort());
        TypeAndLogin(dlg(), uid);
        ASSERT_TRUE(WaitFor([&] { return g_bContactsLoaded == 1; }, 30000));
        timers.Advance(TIMER_RELEASE_HELD_DELAY_ALL_INFO);
        ASSERT_TRUE(binding.Exists());
        ASSERT_NE(Panel(), nullptr);
        ASSERT_EQ(Panel()->Manager(), binding.Manager());
        // The library's list request is answered before anything else is asked; the details of the members
        // of groups there from the start stay asked for until the requests' time runs out.
        ASSERT_TRUE(WaitFor([&] {
            std::lock_guard lock(binding.Manager()->m_lock);
            return binding.Manager()->m_pendingRequests.FindIf(
                       [](const ClusterPacket& request) { return std::strcmp(request.cmd, "info") != 0; })
                == nullptr;
        }));
    }

    CClusterListPanel* Panel() { return dlg().ContactsArea().GroupListPanel(); }

    static void Say(const char* line)
    {
        std::printf("%s\n", line);
        std::fflush(stdout);
    }

    // The group list panel's menu at the item (or at empty space for null): the entry is chosen.
    void ChooseInPanel(QTreeWidgetItem* item, const QString& entry)
    {
        CTreeCtrlEx& tree = *Panel()->Tree();
        const QPoint at = item ? tree.visualItemRect(item).center() : QPoint(0, tree.viewport()->height() - 5);
        Q_EMIT tree.customContextMenuRequested(at);
        auto* menu = Panel()->findChild<CMenuXP*>(QStringLiteral("clusterTreeMenu"));
        ASSERT_NE(menu, nullptr);
        QAction* action = ActionOf(*menu, entry);
        ASSERT_NE(action, nullptr) << entry.toStdString();
        action->trigger();
        menu->close();
        RunQueued();
    }

    // The create window reached from the panel's link, filled in and sent; returns when the server made it.
    void CreateGroup(const QString& title, ServerLog& serverLog, const char* created)
    {
        Panel()->show();
        auto* link = Panel()->findChild<QWidget*>(QStringLiteral("createClusterLink"));
        ASSERT_NE(link, nullptr);
        QTest::mouseClick(link, Qt::LeftButton);
        QWidget* dialog = shelltest::GroupLibraryWindow("CCreateClusterDlg");
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isVisible());
        const auto edits = dialog->findChildren<QLineEdit*>();
        ASSERT_FALSE(edits.isEmpty());
        edits.first()->setText(title);
        QPushButton* next = VisibleButton(QStringLiteral("下一步"));
        ASSERT_NE(next, nullptr);
        QTest::mouseClick(next, Qt::LeftButton);
        ASSERT_EQ(serverLog.WaitLine("GROUP create"), QByteArray("GROUP create ") + created);
        QPushButton* done = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (done = VisibleButton(QStringLiteral("完成"))) != nullptr; }));
        QTest::mouseClick(done, Qt::LeftButton);
        // The window goes once closed; the next click on the link makes a fresh one.
        ASSERT_TRUE(WaitFor([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return shelltest::GroupLibraryWindow("CCreateClusterDlg") == nullptr;
        }));
    }

    // Right click on bob in the tree, "邀请加入服装群", the group's entry; then the invite window's send.
    void InviteBob(const QString& groupTitle)
    {
        const UserRecord* bob = dlg().FindContact(kBob);
        ASSERT_NE(bob, nullptr);
        CContactTreeCtrl& tree = *dlg().Tree();
        const auto bobItem = static_cast<HTREEITEM>(bob->treeItem);
        ASSERT_NE(bobItem, nullptr);
        const QPoint at = tree.GetItemRect(bobItem, true).center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, tree.viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree.viewport(), &click);
        CMenuXP* menu = dlg().TreeMenus().ContactTreeMenu();
        ASSERT_NE(menu, nullptr);
        QAction* invite = ActionOf(*menu, QStringLiteral("邀请加入服装群"));
        ASSERT_NE(invite, nullptr);
        ASSERT_NE(invite->menu(), nullptr);
        QAction* entry = ActionOf(*invite->menu(), groupTitle);
        ASSERT_NE(entry, nullptr) << groupTitle.toStdString();
        EXPECT_FALSE(entry->isChecked()) << "bob is no member yet";
        entry->trigger();
        menu->close();
        RunQueued();
        QWidget* dialog = shelltest::GroupLibraryWindow("CClusterInviteDlg");
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isVisible());
        QPushButton* send = VisibleButton(QStringLiteral("发送"));
        ASSERT_NE(send, nullptr);
        QTest::mouseClick(send, Qt::LeftButton);
    }

    QWidget* ChatWindowOf(std::uint32_t majorid)
    {
        ClusterRecord* group = binding.Entries()->ClusterManager_FindCluster(binding.Manager(), majorid, 1);
        return group ? group->chatWindow.data() : nullptr;
    }

    // Types into the group window's input box and sends with the send key of the user's choice.
    void Write(QWidget& chat, const QString& text)
    {
        auto* input = chat.findChild<QTextEdit*>(QStringLiteral("inputBox"));
        ASSERT_NE(input, nullptr);
        QTest::keyClicks(input, text);
        const auto modifiers = binding.Manager()->m_sendKeyMode == 0 ? Qt::NoModifier : Qt::ControlModifier;
        QTest::keyClick(input, Qt::Key_Return, modifiers);
    }

    // The group's window, opened with a double click in the group list.
    QWidget* OpenChatWindow(std::uint32_t majorid)
    {
        QTreeWidgetItem* item = Panel()->GroupItem(majorid, 1);
        if (!item)
            return nullptr;
        item->setSelected(true);
        Q_EMIT Panel()->Tree()->itemDoubleClicked(item, 0);
        return ChatWindowOf(majorid);
    }

    // Pixels of the group window's history view that are clearly blue.
    static int BluePixels(QWidget& chat)
    {
        auto* view = chat.findChild<QTextEdit*>(QStringLiteral("historyView"));
        if (!view)
            return 0;
        const QImage shot = view->viewport()->grab().toImage();
        int count = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                count += c.blue() > 200 && c.red() < 70 && c.green() < 70;
            }
        }
        return count;
    }

    static QString HistoryShown(QWidget& chat)
    {
        auto* view = chat.findChild<QTextEdit*>(QStringLiteral("historyView"));
        return view ? view->toPlainText() : QString();
    }

    static QString BulletinShown(QWidget& chat)
    {
        auto* view = chat.findChild<QTextEdit*>(QStringLiteral("bulletinView"));
        return view ? view->toPlainText() : QString();
    }

    // Bob takes the invitation that comes next and waits until the group is in his list.
    void AcceptInvitation(std::uint32_t majorid)
    {
        QPushButton* accept = nullptr;
        ASSERT_TRUE(WaitFor([&] { return (accept = VisibleButton(QStringLiteral("接收"))) != nullptr; }, 30000));
        QTest::mouseClick(accept, Qt::LeftButton);
        ASSERT_TRUE(WaitFor([&] { return Panel()->GroupItem(majorid, 1) != nullptr; }, 30000));
    }

    CGroupLibraryBinding binding{{BinFile("libVorgrp.so")}};
};

} // namespace

TEST_F(GroupTwoClientsTest, AliceMakesGroupsInvitesBobFromHisMenuAndSeesHimComeAndGo)
{
    vortest::Fixture server("main_server.py", {"--lists", WriteLists(m_home, kLists), "--lifetime", "120"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    SecondUser bob(kPortVariable, server.port(), QStringLiteral("GroupTwoClientsTest.BobsSide"));
    ASSERT_TRUE(bob.WaitSaid("BOB READY")) << bob.Output();

    SignIn(server.port(), "10001");
    CreateGroup(QStringLiteral("Loom"), serverLog, "701 1");
    CreateGroup(QStringLiteral("Yarn"), serverLog, "702 1");
    ASSERT_TRUE(WaitFor([&] { return Panel()->GroupItem(701, 1) && Panel()->GroupItem(702, 1); }));

    InviteBob(QStringLiteral("Loom"));
    EXPECT_FALSE(serverLog.WaitLine("RECV 1 enciphered \"CLT").isEmpty());
    ASSERT_TRUE(WaitFor([&] { return Panel()->MemberItem(701, 1, kBob) != nullptr; }, 30000)) << bob.Output();
    ASSERT_TRUE(bob.WaitSaid("BOB JOINED 701")) << bob.Output();
    // Bob is shown with his presence.
    EXPECT_TRUE(Panel()->MemberItem(701, 1, kBob)->text(0).endsWith(QStringLiteral("(在线)")))
        << Panel()->MemberItem(701, 1, kBob)->text(0).toStdString();

    InviteBob(QStringLiteral("Yarn"));
    ASSERT_TRUE(WaitFor([&] { return Panel()->MemberItem(702, 1, kBob) != nullptr; }, 30000)) << bob.Output();

    // Alice writes to the second group from its chat window, opened from her group list.
    Panel()->GroupItem(702, 1)->setSelected(true);
    Q_EMIT Panel()->Tree()->itemDoubleClicked(Panel()->GroupItem(702, 1), 0);
    QWidget* chat = ChatWindowOf(702);
    ASSERT_NE(chat, nullptr);
    Write(*chat, QStringLiteral("hello all"));
    EXPECT_EQ(serverLog.WaitLine("GROUP msg"), "GROUP msg 702 1");

    // Bob leaves the first group on his own.
    ASSERT_TRUE(WaitFor([&] { return Panel()->MemberItem(701, 1, kBob) == nullptr; }, 30000)) << bob.Output();
    EXPECT_NE(Panel()->GroupItem(701, 1), nullptr);

    // Alice dissolves the second one from her group list.
    prompter.AnswerMessageBox(IDYES);
    ChooseInPanel(Panel()->GroupItem(702, 1), QStringLiteral("注销服装群"));
    EXPECT_EQ(serverLog.WaitLine("GROUP destroy"), "GROUP destroy 702 1");
    EXPECT_TRUE(bob.EndedWell()) << bob.Output();
}

TEST_F(GroupTwoClientsTest, BobsSide)
{
    const QByteArray port = qgetenv(kPortVariable);
    if (port.isEmpty())
        GTEST_SKIP() << "runs only as the second user of the group test";
    SignIn(static_cast<quint16>(port.toUInt()), "10002");
    Panel()->show();
    Say("BOB READY");

    AcceptInvitation(701);
    Say("BOB JOINED 701");
    AcceptInvitation(702);

    // Alice's text waits while his chat window of the group is closed; the group blinks in his recent
    // contacts, and a double click there opens the group's window.
    ASSERT_TRUE(WaitFor(
        [&] {
            return std::any_of(dlg().Waiting().Items().begin(), dlg().Waiting().Items().end(),
                               [](const auto& item) { return item->kind == WAITING_KIND_GROUP_MESSAGE; });
        },
        30000));
    CRecentContactsPanel* recent = dlg().ContactsArea().RecentContactsPanel();
    ASSERT_NE(recent, nullptr);
    ASSERT_FALSE(recent->Entries().empty());
    const RecentEntry& head = recent->Entries().front();
    ASSERT_EQ(head.majorid, 702u);
    ASSERT_NE(head.item, nullptr);
    std::vector<int> marks;
    for (int i = 0; i < 2; ++i) {
        timers.Advance(500);
        marks.push_back(recent->Tree()->GetItemMark(head.item));
    }
    EXPECT_EQ(marks, (std::vector<int>{2, 0}));
    recent->show();
    Q_EMIT recent->Tree()->itemDoubleClicked(head.item, 0);
    EXPECT_NE(ChatWindowOf(702), nullptr);
    EXPECT_TRUE(dlg().Waiting().Items().empty());

    prompter.AnswerMessageBox(IDYES);
    ChooseInPanel(Panel()->GroupItem(701, 1), QStringLiteral("退出服装群"));
    ASSERT_TRUE(WaitFor([&] { return Panel()->GroupItem(701, 1) == nullptr; }, 30000));

    // The dissolved group leaves his list and waits as a notice.
    ASSERT_TRUE(WaitFor([&] { return Panel()->GroupItem(702, 1) == nullptr; }, 30000));
    ASSERT_FALSE(dlg().Waiting().Items().empty());
    EXPECT_EQ(dlg().Waiting().Items().back()->kind, 16u);
    if (!HasFailure())
        Say("BOB DONE");
}

TEST_F(GroupTwoClientsTest, AliceChangesTheBulletinAndBobsOpenWindowShowsItWithoutAsking)
{
    vortest::Fixture server("main_server.py", {"--lists", WriteLists(m_home, kWeaversLists), "--lifetime", "120"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    SecondUser bob(kPortVariable, server.port(), QStringLiteral("GroupTwoClientsTest.BobWatchesTheBulletin"));
    ASSERT_TRUE(bob.WaitSaid("BOB READY")) << bob.Output();

    SignIn(server.port(), "10001");
    Panel()->show();
    ASSERT_TRUE(WaitFor([&] { return Panel()->GroupItem(800, 1) != nullptr; }));
    QWidget* chat = OpenChatWindow(800);
    ASSERT_NE(chat, nullptr);
    auto* settings = chat->findChild<QPushButton*>(QStringLiteral("tool%1").arg(5027));
    ASSERT_NE(settings, nullptr);
    QTest::mouseClick(settings, Qt::LeftButton);
    ClusterRecord* group = binding.Entries()->ClusterManager_FindCluster(binding.Manager(), 800, 1);
    ASSERT_NE(group, nullptr);
    QWidget* sheet = group->infoSheet.data();
    ASSERT_NE(sheet, nullptr);
    auto* bulletin = sheet->findChild<QPlainTextEdit*>(QStringLiteral("bulletinEdit"));
    ASSERT_NE(bulletin, nullptr);
    QTest::mouseClick(bulletin->viewport(), Qt::LeftButton);
    QTest::keyClicks(bulletin, QStringLiteral("Looms oiled on Friday"));
    QPushButton* modify = VisibleButton(QStringLiteral("修改"));
    ASSERT_NE(modify, nullptr);
    QTest::mouseClick(modify, Qt::LeftButton);
    EXPECT_EQ(serverLog.WaitLine("GROUP modify"), "GROUP modify 800 1");
    EXPECT_TRUE(WaitFor([&] { return BulletinShown(*chat).contains(QStringLiteral("Looms oiled on Friday")); }));
    EXPECT_TRUE(bob.EndedWell()) << bob.Output();
}

TEST_F(GroupTwoClientsTest, BobWatchesTheBulletin)
{
    const QByteArray port = qgetenv(kPortVariable);
    if (port.isEmpty())
        GTEST_SKIP() << "runs only as the second user of the bulletin test";
    SignIn(static_cast<quint16>(port.toUInt()), "10002");
    Panel()->show();
    ASSERT_TRUE(WaitFor([&] { return Panel()->GroupItem(800, 1) != nullptr; }));
    QWidget* chat = OpenChatWindow(800);
    ASSERT_NE(chat, nullptr);
    EXPECT_FALSE(BulletinShown(*chat).contains(QStringLiteral("Looms")));
    Say("BOB READY");

    // Nothing asks the server: its word on the change is enough.
    ASSERT_TRUE(WaitFor([&] { return BulletinShown(*chat).contains(QStringLiteral("Looms oiled on Friday")); }, 30000))
        << BulletinShown(*chat).toStdString();
    ClusterRecord* group = binding.Entries()->ClusterManager_FindCluster(binding.Manager(), 800, 1);
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(group->bulletin, "Looms oiled on Friday");
    if (!HasFailure())
        Say("BOB DONE");
}

TEST_F(GroupTwoClientsTest, AlicesPictureShowsInBobsGroupWindowFromThePictureServerTheServerNamed)
{
    QTemporaryDir pictures;
    vortest::Fixture pictureServer("picture_server.py", {"--store", pictures.path(), "--lifetime", "120"});
    ASSERT_TRUE(pictureServer.started());
    vortest::FixtureLog pictureLog(pictureServer);
    vortest::Fixture server("main_server.py", {"--lists", WriteLists(m_home, kWeaversLists), "--lifetime", "120",
                                               "--udp", "--gimg-port", QString::number(pictureServer.port())});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    SecondUser bob(kPortVariable, server.port(), QStringLiteral("GroupTwoClientsTest.BobSeesThePicture"),
                   {{QStringLiteral("VOR_GROUP_PICTURE_PORT"), QString::number(pictureServer.port())}});
    ASSERT_TRUE(bob.WaitSaid("BOB READY")) << bob.Output();

    SignIn(server.port(), "10001", true);
    ASSERT_TRUE(WaitFor([&] { return g_ClientSettings.nEndpointBPort == pictureServer.port(); }));
    Panel()->show();
    ASSERT_TRUE(WaitFor([&] { return Panel()->GroupItem(800, 1) != nullptr; }));
    QWidget* chat = OpenChatWindow(800);
    ASSERT_NE(chat, nullptr);
    QImage bitmap(40, 40, QImage::Format_RGB32);
    bitmap.fill(QColor(0, 0, 255));
    const QString bitmapPath = m_home.path() + "/blue.bmp";
    ASSERT_TRUE(bitmap.save(bitmapPath));
    prompter.AnswerFile(bitmapPath);
    auto* pictureButton = chat->findChild<QAbstractButton*>(QStringLiteral("input%1").arg(5096));
    ASSERT_NE(pictureButton, nullptr);
    QTest::mouseClick(pictureButton, Qt::LeftButton);
    Write(*chat, QStringLiteral("new cloth"));
    EXPECT_TRUE(pictureLog.WaitLine("PUT {").startsWith("PUT {"));
    EXPECT_EQ(serverLog.WaitLine("GROUP msg"), "GROUP msg 800 1");
    EXPECT_TRUE(bob.EndedWell()) << bob.Output();
    EXPECT_TRUE(pictureLog.WaitLine("GET {").startsWith("GET {"));
}

TEST_F(GroupTwoClientsTest, BobSeesThePicture)
{
    const QByteArray port = qgetenv(kPortVariable);
    if (port.isEmpty())
        GTEST_SKIP() << "runs only as the second user of the picture test";
    SignIn(static_cast<quint16>(port.toUInt()), "10002", true);
    ASSERT_TRUE(WaitFor([&] { return g_ClientSettings.nEndpointBPort == qgetenv("VOR_GROUP_PICTURE_PORT").toInt(); }));
    Panel()->show();
    ASSERT_TRUE(WaitFor([&] { return Panel()->GroupItem(800, 1) != nullptr; }));
    QWidget* chat = OpenChatWindow(800);
    ASSERT_NE(chat, nullptr);
    chat->resize(700, 560);
    chat->show();
    ASSERT_EQ(BluePixels(*chat), 0);
    Say("BOB READY");

    // The picture itself, not the sign of one that could not be shown.
    ASSERT_TRUE(WaitFor([&] { return BluePixels(*chat) > 400; }, 30000)) << BluePixels(*chat);
    auto* view = chat->findChild<QTextEdit*>(QStringLiteral("historyView"));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("new cloth"))) << view->toPlainText().toStdString();
    if (!HasFailure())
        Say("BOB DONE");
}

// The count of online members beside the group's name follows a member who signs in, and out, later.
TEST_F(GroupTwoClientsTest, AMemberWhoSignsInLaterCountsAsOnlineAtOnce)
{
    vortest::Fixture server("main_server.py", {"--lists", WriteLists(m_home, kFourMembersLists), "--lifetime", "120"});
    ASSERT_TRUE(server.started());
    SignIn(server.port(), "10001");
    Panel()->show();
    ASSERT_TRUE(WaitFor([&] { return Panel()->MemberItem(800, 1, kBob) != nullptr; }));
    QTreeWidgetItem* group = Panel()->GroupItem(800, 1);
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(WaitFor([&] { return group->text(0) == QStringLiteral("Weavers(2/4)"); }))
        << group->text(0).toStdString();
    EXPECT_TRUE(Panel()->MemberItem(800, 1, kBob)->text(0).endsWith(QStringLiteral("(离线)")));

    OtherMember bob(server.port(), kBob);
    ASSERT_TRUE(bob.SignedIn());
    ASSERT_TRUE(WaitFor([&] { return group->text(0) == QStringLiteral("Weavers(3/4)"); }))
        << group->text(0).toStdString();
    QTreeWidgetItem* bobsItem = Panel()->MemberItem(800, 1, kBob);
    ASSERT_NE(bobsItem, nullptr);
    EXPECT_TRUE(bobsItem->text(0).endsWith(QStringLiteral("(在线)"))) << bobsItem->text(0).toStdString();
    EXPECT_LT(group->indexOfChild(bobsItem), 3) << "among the members online, before the offline one";

    bob.Leave();
    EXPECT_TRUE(WaitFor([&] { return group->text(0) == QStringLiteral("Weavers(2/4)"); }))
        << group->text(0).toStdString();
}

// Bob has the group's conversation open: a member who leaves and one the owner removes are told there, and
// when he leaves himself the notice that he left waits for him.
TEST_F(GroupTwoClientsTest, MembersWhoGoAreToldInTheConversationAndTheUserWhoLeavesHearsItWent)
{
    vortest::Fixture server("main_server.py", {"--lists", WriteLists(m_home, kFourMembersLists), "--lifetime", "120"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    SignIn(server.port(), "10002");
    Panel()->show();
    ASSERT_TRUE(WaitFor([&] { return Panel()->MemberItem(800, 1, 10004) != nullptr; }));
    QWidget* chat = OpenChatWindow(800);
    ASSERT_NE(chat, nullptr);
    chat->show();

    OtherMember carol(server.port(), 10003);
    ASSERT_TRUE(carol.SignedIn());
    carol.Request("quit", "-uid '10003'");
    ASSERT_TRUE(WaitFor([&] {
        return HistoryShown(*chat).contains(QStringLiteral("用户 10003 退出了群 Weavers(80001)"));
    })) << HistoryShown(*chat).toStdString();
    OtherMember alice(server.port(), 10001);
    ASSERT_TRUE(alice.SignedIn());
    alice.Request("delete", "-uid '10004'");
    ASSERT_TRUE(WaitFor([&] {
        return HistoryShown(*chat).contains(QStringLiteral("用户 10004 退出了群 Weavers(80001)"));
    })) << HistoryShown(*chat).toStdString();
    EXPECT_EQ(HistoryShown(*chat).count(QStringLiteral("退出了群")), 2);
    EXPECT_EQ(Panel()->MemberItem(800, 1, 10004), nullptr);
    EXPECT_EQ(Panel()->GroupItem(800, 1)->text(0), QStringLiteral("Weavers(2/2)"));
    EXPECT_TRUE(dlg().Waiting().Items().empty()) << "only the owner is sent a notice of those who left";

    prompter.AnswerMessageBox(IDYES);
    ChooseInPanel(Panel()->GroupItem(800, 1), QStringLiteral("退出服装群"));
    EXPECT_EQ(serverLog.WaitLine("GROUP quit"), "GROUP quit 800 1");
    ASSERT_TRUE(WaitFor([&] { return Panel()->GroupItem(800, 1) == nullptr; }));
    ASSERT_TRUE(WaitFor([&] { return !dlg().Waiting().Items().empty(); }));
    EXPECT_EQ(dlg().Waiting().Items().back()->kind, 15u);
    // The notice that waits is the one of a user who left the group (it opens as "您退出了群 <title>(<code>)").
    EXPECT_EQ(dlg().Waiting().Items().back()->groupMajor, 800u);
    EXPECT_EQ(GbkToQString(RecordText(dlg().Waiting().Items().back()->text)), QStringLiteral("Weavers"));
}
