/*
 * Exercises the group library at three depths: the binding alone over the built library, the main
 * window over the recording `groups`, and a login against a scripted server with the real library.
 * Packets that arrive before the library object exists are queued, and the next packet given to
 * the main window after the start pushes them through ahead of itself. The binding is used in the
 * order Load, Start, Stop. Where a window uses the binding, that window must be gone before the
 * binding stops. The captured packet log is static, so only one PacketLog may live at a time.
 */
#include "CommandLink.h"
#include "ClusterEvents.h"
#include "ClusterManager.h"
#include "CommandLinkController.h"
#include "ContactListController.h"
#include "EarlyGroupPackets.h"
#include "GroupController.h"
#include "GroupLibraryBinding.h"
#include "LoginTestSupport.h"
#include "MainWindowTestSupport.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <mutex>

using namespace shelltest;

namespace {

std::string BinFile(const char* name)
{
    return std::string(VOR_BIN_DIR) + "/" + name;
}

// Both strings are copied without a length check, so each must fit its field together with the
// terminator. In calls such as QueueEarlyGroupPacket(*Packet("CLT_b")) the block dies at the end
// of the statement, so whoever replays the packet later must hold a copy of it.
std::unique_ptr<ClusterPacketBlock> Packet(const char* tid, const char* cmd = "brd")
{
    auto block = std::make_unique<ClusterPacketBlock>();
    *block = ClusterPacketBlock{};
    std::strcpy(block->packet.tid, tid);
    std::strcpy(block->packet.cmd, cmd);
    return block;
}

// The group library's own log of the packets its dispatch export was handed, in order.
class PacketLog {
public:
    PacketLog()
    {
        {
            std::lock_guard lock(s_mutex);
            // The lines are static and outlive each log, so those of an earlier test have to go
            // before a new capture starts.
            s_lines.clear();
        }
        QLoggingCategory::setFilterRules(QStringLiteral("vorlan.groups.packets.debug=true"));
        // Qt takes a plain function pointer here, so the lambda can capture nothing and writes to
        // static members instead. While it is installed, messages of other categories are dropped
        // and not passed on to the previous handler.
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
            if (context.category && std::strcmp(context.category, "vorlan.groups.packets") == 0
                && text.startsWith(QStringLiteral("group packet"))) {
                // Qt may call the handler from whichever thread logs, so the list is guarded.
                std::lock_guard lock(s_mutex);
                s_lines.push_back(text.toStdString());
            }
        });
    }
    ~PacketLog()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    // Returns a copy made under the lock, so a test can poll and compare while further packets are
    // being logged.
    std::vector<std::string> Lines() const
    {
        std::lock_guard lock(s_mutex);
        return s_lines;
    }

private:
    static inline std::mutex s_mutex;
    static inline std::vector<std::string> s_lines;
    QtMessageHandler m_previous;
};

} // namespace

// The binding itself, over the library built beside the program.
class GroupLibraryBindingTest : public MainWindowTest {
protected:
    std::vector<std::string> steps;
};

