// The main window's part in group file sends: the offers and relay control the server passes on, the
// send command without and with the right, logout and the window's end, and the sessions' reports on the
// server connection.

#include "ConnectionKeeper.h"
#include "GbkText.h"
#include "GroupFileController.h"
#include "GroupFilePickPanel.h"
#include "GroupFileRecvDlg.h"
#include "GroupFileSendDlg.h"
#include "GroupFileSender.h"
#include "LoginTestSupport.h"
#include "MainDlg.h"
#include "MainWindowTestSupport.h"

#include <QAtomicInt>
#include <QTreeWidget>

#include <cstring>
#include <thread>

using namespace shelltest;

namespace {

// The logged-in user's number in these tests; SetUp writes it both to the global and to the
// window's own record.
constexpr std::uint32_t kOwn = 10001;

// N is deduced from the array itself, so GbkSafeCopy gets the field's real size as its bound; a
// plain pointer does not compile here.
template <std::size_t N>
void Put(char (&field)[N], const char* text)
{
    GbkSafeCopy(field, N, text);
}

class MainDlgGroupFilesTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        MakeWindow();
        g_dwLoginUid = kOwn;
        dlg().m_ownUser.uid = kOwn;
    }

    void TearDown() override
    {
        // The base fixture is torn down while the uid still stands. The global is cleared last, so
        // that the next test does not start as this user.
        MainWindowTest::TearDown();
        g_dwLoginUid = 0;
    }

    // Returns null without a sender, with no or several receive entries, and when the single
    // entry's panel is no receive dialog, so one ASSERT_NE covers these cases.
    CGroupFileRecvDlg* OnlyReceiveWindow()
    {
        CGroupFileSender* sender = dlg().GroupFiles().GroupFileSender();
        if (!sender || sender->ReceiveList().size() != 1)
            return nullptr;
        return qobject_cast<CGroupFileRecvDlg*>(sender->ReceiveList().front()->panel.data());
    }

    // Reads the first column of the first root's direct children. A tree without items gives a
    // null root and so an empty list.
    std::vector<QString> Children(QTreeWidget* tree)
    {
        std::vector<QString> texts;
        QTreeWidgetItem* root = tree->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i)
            texts.push_back(root->child(i)->text(0));
        return texts;
    }
};

TEST_F(MainDlgGroupFilesTest, AnOfferThroughTheServerOpensItsReceiveWindowAndLogoutEndsIt)
{
    GroupFileRecord offer;
    offer.src = 20002;
    Put(offer.tid, "dts-10001");
    Put(offer.filename, "price list.xls");
    Put(offer.username, "bob");
    Put(offer.showname, "Bob Ltd");
    Put(offer.mode, "transfer");
    offer.length = 2048;
    offer.filesn = 1;
    offer.isGo = 1;
    EXPECT_EQ(dlg().OnServerMessage(SRVMSG_GROUP_FILE, reinterpret_cast<LPARAM>(&offer)), 1);
    CGroupFileRecvDlg* receive = OnlyReceiveWindow();
    ASSERT_NE(receive, nullptr);
    EXPECT_TRUE(receive->isVisible());
    EXPECT_EQ(receive->windowTitle(), QStringLiteral("接收来自 Bob Ltd 的文件 price list.xls"));

    // Relay control of kind "gfs" reaches the sender, which knows no such transfer.
    DirectTransferRecord control;
    control.src = 20002;
    Put(control.cmd, "dtrans");
    Put(control.tid, "gfs-dts-10001");
    Put(control.subcmd, "GET");
    Put(control.random, "x");
    EXPECT_EQ(dlg().OnServerMessage(SRVMSG_DIRECT_TRANSFER, reinterpret_cast<LPARAM>(&control)), 0);

    // The receive pointer had to be fetched before this: going offline empties the list, so
    // OnlyReceiveWindow() would now return null, while the window itself still shows its final
    // state.
    dlg().Connection().GoOffline();
    EXPECT_EQ(receive->StatusText(), QStringLiteral("您已经离线!"));
    EXPECT_EQ(receive->State(), CGroupFileRecvDlg::kEnded);
    EXPECT_TRUE(dlg().GroupFiles().GroupFileSender()->ReceiveList().empty());
}

