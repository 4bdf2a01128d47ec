/*
 * Drives the picture queue through a fake transfer engine, a fake timer and a fake chat view, so a
 * test decides when time passes and how each transfer ends. A received picture goes to the engine
 * as soon as it is added, while a picture to send waits for the peer's request. The test then
 * writes a state under the peer and serial and advances the timer by one poll, in which the queue
 * reads the state, tells the view and drops the entry. Files share the queue but follow other
 * rules: the poll leaves them alone, and they stay until they are removed by serial.
 */
#include "ChatPictureFolders.h"
#include "ChatRichEd.h"
#include "FakeTimerSource.h"
#include "GbkText.h"
#include "PeerPictureQueue.h"
#include "ServerEvents.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t kOwnUid = 10001;
constexpr std::uint32_t kPeer = 10002;
constexpr std::uint32_t kOther = 10003;

// The transfer engine as the queue drives it: what it was asked, and the states the test gives.
class FakeTransfers : public IPictureTransfers {
public:
    // Counts up from 40, so the first serial handed out is 41 and cannot meet the 3, 4 and 7 that
    // tests choose by hand.
    std::int32_t NextSerial(std::uint32_t) override { return ++serial; }
    bool Receive(std::uint32_t peer, std::int32_t sn, const std::string& path, std::uint32_t, std::uint32_t,
                 int kind) override
    {
        received.push_back({peer, sn, path, kind});
        return true;
    }
    bool Send(std::uint32_t peer, std::int32_t sn, const std::string& path, std::uint32_t, std::uint32_t,
              int kind) override
    {
        sent.push_back({peer, sn, path, kind});
        return sendTaken;
    }
    // Receives and sends look up the same map, so a test must not use one serial for both
    // directions of a peer unless both are to get the same state.
    int ReceiveState(std::uint32_t peer, std::int32_t sn) override { return State(peer, sn); }
    int SendState(std::uint32_t peer, std::int32_t sn) override { return State(peer, sn); }
    void CancelReceive(std::uint32_t peer, std::int32_t sn) override { cancelled.emplace_back(peer, sn); }
    void CancelSend(std::uint32_t peer, std::int32_t sn) override { cancelled.emplace_back(peer, sn); }
    void ReportExists(std::uint32_t peer, const std::string& name) override
    {
        existing.push_back(std::to_string(peer) + " " + name);
    }

    int State(std::uint32_t peer, std::int32_t sn)
    {
        const auto found = states.find({peer, sn});
        // A transfer without a state from the test reports 2, which the queue takes as still
        // running. Nothing therefore ends until a test writes another value: 0 for arrived, 1 or
        // -1 for failed.
        return found == states.end() ? 2 : found->second;
    }

    struct Call {
        std::uint32_t peer;
        std::int32_t serial;
        std::string path;
        int kind;
    };
    std::int32_t serial = 40;
    bool sendTaken = true;
    std::map<std::pair<std::uint32_t, std::int32_t>, int> states;
    std::vector<Call> received;
    std::vector<Call> sent;
    // Cancelled receives and sends land in this one list in call order, and the direction is not
    // kept.
    std::vector<std::pair<std::uint32_t, std::int32_t>> cancelled;
    std::vector<std::string> existing;
};

// A chat view: keeps what it is told to show.
class FakeView : public IWindowReceiver {
public:
    // Copies the id and path out of the record, so a test can look at them after the call is over.
    // The 1 says the message was taken; others get 0 and leave no trace.
    LRESULT OnWindowMessage(UINT msg, WPARAM, LPARAM lParam) override
    {
        if (msg != WM_REPLACE_PICTURE)
            return 0;
        const auto* record = reinterpret_cast<const ReplacePictureRecord*>(lParam);
        shown.emplace_back(record->id, record->path);
        return 1;
    }
    HWND hwnd() const { return m_registration.hwnd(); }

    std::vector<std::pair<int, std::string>> shown;

private:
    QObject m_object;
    // Declared last because it is built from m_object, and so that it is destroyed first, while
    // the object and the list that messages are written to still exist.
    CWindowRegistration m_registration{*this, m_object};
};