TEST_F(GroupLibraryBindingTest, BindsEveryExportByNameInOrdinalOrderAndStartsInTheLibrarysCallingOrder)
{
    CGroupLibraryBinding binding({BinFile("libVorgrp.so")}, [this](std::string_view step) { steps.emplace_back(step); });
    ASSERT_TRUE(binding.Load());
    // The load itself is the first step, so export i stands at index i + 1 and 51 steps follow the
    // load. Asserting the size first also keeps the indexing below within the vector.
    ASSERT_EQ(steps.size(), 52u);
    EXPECT_EQ(steps[0], "LoadGroupLibrary");
    for (int i = 0; i < kVorgrpExportCount; ++i)
        EXPECT_EQ(steps[static_cast<std::size_t>(i) + 1], std::string("Resolve ") + kVorgrpExports[i].name);
    EXPECT_FALSE(binding.Exists());

    CMainDlg& main = MakeWindow();
    UserRecord own;
    own.uid = 10001;
    // Drops the load steps so that the comparison below sees just the calls made by Start.
    steps.clear();
    // The manager keeps the address of own and not a copy, as m_pOwnRecord shows. Since own is
    // declared after binding it is destroyed first, so Stop has to end the manager before the test
    // returns.
    binding.Start({10001, &own, 1, 0, main.GetSafeHwnd(), "127.0.0.1", 9100});
    EXPECT_EQ(steps, (std::vector<std::string>{"Group ClusterManager_Construct", "Group SendKeyMode",
                                               "Group ClusterManager_Initialize", "Group ClusterManager_SetPictureServer",
                                               "Group ClusterManager_RequestClusterList"}));
    ASSERT_TRUE(binding.Exists());
    ClusterManager& manager = *binding.Manager();
    EXPECT_EQ(manager.m_sendKeyMode, 0u);
    EXPECT_EQ(manager.m_ownUid, 10001u);
    EXPECT_EQ(manager.m_pOwnRecord, &own);
    EXPECT_EQ(manager.m_storeStale, 1u);
    EXPECT_EQ(manager.m_hostWindow, main.GetSafeHwnd());
    EXPECT_STREQ(manager.m_pictureServer, "127.0.0.1");
    EXPECT_EQ(manager.m_pictureServerPort, 9100u);
    EXPECT_EQ(manager.m_pendingRequests.size(), 1u) << "the list request waits for its answer";

    // A second start after a reconnect neither makes a new object nor asks for the list again.
    ClusterManager* first = binding.Manager();
    binding.Start({10001, &own, 1, 0, main.GetSafeHwnd(), "127.0.0.1", 9100});
    EXPECT_EQ(binding.Manager(), first);
    EXPECT_EQ(manager.m_pendingRequests.size(), 1u);
    // The list request was never answered, so the manager knows no groups yet.
    EXPECT_FALSE(binding.FindCluster(7, 5));
    binding.Stop();
    EXPECT_FALSE(binding.Exists());
}

TEST_F(GroupLibraryBindingTest, AMissingLibraryLeavesTheProgramWithoutGroups)
{
    CGroupLibraryBinding binding({m_home.path().toStdString() + "/libVorgrp.so"});
    EXPECT_FALSE(binding.Load());
    EXPECT_FALSE(binding.Loaded());
    // After a failed load, Start has to return quietly without making an object. The packet call
    // still answers 1, the same value the main window gives for a packet it queues.
    binding.Start({10001, nullptr, 0, 1, 0, "", 0});
    EXPECT_FALSE(binding.Exists());
    EXPECT_EQ(binding.OnClusterPacket(*Packet("x")), 1);
    EXPECT_FALSE(binding.FindCluster(7, 5));
}

// The main window keeps group packets until the library object exists, then hands them over in order.
class EarlyPacketTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The queue opens before a test makes its window, so packets can be kept from the first
        // moment.
        OpenEarlyGroupPackets();
    }
    void TearDown() override
    {
        CloseEarlyGroupPackets();
        MainWindowTest::TearDown();
    }
};

TEST_F(EarlyPacketTest, PacketsBeforeTheLibraryReachItInArrivalOrderBeforeTheNextOne)
{
    CMainDlg& main = MakeWindow();
    EXPECT_EQ(main.GroupControl().OnClusterPacket(*Packet("CLT_a")), 1);
    // Both ways in, through the window and directly, append to the same queue, which is why it
    // holds two packets below.
    QueueEarlyGroupPacket(*Packet("CLT_b"));
    EXPECT_TRUE(groups.packets.empty());
    ASSERT_EQ(EarlyGroupPackets()->size(), 2u);

    groups.Start({10001, nullptr, 0, 1, main.GetSafeHwnd(), "", 0});
    // This packet triggers the replay: CLT_a and CLT_b are handed over first, then CLT_c itself.
    // With the queue gone, CLT_d then goes straight through.
    main.GroupControl().OnClusterPacket(*Packet("CLT_c"));
    EXPECT_EQ(groups.packets, (std::vector<std::string>{"CLT_a", "CLT_b", "CLT_c"}));
    EXPECT_EQ(EarlyGroupPackets(), nullptr) << "the queue goes after its replay";
    main.GroupControl().OnClusterPacket(*Packet("CLT_d"));
    EXPECT_EQ(groups.packets.back(), "CLT_d");
    QueueEarlyGroupPacket(*Packet("CLT_e"));
    // The four are CLT_a to CLT_d; CLT_e found no queue to join.
    EXPECT_EQ(groups.packets.size(), 4u) << "without a queue a late copy is dropped";
}

