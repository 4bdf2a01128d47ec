// What a received text and an acknowledged one do to the recent contacts and the sender's record.

#include "ChatPictureFolders.h"
#include "ChatPictureQueue.h"
#include "ContactsArea.h"
#include "LoginTestSupport.h"
#include "MainTimers.h"
#include "MainWindowTestSupport.h"
#include "RecentContactsPanel.h"
#include "WaitingQueue.h"

#include <QDir>
#include <QFile>

using namespace shelltest;

namespace {

// What the main window asks of the picture transfers while the test lets it.
class RecordingPictureQueue : public IChatPictureQueue {
public:
    // Construction registers this object as the queue the program uses and destruction clears the
    // registration, so the fake takes calls for exactly as long as the test's local variable
    // lives.
    RecordingPictureQueue() { SetChatPictureQueue(this); }
    ~RecordingPictureQueue() override { SetChatPictureQueue(nullptr); }
    int CountPendingSends(std::uint32_t) override { return 0; }
    bool AddSendPicture(std::uint32_t, const std::string&) override { return true; }
    bool AddRecvPicture(std::uint32_t peer, const std::string& path, HWND view, int placeholder) override
    {
        // Each request becomes one string of peer, file name, view and placeholder, such as "20002
        // new.gif 0 0". The folder is cut off so that expectations don't depend on where the
        // test's home lies.
        asked.push_back(std::to_string(peer) + " " + GetPathFileName(path) + " " + std::to_string(view) + " "
                        + std::to_string(placeholder));
        return true;
    }
    void SetRecvWindow(std::uint32_t, HWND) override {}
    void ReportPictureExists(std::uint32_t peer, const std::string& name) override
    {
        existing.push_back(std::to_string(peer) + " " + name);
    }
    std::vector<std::string> asked;
    std::vector<std::string> existing;
};

class MessageRoutesTest : public MainWindowTest {
protected:
    // The assertions in here only leave this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
    // to stop the test as well.
    void SignIn(vortest::Fixture& server)
    {
        ASSERT_TRUE(server.started());
        MakeWindow();
        LoginThroughPanel(dlg(), server.port());
        ASSERT_TRUE(WaitFor([] { return g_bContactsLoaded == 1; }));
        // Texts wait until the lists are in.
        timers.Advance(TIMER_RELEASE_HELD_DELAY_ALL_INFO);
        // The tests count on an arriving text staying in Waiting() instead of opening a chat
        // window.
        g_Settings.bAutoPopupMessage = 0;
    }
    // Keeps the panel's own order, so the first uid is the head of the list.
    std::vector<std::uint32_t> Recent() const
    {
        std::vector<std::uint32_t> uids;
        for (const RecentEntry& entry : m_dlg->ContactsArea().RecentContactsPanel()->Entries())
            uids.push_back(entry.uid);
        return uids;
    }
};

} // namespace

TEST_F(MessageRoutesTest, ATextFromANewSenderMakesItsRecordReachableAndHeadsTheRecentContacts)
{
    vortest::Fixture server("main_server.py");
    ServerLog serverLog(server);
    ASSERT_NO_FATAL_FAILURE(SignIn(server));
    serverLog.Control("SEND MSG -tid 'msg_00010001_00001' -type 'txt' -src '20002' -dst '10001' "
                      "-timenow '20261214070000' -content 'hi'");
    ASSERT_TRUE(WaitFor([&] { return !dlg().Waiting().Items().empty(); }));
    const UserRecord* sender = dlg().FindUser(20002);
    ASSERT_NE(sender, nullptr);
    EXPECT_STREQ(sender->status, "online") << "it just wrote, so it is taken as reachable";
    EXPECT_EQ(Recent(), std::vector<std::uint32_t>{20002});
}

TEST_F(MessageRoutesTest, AnAcknowledgedTextMovesItsAddresseeToTheHeadOfTheRecentContacts)
{
    vortest::Fixture server("main_server.py");
    ServerLog serverLog(server);
    ASSERT_NO_FATAL_FAILURE(SignIn(server));
    serverLog.Control("SEND MSG -tid 'msg_00010001_00001' -type 'txt' -src '20002' -dst '10001' "
                      "-timenow '20261214070000' -content 'hi'");
    // With 20002 already listed, the acknowledgement has an entry to overtake; on an empty list,
    // 20001 at the head would prove nothing about moving.
    ASSERT_TRUE(WaitFor([&] { return Recent() == std::vector<std::uint32_t>{20002}; }));

    // The server's acknowledgements, in order: 1000 itself is not a user to move.
    serverLog.Control("SEND ACK -tid 'msg_00001000_00001'");
    // The number in the middle of the tid names the user: 00020001 gives 20001. Once that one
    // heads the list, the earlier acknowledgement for 1000 has been handled too, so the exact
    // comparison below also shows that it added nobody.
    serverLog.Control("SEND ACK -tid 'msg_00020001_00007'");
    // The emptiness test comes first because front() on an empty vector is undefined.
    ASSERT_TRUE(WaitFor([&] { return !Recent().empty() && Recent().front() == 20001u; }));
    EXPECT_EQ(Recent(), (std::vector<std::uint32_t>{20001, 20002}));
}

TEST_F(MessageRoutesTest, ThePicturesOfATextThatWaitsAreAskedForWhenItArrives)
{
    vortest::Fixture server("main_server.py");
    ServerLog serverLog(server);
    ASSERT_NO_FATAL_FAILURE(SignIn(server));
    // In place before the text is sent, so that both picture calls land in its lists.
    RecordingPictureQueue pictures;
    // One picture is here from an earlier text already: the sender hears so instead of sending it again.
    std::string kept;
    ASSERT_TRUE(UserPicturePath(10001, "kept.gif", &kept));
    // QFile::open creates a file but not its missing folders.
    QDir().mkpath(QFileInfo(QString::fromStdString(kept)).absolutePath());
    QFile file(QString::fromStdString(kept));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("GIF89a");
    file.close();

    // The positions count characters from zero: "look " fills 0 to 4, the first "/:a1?" starts at
    // 5 and ends at 9, and after a space the second starts at 11.
    serverLog.Control("SEND MSG -tid 'msg_00010001_00002' -type 'txt' -src '20002' -dst '10001' "
                      "-timenow '20261214070000' -content 'look /:a1? /:a1?' -img1 'new.gif' -img1pos '5' "
                      "-img2 'kept.gif' -img2pos '11'");
    ASSERT_TRUE(WaitFor([&] { return !dlg().Waiting().Items().empty(); }));
    EXPECT_EQ(dlg().FindChatWindow(20002), nullptr) << "the text waits";
    // View and placeholder are both 0 because no chat window is open to show the picture in.
    EXPECT_EQ(pictures.asked, std::vector<std::string>{"20002 new.gif 0 0"});
    EXPECT_EQ(pictures.existing, std::vector<std::string>{"20002 kept.gif"});
}