// Builds a message as if kPeer had sent it. The texts are copied without a length check, so they
// must be short enough for the record's fields.
NtFileRecord TransferMessage(const char* subcmd, const char* fname, std::int32_t sn, bool go, const char* type)
{
    NtFileRecord record;
    record.src = kPeer;
    std::strcpy(record.subcmd, subcmd);
    std::strcpy(record.fname, fname);
    std::strcpy(record.type, type);
    record.sn = sn;
    record.isGo = go ? 1 : 0;
    return record;
}

class PeerPictureQueueTest : public ::testing::Test {
protected:
    // The user's folders depend on the uid, so the login comes before any test asks for a path.
    void SetUp() override { m_queue.SetLoginUser(kOwnUid); }

    std::string ImagePath(const std::string& name) { return m_queue.ImageFolder() + name; }

    // Makes the parent folders first, since opening a file for writing does not create them. The
    // file is closed on return, so its bytes are on disk for the next step. A failed ASSERT leaves
    // only this helper, not the test that called it.
    void WriteFile(const std::string& path, const QByteArray& bytes = "GIF89a")
    {
        QDir().mkpath(QFileInfo(GbkToQString(path)).absolutePath());
        QFile file(GbkToQString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    vortest::TempHome m_home;
    CFakeTimerSource m_timers;
    FakeTransfers m_transfers;
    // Stands after the home, the timers and the transfers, so it is built when they exist and
    // destroyed before they go; it holds a pointer to m_transfers throughout.
    CChatPictureQueue m_queue{&m_transfers};
    FakeView m_view;
};

} // namespace

TEST_F(PeerPictureQueueTest, TheUsersFoldersAreMadeAtLogin)
{
    for (const char* folder : {"Users/10001/Image", "Users/10001/ScrCache", "Users/10001/UserHead/UserImage"})
        EXPECT_TRUE(QFileInfo(m_home.file(folder)).isDir()) << folder;
    EXPECT_EQ(m_queue.ImageFolder(), UserImageFolder(kOwnUid));
    EXPECT_TRUE(QFileInfo(GbkToQString(m_queue.ErrorPicture())).isFile());
    // If both were the same file, a failed picture would look like one still on its way.
    EXPECT_NE(m_queue.ErrorPicture(), m_queue.ReceivingPicture());
}

TEST_F(PeerPictureQueueTest, FoldersComeBackAndNamesStayInsideTheImageFolder)
{
    // Removes what the login in SetUp made, so the folders checked below can only come from
    // CreateUserFolders.
    QDir(m_home.file("Users/10001")).removeRecursively();
    std::string path;
    ASSERT_TRUE(m_queue.CreateUserFolders("a.jpg", &path));
    EXPECT_EQ(path, ImagePath("a.jpg"));
    EXPECT_TRUE(QFileInfo(m_home.file("Users/10001/ScrCache")).isDir());
    EXPECT_TRUE(QFileInfo(m_home.file("Users/10001/UserHead")).isDir());

    vortest::LogCapture log;
    // The bare name of "a/.." is ".." and that of "x/" is empty, so neither names a file. The
    // explicit length 7 keeps the zero byte inside the third name; without it the string would end
    // at "a" and be a valid name.
    for (const std::string& bad : {std::string(".."), std::string("a/.."), std::string("a\0b.jpg", 7),
                                   std::string("x/")}) {
        // Without this the first round would still hold the path of a.jpg, and the check for an
        // empty path would fail although nothing was written.
        path.clear();
        EXPECT_FALSE(m_queue.CreateUserFolders(bad, &path)) << bad;
        EXPECT_TRUE(path.empty());
    }
    EXPECT_FALSE(log.lines(QStringLiteral("picture dropped")).isEmpty());
}

TEST_F(PeerPictureQueueTest, APeersPictureNameKeepsOnlyItsBareNameCutToTheField)
{
    // The field takes 151 bytes. The name of 300 letters plus ".jpg" is 304 bytes long and keeps
    // its first 151, losing the extension. In the last case byte 151 is the first half of a
    // two-byte character; keeping it would leave a broken GBK name, so only 150 bytes remain.
    const struct {
        std::string name;
        std::string stored;
    } cases[] = {
        {"../../x.jpg", "x.jpg"},
        {"..\\..\\y.jpg", "y.jpg"},
        {"/etc/z.jpg", "z.jpg"},
        {std::string(300, 'n') + ".jpg", std::string(151, 'n')},
        // A two-byte character across the cut goes whole.
        {std::string(150, 'n') + "\xD1\xF9.jpg", std::string(150, 'n')},
    };
    for (const auto& c : cases) {
        std::string path;
        ASSERT_TRUE(m_queue.CreateUserFolders(c.name, &path)) << c.name;
        EXPECT_EQ(path, ImagePath(c.stored)) << c.name;
    }
}

TEST_F(PeerPictureQueueTest, ALocalCopyIsFoundInTheImageFolderBeforeThePortraits)
{
    std::string path;
    // The three steps build up the order: no copy at all, then one among the portraits only, then
    // one in both places, where the image folder wins.
    EXPECT_FALSE(m_queue.GetUserImagePath("p.jpg", &path));
    WriteFile(QStringToGbk(m_home.file("Users/10001/UserHead/p.jpg")));
    ASSERT_TRUE(m_queue.GetUserImagePath("p.jpg", &path));
    EXPECT_EQ(path, QStringToGbk(m_home.file("Users/10001/UserHead/p.jpg")));
    WriteFile(ImagePath("p.jpg"));
    ASSERT_TRUE(m_queue.GetUserImagePath("p.jpg", &path));
    EXPECT_EQ(path, ImagePath("p.jpg"));
    // The path would lead to the file just found, yet it is refused. A lookup takes no folders in
    // a name, whereas CreateUserFolders cuts them off and goes on.
    EXPECT_FALSE(m_queue.GetUserImagePath("../Image/p.jpg", &path));
}

TEST_F(PeerPictureQueueTest, ClearingTheScreenCacheKeepsItsSubfolders)
{
    const QString cache = m_home.file("Users/10001/ScrCache/");
    WriteFile(QStringToGbk(cache + "shot1.bmp"));
    WriteFile(QStringToGbk(cache + "keep/inner.bmp"));
    // Only files lying directly in the cache folder go; a subfolder stays with its contents.
    m_queue.ClearScreenCache();
    EXPECT_FALSE(QFileInfo::exists(cache + "shot1.bmp"));
    EXPECT_TRUE(QFileInfo::exists(cache + "keep/inner.bmp"));
}

TEST_F(PeerPictureQueueTest, AReceivedPictureEndsInItsViewByTheTransferState)
{
    struct Case {
        int state;
        bool arrived;
    };
    for (const Case c : {Case{0, true}, Case{1, false}, Case{-1, false}}) {
        SCOPED_TRACE(c.state);
        // The state gives each round its own file: 0 makes in1.jpg, 1 makes in2.jpg and -1 makes
        // in0.jpg. No round meets a file left by another.
        const std::string path = ImagePath("in" + std::to_string(c.state + 1) + ".jpg");
        ASSERT_TRUE(m_queue.AddRecvPicture(kPeer, path, m_view.hwnd(), 50001));
        // The receive starts inside AddRecvPicture, so the last recorded call is this picture's
        // and carries the serial the queue chose.
        const FakeTransfers::Call call = m_transfers.received.back();
        EXPECT_EQ(call.peer, kPeer);
        EXPECT_EQ(call.path, path);
        EXPECT_EQ(call.kind, CChatPictureQueue::kPicture);
        ASSERT_NE(m_queue.FindRecv(kPeer, call.serial), nullptr);
        // The fake engine writes no file, so the test puts one there: the whole picture for state
        // 0, the part that came for the failures.
        WriteFile(path);

        // This poll still reads state 2 and must leave the entry alone; the next one, after the
        // state is set, ends it.
        m_timers.Advance(CChatPictureQueue::kPollMs);
        EXPECT_TRUE(m_view.shown.empty()) << "still running";
        m_transfers.states[{kPeer, call.serial}] = c.state;
        m_timers.Advance(CChatPictureQueue::kPollMs);

        ASSERT_EQ(m_view.shown.size(), 1u);
        EXPECT_EQ(m_view.shown[0].first, 50001);
        EXPECT_EQ(m_view.shown[0].second, c.arrived ? path : m_queue.ErrorPicture());
        EXPECT_EQ(QFileInfo::exists(GbkToQString(path)), c.arrived) << "a partial file goes";
        EXPECT_EQ(m_queue.FindRecv(kPeer, call.serial), nullptr);
        EXPECT_EQ(m_transfers.cancelled.back(), std::make_pair(kPeer, call.serial)) << "the manager's item is freed";
        EXPECT_TRUE(m_queue.IsIdle(kPeer));
        // The view outlives the round, and each round expects exactly one message.
        m_view.shown.clear();
    }
}

TEST_F(PeerPictureQueueTest, ThePeersSecondRequestForOnePictureIsNotQueued)
{
    const std::string path = ImagePath("same.jpg");
    ASSERT_TRUE(m_queue.AddRecvPicture(kPeer, path, m_view.hwnd(), 50001));
    // A receive is a duplicate when both peer and path match. The refused call does not replace
    // the first placeholder either: 50001 is the one shown at the end.
    EXPECT_FALSE(m_queue.AddRecvPicture(kPeer, path, m_view.hwnd(), 50002));
    EXPECT_TRUE(m_queue.AddRecvPicture(kOther, path, 0, 50003)) << "another peer's picture of that name";
    EXPECT_EQ(m_queue.CountPendingRecvs(kPeer), 1);

    // No file is written here; the state alone makes the queue tell the view.
    m_transfers.states[{kPeer, m_transfers.received[0].serial}] = 0;
    m_timers.Advance(CChatPictureQueue::kPollMs);
    ASSERT_EQ(m_view.shown.size(), 1u);
    EXPECT_EQ(m_view.shown[0].first, 50001);
}

TEST_F(PeerPictureQueueTest, AClosedWindowsPictureStillArrivesWithoutAMessage)
{
    const std::string path = ImagePath("late.jpg");
    ASSERT_TRUE(m_queue.AddRecvPicture(kPeer, path, m_view.hwnd(), 50001));
    // A window of 0 detaches the peer's receives from their view without stopping them.
    m_queue.SetRecvWindow(kPeer, 0);
    WriteFile(path);
    m_transfers.states[{kPeer, m_transfers.received[0].serial}] = 0;
    m_timers.Advance(CChatPictureQueue::kPollMs);
    EXPECT_TRUE(m_view.shown.empty());
    EXPECT_TRUE(QFileInfo::exists(GbkToQString(path)));
    EXPECT_TRUE(m_queue.IsIdle(kPeer));

    // A window that opens later takes the picture's view back.
    ASSERT_TRUE(m_queue.AddRecvPicture(kPeer, ImagePath("later.jpg"), 0, 0));
    // The entry was added with its full path but is found by its bare name. It has no window yet,
    // so it can take this one.
    EXPECT_TRUE(m_queue.SetRecvInfo(kPeer, "later.jpg", m_view.hwnd(), 50009));
    EXPECT_FALSE(m_queue.SetRecvInfo(kPeer, "other.jpg", m_view.hwnd(), 50010));
    EXPECT_EQ(m_queue.FindRecvByName(kPeer, "later.jpg")->placeholder, 50009);
    // A second text of the same name finds the picture shown already: the first placeholder keeps it.
    EXPECT_FALSE(m_queue.SetRecvInfo(kPeer, "later.jpg", m_view.hwnd(), 50011));
    EXPECT_EQ(m_queue.FindRecvByName(kPeer, "later.jpg")->placeholder, 50009);
    // Once its window has gone, the next window to open takes it.
    m_queue.SetRecvWindow(kPeer, 0);
    EXPECT_TRUE(m_queue.SetRecvInfo(kPeer, "later.jpg", m_view.hwnd(), 50012));
    EXPECT_EQ(m_queue.FindRecvByName(kPeer, "later.jpg")->placeholder, 50012);
}

TEST_F(PeerPictureQueueTest, APictureToSendWaitsUntilThePeerAsksOrHasIt)
{
    const std::string first = ImagePath("one.jpg");
    const std::string second = ImagePath("two.jpg");
    ASSERT_TRUE(m_queue.AddSendPicture(kPeer, first));
    ASSERT_TRUE(m_queue.AddSendPicture(kPeer, second));
    EXPECT_FALSE(m_queue.AddSendPicture(kPeer, first));
    EXPECT_EQ(m_queue.CountPendingSends(kPeer), 2);
    // Ten polls pass without a request, which also shows that a waiting picture does not run out
    // in that time.
    m_timers.Advance(CChatPictureQueue::kPollMs * 10);
    EXPECT_TRUE(m_transfers.sent.empty()) << "nothing goes before the peer asks";
    EXPECT_EQ(m_queue.CountPendingSends(kPeer), 2);

    // Requests for a file, answers and other messages start nothing.
    EXPECT_TRUE(m_queue.OnTransferMessage(TransferMessage("arrange", "one.jpg", 7, true, "2")));
    EXPECT_TRUE(m_queue.OnTransferMessage(TransferMessage("arrange", "one.jpg", 7, false, "1")));
    EXPECT_TRUE(m_queue.OnTransferMessage(TransferMessage("launch", "one.jpg", 7, true, "1")));
    EXPECT_TRUE(m_transfers.sent.empty());

    // Each of the three messages above differs from this one in a single field: the type, the go
    // flag or the subcommand. All of them must be right before a send starts.
    m_queue.OnTransferMessage(TransferMessage("arrange", "one.jpg", 7, true, "1"));
    ASSERT_EQ(m_transfers.sent.size(), 1u);
    // The serial is the one in the peer's request, not one from NextSerial, because the peer
    // already knows its receive by that number.
    EXPECT_EQ(m_transfers.sent[0].serial, 7);
    EXPECT_EQ(m_transfers.sent[0].path, first);
    EXPECT_NE(m_queue.FindSend(kPeer, 7), nullptr);
    m_queue.OnTransferMessage(TransferMessage("arrange", "one.jpg", 7, true, "1"));
    EXPECT_EQ(m_transfers.sent.size(), 1u) << "a repeated request starts no second send";

    // The peer has this picture already, so its entry goes without being sent, and one.jpg, which
    // is under way, is not touched.
    m_queue.OnTransferMessage(TransferMessage("exist", "two.jpg", 0, true, ""));
    EXPECT_EQ(m_queue.FindSendByName(kPeer, "two.jpg"), nullptr);
    EXPECT_EQ(m_queue.CountPendingSends(kPeer), 1);

    m_transfers.states[{kPeer, 7}] = 0;
    m_timers.Advance(CChatPictureQueue::kPollMs);
    EXPECT_TRUE(m_queue.IsIdle(kPeer));
    EXPECT_EQ(m_transfers.cancelled.back(), std::make_pair(kPeer, 7));
}

TEST_F(PeerPictureQueueTest, CancellingAUserEndsPicturesButKeepsFiles)
{
    const std::string partial = ImagePath("part.jpg");
    ASSERT_TRUE(m_queue.AddRecvPicture(kPeer, partial, m_view.hwnd(), 50001));
    WriteFile(partial);
    ASSERT_TRUE(m_queue.AddSendPicture(kPeer, ImagePath("out.jpg")));
    // The same path is accepted for another peer, and its entry must outlive the cancelling of
    // kPeer below.
    ASSERT_TRUE(m_queue.AddSendPicture(kOther, ImagePath("out.jpg")));
    // Files come with the caller's serial and go to the engine at once in both directions, unlike
    // a picture to send.
    m_queue.AddRecvFile(kPeer, ImagePath("doc.txt"), 3, 100, 0);
    m_queue.AddSendFile(kPeer, ImagePath("up.txt"), 4, 100, 0);
    EXPECT_EQ(m_transfers.received.back().kind, CChatPictureQueue::kFile);
    EXPECT_EQ(m_transfers.sent.back().kind, CChatPictureQueue::kFile);
    EXPECT_EQ(m_queue.CountPendingRecvs(kPeer), 1) << "files are not pictures";

    m_queue.CancelUser(kPeer);
    // Idle means no pictures: the files with serials 3 and 4 are still queued for this peer.
    EXPECT_TRUE(m_queue.IsIdle(kPeer));
    // The part that came is deleted as after a failed transfer, but the view is not told and the
    // error picture is not shown.
    EXPECT_FALSE(QFileInfo::exists(GbkToQString(partial)));
    EXPECT_TRUE(m_view.shown.empty());
    EXPECT_NE(m_queue.FindRecv(kPeer, 3), nullptr);
    EXPECT_NE(m_queue.FindSend(kPeer, 4), nullptr);
    EXPECT_FALSE(m_queue.IsIdle(kOther));

    // Files stay until the chat window removes them; the poll never ends them.
    m_transfers.states[{kPeer, 3}] = 0;
    // State 0 would end a picture in this poll, while the file's entry is still there afterwards.
    m_timers.Advance(CChatPictureQueue::kPollMs);
    ASSERT_NE(m_queue.FindRecv(kPeer, 3), nullptr);
    m_queue.RemoveRecv(kPeer, 3);
    m_queue.RemoveSend(kPeer, 4);
    EXPECT_EQ(m_queue.FindRecv(kPeer, 3), nullptr);
    EXPECT_EQ(m_queue.FindSend(kPeer, 4), nullptr);
}

TEST_F(PeerPictureQueueTest, PathsThatDoNotFitOrNameNoFileAreRefused)
{
    vortest::LogCapture log;
    const std::string longName(300, 'a');
    EXPECT_FALSE(m_queue.AddRecvPicture(kPeer, ImagePath(longName), m_view.hwnd(), 50001));
    EXPECT_FALSE(m_queue.AddSendPicture(kPeer, ImagePath(longName)));
    EXPECT_FALSE(log.lines(QStringLiteral("too long")).isEmpty());
    EXPECT_FALSE(m_queue.AddRecvPicture(kPeer, "bare.jpg", m_view.hwnd(), 50001)) << "no folder";
    // The path ends with the folder's slash, so the name is empty.
    EXPECT_FALSE(m_queue.AddRecvPicture(kPeer, ImagePath(""), m_view.hwnd(), 50001));
    EXPECT_TRUE(m_transfers.received.empty());
    // The timer runs only for queued entries, and every add above was refused.
    EXPECT_FALSE(m_queue.TimerRunning());
}

TEST_F(PeerPictureQueueTest, WithoutATransferEngineNothingIsQueued)
{
    CChatPictureQueue queue(nullptr);
    // The paths come from the fixture's queue and are valid, so they give no reason for a refusal.
    EXPECT_FALSE(queue.AddRecvPicture(kPeer, ImagePath("x.jpg"), m_view.hwnd(), 50001));
    EXPECT_FALSE(queue.AddSendPicture(kPeer, ImagePath("x.jpg")));
    queue.AddRecvFile(kPeer, ImagePath("x.txt"), 1, 1, 0);
    EXPECT_EQ(queue.FindRecv(kPeer, 1), nullptr);
    EXPECT_FALSE(queue.StartSendPicture(kPeer, "x.jpg", 1));
    // Cancelling and polling must get through without an engine to call.
    queue.CancelUser(kPeer);
    queue.Poll();
    EXPECT_FALSE(queue.TimerRunning());
}

TEST_F(PeerPictureQueueTest, TheQueueGoesWithItsTimerRunning)
{
    // Measured instead of taken as zero, so timers that exist already do not matter.
    const std::size_t before = m_timers.ActiveTimers();
    {
        CChatPictureQueue queue(&m_transfers);
        ASSERT_TRUE(queue.AddSendPicture(kPeer, ImagePath("x.jpg")));
        EXPECT_TRUE(queue.TimerRunning());
        EXPECT_EQ(m_timers.ActiveTimers(), before + 1);
    }
    EXPECT_EQ(m_timers.ActiveTimers(), before);
    // A timer left behind would fire here and call into the destroyed queue.
    m_timers.Advance(CChatPictureQueue::kPollMs * 3);
}

TEST_F(PeerPictureQueueTest, AKnownPictureIsReportedToThePeer)
{
    m_queue.ReportPictureExists(kPeer, "have.jpg");
    // The peer's uid and the name reach the engine unchanged, without an entry being queued first.
    EXPECT_EQ(m_transfers.existing, std::vector<std::string>{"10002 have.jpg"});
}