// The tid decides who gets an answer: those starting with CLT_ belong to requests of the library,
// so xyz_1 leaves no fourth line in groups.answers.
TEST_F(EarlyPacketTest, AnswersToTheLibrarysRequestsReachItAndOthersDoNot)
{
    CMainDlg& main = MakeWindow();
    groups.Start({10001, nullptr, 0, 1, main.GetSafeHwnd(), "", 0});
    LoginAckRecord ack;
    std::strcpy(ack.tid, "CLT_3");
    EXPECT_EQ(main.OnAck(ack), 1);
    LoginNakRecord nak;
    std::strcpy(nak.tid, "CLT_4");
    nak.error = 801;
    EXPECT_EQ(main.OnNak(nak), 1);
    auto details = std::make_unique<UserInfoRecord>();
    std::strcpy(details->tid, "CLT_5");
    details->user.uid = 20002;
    EXPECT_EQ(main.ContactLists().OnUserInfo(*details), 1);
    std::strcpy(ack.tid, "xyz_1");
    main.OnAck(ack);
    EXPECT_EQ(groups.answers, (std::vector<std::string>{"ack CLT_3", "nak CLT_4 801", "inf CLT_5 20002"}));
}

TEST_F(EarlyPacketTest, OnlyWholeGroupRequestsOfTheLibraryReachTheServerConnection)
{
    // The refused texts are a command other than CLT, a good request with a second command on the
    // next line, a request that breaks off inside a quoted value, and no text at all. A null
    // pointer is refused in the same way afterwards.
    CMainDlg& main = MakeWindow();
    // Without a connection nothing goes out; what matters here is what is refused before that.
    const char* refused[] = {"LOG -uid '1'\n", "CLT -tid 'CLT_1'\nEHO\n", "CLT -tid 'x", ""};
    for (const char* text : refused)
        EXPECT_EQ(main.GroupControl().OnClusterEvent(CLUSTER_EVT_SEND_PACKET, reinterpret_cast<LPARAM>(text)), 0)
            << text;
    EXPECT_EQ(main.GroupControl().OnClusterEvent(CLUSTER_EVT_SEND_PACKET, 0), 0);
    EXPECT_EQ(main.GroupControl().OnClusterEvent(CLUSTER_EVT_TOOLBAR, 0), 0);
}

// The real program's road: the login panel and the main window over the scripted server, with the group
// library loaded by name.
class GroupLibraryLoginTest : public EarlyPacketTest {
protected:
    CMainDlg& MakeWindowWithLibrary()
    {
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void. Start is not called here; the login does that.
        EXPECT_TRUE(binding.Load());
        return MakeWindow(&binding);
    }
    void TearDown() override
    {
        // The window was given the address of the binding, and the binding, as a member of this
        // derived class, is destroyed before the members of the base. The window therefore has to
        // go here, before Stop.
        m_dlg.reset();
        binding.Stop();
        EarlyPacketTest::TearDown();
    }

    CGroupLibraryBinding binding{{BinFile("libVorgrp.so")}};
};