TEST_F(MainDlgGroupFilesTest, WithoutTheRightTheSendWindowStaysClosed)
{
    AddOnlineContact(dlg(), 20002, "bob");
    dlg().m_ownUser.isGSF = 0;
    EXPECT_EQ(dlg().GroupFiles().StartGroupFileSend(nullptr), 0);
    // The sender exists even after the refusal; what is missing is its window.
    EXPECT_EQ(dlg().GroupFiles().GroupFileSender()->SendWindow(), nullptr);
    ASSERT_FALSE(prompter.Questions().empty());
    EXPECT_EQ(prompter.Questions().back().caption, QStringLiteral("群发文件权限"));
}

TEST_F(MainDlgGroupFilesTest, TheSendWindowOffersTheOnlineContactsAndItsOptionsAreKeptAtTheEnd)
{
    AddOnlineContact(dlg(), 20002, "bob");
    UserRecord* away = AddOnlineContact(dlg(), 20003, "carol");
    // Carol is entered as online and then marked logged out, so three contacts give two
    // recipients, bob and dave.
    away->presenceClass = kPresenceLoggedOut;
    AddOnlineContact(dlg(), 20004, "dave");
    dlg().m_ownUser.isGSF = 1;
    dlg().m_ownUser.maxGSF = 5;
    g_Settings.nGroupFileTimeout = 4;
    g_Settings.nGroupFileMaxSend = 7;
    EXPECT_EQ(dlg().GroupFiles().StartGroupFileSend(nullptr), 1);
    CGroupFileSendDlg* window = dlg().GroupFiles().GroupFileSender()->SendWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Children(window->RecipientTree()), (std::vector<QString>{"bob", "dave"}));
    EXPECT_EQ(window->RecipientTree()->topLevelItem(0)->text(0), QStringLiteral("所有在线好友"));
    EXPECT_EQ(window->LabelText(), QStringLiteral("待发送好友(最大5人)："));
    EXPECT_EQ(dlg().GroupFiles().StartGroupFileSend(nullptr), 0) << "the open one comes to the front";

    // The stored wait is in range, the stored count is not: the lists show 4 and their second entry.
    EXPECT_EQ(window->PickPanel()->WaitMinutes(), 4);
    EXPECT_EQ(window->PickPanel()->Parallel(), 2);
    dlg().GroupFiles().GroupFileSender()->Settings().parallel = 3;
    dlg().GroupFiles().GroupFileSender()->Settings().closeWhenDone = 1;
    // This ends the window in mid-test, so dlg() must not be used below. The stored count then
    // reads 3 instead of the 7 set above.
    m_dlg.reset();
    EXPECT_EQ(g_Settings.nGroupFileMaxSend, 3);
    EXPECT_EQ(g_Settings.bGroupFileCloseWnd, 1);
}

// Qt's complaints about sockets touched from a thread that does not own them.
QAtomicInt g_foreignThreadWarnings;

// Qt takes a plain function as message handler and may call it on whichever thread logs, hence the
// global atomic counter. Other messages are dropped while it is installed.
void CountForeignThreadWarnings(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (text.contains(QStringLiteral("another thread")))
        g_foreignThreadWarnings.ref();
}

TEST_F(MainDlgGroupFilesTest, ASessionThreadsReportLeavesOnTheWindowThread)
{
    vortest::Fixture server("main_server.py");
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    LoginThroughPanel(dlg(), server.port());
    ASSERT_TRUE(WaitFor([&] { return dlg().IsLoginDone(); }));
    DirectTransferMessage cancel;
    cancel.own = kOwn;
    cancel.peer = 20002;
    cancel.kind = "gfs";
    cancel.subcmd = "cancel";
    cancel.random = "pairing";
    // Reset after the login, so that only warnings from the report itself count.
    g_foreignThreadWarnings.storeRelaxed(0);
    const QtMessageHandler previous = qInstallMessageHandler(CountForeignThreadWarnings);
    int sent = 0;
    // The window thread stands in join() while transfer() runs, so the call must return without
    // waiting for that thread; otherwise both would hang. The join also makes reading sent
    // afterwards sound.
    std::thread session([&] { sent = MainConnectionWire().transfer(cancel); });
    session.join();
    const bool arrived = WaitFor([&] {
        for (const std::string& msg : ReceivedStarting(serverLog, "SWH"))
            if (msg.find("'dtrans'") != std::string::npos && msg.find("'pairing'") != std::string::npos)
                return true;
        return false;
    });
    // Restored after the wait, so that warnings raised while the message is sent are still
    // counted.
    qInstallMessageHandler(previous);
    EXPECT_EQ(sent, 1);
    EXPECT_TRUE(arrived);
    EXPECT_EQ(g_foreignThreadWarnings.loadRelaxed(), 0);
}

} // namespace