TEST_F(GroupLibraryLoginTest, PacketsOfTheLoginReachTheLibraryFirstAndItsListRequestReachesTheServer)
{
    // Must exist before the login, or packets delivered during it would be missed.
    PacketLog packets;
    // The server sends these two ahead of its login acknowledgement, so they arrive while there is
    // no library object and land in the queue.
    vortest::Fixture server("main_server.py",
                            {"--before-ack", "CLT -tid 'early_1' -cmd 'brd' -subcmd 'join' -majorid '7' -minorid '5'",
                             "--before-ack", "CLT -tid 'early_2' -cmd 'msg' -majorid '7' -minorid '5'"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    CMainDlg& main = MakeWindowWithLibrary();
    LoginThroughPanel(main, server.port());
    ASSERT_TRUE(WaitFor([&] { return main.m_bLoginDone == 1; }));
    ASSERT_TRUE(binding.Exists());
    EXPECT_EQ(ServerLog::Message(serverLog.WaitLine("RECV 1 enciphered \"CLT")),
              "CLT -tid 'CLT_1' -cmd 'qry' -cond 'list'");
    EXPECT_TRUE(packets.Lines().empty()) << "the early packets wait for the next one";
    ASSERT_EQ(EarlyGroupPackets()->size(), 2u);

    // The first packet after the start releases the two queued ones, so three lines are due, with
    // late_3 last.
    serverLog.Control("SEND CLT -tid 'late_3' -cmd 'online' -majorid '7' -minorid '5'");
    ASSERT_TRUE(WaitFor([&] { return packets.Lines().size() == 3; }));
    EXPECT_EQ(packets.Lines(), (std::vector<std::string>{"group packet brd \"early_1\"", "group packet msg \"early_2\"",
                                                         "group packet online \"late_3\""}));
    EXPECT_EQ(EarlyGroupPackets(), nullptr);
}

// A group link ("grp") to a group the user is not in opens the application to join it, which reaches the
// server when the user sends it.
TEST_F(GroupLibraryLoginTest, AGroupLinkToAGroupNotJoinedOpensTheApplication)
{
    vortest::Fixture server("main_server.py");
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    CMainDlg& main = MakeWindowWithLibrary();
    LoginThroughPanel(main, server.port());
    ASSERT_TRUE(WaitFor([&] { return main.m_bLoginDone == 1 && binding.Exists(); }));
    CommandLineRecord link;
    ASSERT_TRUE(CmdLinkParse("or:cmd=grp?groupmajor=801?groupminor=3", &link));
    main.CommandLinks().Run(link);
    QWidget* apply = nullptr;
    // The window is made inside the library and no pointer to it comes back, so it is looked for
    // by its title among the top-level windows until it shows.
    ASSERT_TRUE(WaitFor([&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->isVisible() && window->windowTitle() == QStringLiteral("申请加入"))
                apply = window;
        }
        return apply != nullptr;
    }));
    auto* text = apply->findChild<QPlainTextEdit*>();
    ASSERT_NE(text, nullptr);
    text->setFocus();
    QTest::keyClicks(text, QStringLiteral("let me in"));
    QPushButton* send = nullptr;
    for (QPushButton* button : apply->findChildren<QPushButton*>()) {
        if (button->text() == QStringLiteral("确定"))
            send = button;
    }
    ASSERT_NE(send, nullptr);
    QTest::mouseClick(send, Qt::LeftButton);
    std::string sent;
    // Other requests, such as the list query sent at login, travel the same way, so lines are read
    // until the application turns up. An empty line means that none came in time, and the
    // assertion then ends the test instead of looping on.
    while (sent.find("-cmd 'apply'") == std::string::npos) {
        const QByteArray line = serverLog.WaitLine("RECV 1 enciphered \"CLT");
        ASSERT_FALSE(line.isEmpty()) << "no application reached the server";
        sent = ServerLog::Message(line);
    }
    // The numbers 801 and 3 from the link have to come out unchanged as major and minor id.
    EXPECT_NE(sent.find("-majorid '801' -minorid '3'"), std::string::npos) << sent;
    EXPECT_NE(sent.find("let me in"), std::string::npos) << sent;
}
