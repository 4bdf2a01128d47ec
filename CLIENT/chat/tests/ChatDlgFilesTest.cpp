/*
 * Drives the chat window through its file exchange with one peer and checks the messages it sends,
 * the notices and links in its history, and the transfers it hands to the queue. The user's side
 * is played by mouse clicks, drops and scripted prompter answers; the peer's side by messages
 * built as text, read back and delivered to the window, or by older records sent as window
 * notifications. A fake queue, opener, engine host and packet transport keep what they receive, so
 * no real transfer or desktop program runs. A test first opens the window with a newer or an older
 * peer, since the version known at that moment decides which exchange is used. Waiting times run
 * on the fixture's clock, which moves when a test advances it. Tests of the block exchange must
 * also set the table's transport before starting the table, and shut the table down before taking
 * the transport away.
 */
#include "CTransferManage.h"
#include "ChatDlgTestSupport.h"
#include "ChatExchange.h"
#include "ChatFileTasks.h"
#include "ChatLink.h"
#include "ChatPictureQueue.h"
#include "ChatSubPage.h"
#include "ChatTestFakes.h"
#include "DirectTransferSession.h"
#include "FexTable.h"
#include "FilePage.h"
#include "FileExistDlg.h"
#include "FileRequestList.h"
#include "FixtureLog.h"
#include "MyButton.h"
#include "NtFileBuilders.h"
#include "NtFileMessage.h"
#include "ServerEvents.h"
#include "SessionState.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

using namespace chattest;

namespace {

// The program's queue of pictures and files as the window drives it for files.
class FileQueue : public IChatPictureQueue {
public:
    // One queued transfer. The serial alone does not identify it: a send and a receive may bear
    // the same number, so lookups and removals compare the direction as well. The length is the
    // whole file's, and the offset is where the transfer starts.
    struct File {
        std::string path;
        std::int32_t serial;
        std::int64_t length;
        std::int64_t offset;
        bool sending;
    };
    int CountPendingSends(std::uint32_t) override { return 0; }
    bool AddSendPicture(std::uint32_t, const std::string&) override { return false; }
    bool AddRecvPicture(std::uint32_t, const std::string&, HWND, int) override { return false; }
    void SetRecvWindow(std::uint32_t, HWND) override {}
    void ReportPictureExists(std::uint32_t, const std::string&) override {}
    // Only notes the request and reports success; no byte is moved. Files on disk therefore keep
    // their size through a whole test, and a completion never arrives by itself.
    bool AddSendFile(std::uint32_t, const std::string& path, std::int32_t serial, std::int64_t length,
                     std::int64_t offset) override
    {
        files.push_back({path, serial, length, offset, true});
        return true;
    }
    bool AddRecvFile(std::uint32_t, const std::string& path, std::int32_t serial, std::int64_t length,
                     std::int64_t offset) override
    {
        files.push_back({path, serial, length, offset, false});
        return true;
    }
    // Looks for the serial in the given direction and ignores the user, as the tests have one
    // peer. Either output pointer may be null. On a miss both outputs stay untouched, so the
    // caller has to go by the return value.
    bool FindQueued(std::uint32_t, std::int32_t serial, bool sending, std::string* path, bool* isFile) override
    {
        for (const File& file : files) {
            if (file.serial == serial && file.sending == sending) {
                if (path)
                    *path = file.path;
                if (isFile)
                    *isFile = true;
                return true;
            }
        }
        return false;
    }
    void RemoveOutgoing(std::uint32_t, std::int32_t serial) override { Remove(serial, true); }
    void RemoveIncoming(std::uint32_t, std::int32_t serial) override { Remove(serial, false); }
    // Depends on the picture count alone, not on the list of files. A test sets the count to 1 to
    // make the window believe a picture is still on its way.
    bool IsIdle(std::uint32_t) override { return pictures == 0; }
    void CancelUser(std::uint32_t) override { ++cancelledUser; }

    // Erases each entry with this serial and direction, and notes the serial even when no entry
    // matched.
    void Remove(std::int32_t serial, bool sending)
    {
        std::erase_if(files, [&](const File& file) { return file.serial == serial && file.sending == sending; });
        removed.push_back(serial);
    }

    std::vector<File> files;
    std::vector<std::int32_t> removed;
    int pictures = 0;
    int cancelledUser = 0;
};

// What the engine would relay to the peer.
class EngineHost : public TransferManageHost {
public:
    // Keeps a copy of the text and returns 1, so the engine's announcements can be read back in
    // the order they were made.
    int SendNftText(const char* text) override
    {
        sent.emplace_back(text);
        return 1;
    }
    void RequestPeerLink(std::uint32_t) override {}
    int IsPeerReached(std::uint32_t) override { return 0; }
    void PingPeer(std::uint32_t) override {}
    std::vector<std::string> sent;
};

// Stands in for the desktop: it keeps each address and reports success, so a click on a link can
// be checked without a program starting.
class RecordingOpener : public ChatUrlOpener {
public:
    bool OpenUrl(const QString& url) override
    {
        opened.push_back(url);
        return true;
    }
    std::vector<QString> opened;
};

// A prompter whose save chooser first lets something happen, as a user who takes a while to choose.
class SlowSavePrompter final : public IPrompter {
public:
    // Installs itself as the prompter while the last member is initialised, when the callback and
    // the answer are already in place. The prompter it displaced is remembered and put back by the
    // destructor, so an object of this class must end before that earlier prompter does.
    explicit SlowSavePrompter(std::function<void()> meanwhile, QString answer)
        : m_meanwhile(std::move(meanwhile)), m_answer(std::move(answer)), m_previous(SetPrompter(this))
    {
    }
    ~SlowSavePrompter() override { SetPrompter(m_previous); }
    int MessageBox(QWidget*, const QString&, const QString&, UINT) override { return IDCANCEL; }
    QString GetOpenFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    // The callback runs to its end before the answer is returned. Whatever it delivers therefore
    // reaches the window while the window is still inside its call to the chooser.
    QString GetSaveFileName(QWidget*, const QString&, const QString&, const QString&) override
    {
        m_meanwhile();
        return m_answer;
    }
    QString GetFolderName(QWidget*, const QString&) override { return {}; }
    bool ChooseFont(QWidget*, PromptFont&) override { return false; }

private:
    std::function<void()> m_meanwhile;
    QString m_answer;
    IPrompter* m_previous;
};

// The exchange table's relayed packets, kept instead of sent.
class RelayedPackets : public FexTransport {
public:
    // Returns 0 and keeps nothing, so only relayed packets are counted by the tests.
    int SendDirect(std::uint32_t, int, int, bool, const char*, int) override { return 0; }
    // Packets can come from the exchange's worker while the test polls the count, hence the lock
    // around each access. The length is passed on explicitly because a packet is binary and may
    // contain zero bytes.
    int SendRelayed(std::uint32_t, std::uint32_t, const char* packet, int length) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_packets.emplace_back(packet, static_cast<std::size_t>(length));
        return 1;
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_packets.size();
    }
    // Returns a copy made under the lock, which stays valid while further packets arrive. With no
    // packet yet it is an empty string.
    std::string Last()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_packets.empty() ? std::string() : m_packets.back();
    }

private:
    std::mutex m_lock;
    std::vector<std::string> m_packets;
};

class ChatDlgFilesTest : public ChatDlgTest {
protected:
    // The base fixture comes first. The settings then go back to their defaults, so nothing a
    // former test chose shows up here, and the queue is registered before any test opens a window.
    void SetUp() override
    {
        ChatDlgTest::SetUp();
        g_ClientSettings = ClientSettings();
        SetChatPictureQueue(&m_queue);
        m_engine.Init(kOwnUid, "", 0, &m_engineHost);
    }

    // Deletes the window while the queue is still registered, then runs the deletions Qt has
    // postponed, which would otherwise wait for an event loop that no longer turns. Only then is
    // the queue pointer cleared and the base taken down. Deleting is harmless when the window is
    // already null.
    void TearDown() override
    {
        delete m_dlg.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetChatPictureQueue(nullptr);
        ChatDlgTest::TearDown();
    }

    // Feeds the peer's version to the engine before opening, so the window finds a peer that takes
    // the newer exchange. The opener can be set only afterwards, because it belongs to the window
    // that has just been opened.
    CChatDlg& OpenWithVersion()
    {
        // The peer's engine answered the window's version announcement.
        NtFileRecord version;
        version.src = kPeerUid;
        SetRecordText(version.subcmd, "version");
        SetRecordText(version.version, "v0.01");
        m_engine.OnNftMessage(version);
        Open();
        m_dlg->Files().SetFileOpener(&m_opener);
        return *m_dlg;
    }

    // Writes a file of exactly the given size, replacing one of the same name. The name is UTF-8
    // and may contain folders, but those must exist already. The file is flushed and closed when
    // the local object goes, before the caller uses the path.
    QString MakeFile(const char* name, qint64 size)
    {
        const QString path = QDir(m_home.path()).filePath(QString::fromUtf8(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        return path;
    }

    // Hands the window an "NTFile" message of the peer as the main window does.
    void Deliver(const char* message)
    {
        NtFileMessage read;
        // An assertion in a helper leaves only the helper. The test goes on after a message that
        // could not be read, though it is marked as failed.
        ASSERT_TRUE(ReadNtFileMessage(message, read)) << message;
        IChatPeerEvents& window = *m_dlg;
        window.OnPeerFileMessage(read);
    }

    // The name is given as the bytes that travel, so Chinese names are passed through Gbk first.
    // The length has 64 bits to allow offers above 4 GB.
    void PeerOffers(const std::string& name, std::uint64_t total, std::int32_t serial)
    {
        char message[CMD_MSG_BUFFER_SIZE];
        ASSERT_TRUE(BuildNtFileLaunch("1", kPeerUid, kOwnUid, name.c_str(), total, serial, "v0.01", message,
                                      sizeof message));
        Deliver(message);
    }

    // The first number is the serial of this window's offer, the second the one the peer gives the
    // transfer; the builder takes them the other way round. After an answer with 44 as the
    // transfer, the queue entry bears 44 and no longer the offer's serial.
    void PeerAnswers(std::int32_t sendSerial, std::int32_t transfer, std::uint64_t offset, const char* result)
    {
        char message[CMD_MSG_BUFFER_SIZE];
        ASSERT_TRUE(BuildNtFileLaunchAnswer("1", kPeerUid, kOwnUid, transfer, sendSerial, offset, "v0.01", result,
                                            message, sizeof message));
        Deliver(message);
    }

    // With the status "request" the serial is that of the peer's offer. With "recv" or "send" it
    // is that of a queued transfer, and the word tells the peer's part in it: "recv" ends a file
    // this window is sending.
    void PeerCancels(std::int32_t serial, const char* status)
    {
        char message[CMD_MSG_BUFFER_SIZE];
        ASSERT_TRUE(BuildNtFileCancel("1", kPeerUid, kOwnUid, serial, status, message, sizeof message));
        Deliver(message);
    }

    // The status tells the peer's part here too, so "recv" concerns a file that this window sends.
    void PeerFails(std::int32_t serial, const char* status, int code)
    {
        char message[CMD_MSG_BUFFER_SIZE];
        ASSERT_TRUE(BuildNtFileError("1", kPeerUid, kOwnUid, serial, status, code, message, sizeof message));
        Deliver(message);
    }

    // Clicks the last place the text stands in the history, as the user does.
    void Click(const QString& text)
    {
        CChatRichEd* history = m_dlg->HistoryEdit();
        // The search starts at the end of the document and runs backwards, so a word that stands
        // in several notices is found in the newest one.
        const QTextCursor found = history->document()->find(text, history->document()->characterCount(),
                                                            QTextDocument::FindBackward);
        ASSERT_FALSE(found.isNull()) << text.toStdString();
        const QPoint at = PointOfCharacter(*history, found.selectionStart());
        QTest::mouseMove(history->viewport(), at);
        QTest::mouseClick(history->viewport(), Qt::LeftButton, {}, at);
    }

    void Drop(const QString& path, QPoint at) { Drop(QStringList{path}, at); }

    // Sends the enter event before the drop, in the order of a real drag, with the same data for
    // both. The point is in the window's coordinates. Both handlers have finished when this
    // returns, so a test can check the outcome at once.
    void Drop(const QStringList& paths, QPoint at)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls.push_back(QUrl::fromLocalFile(path));
        data.setUrls(urls);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(m_dlg, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(m_dlg, &drop);
    }

    // Returns copies in the order of sending. "launch" covers this window's offers, which carry a
    // request field, as well as its answers to the peer's offers, which carry a result field.
    std::vector<std::string> SentOf(const char* subcmd) const
    {
        std::vector<std::string> found;
        for (const std::string& message : m_transport.sent) {
            if (Field(message, "cmd") == "NTFile" && Field(message, "subcmd") == subcmd)
                found.push_back(message);
        }
        return found;
    }

    // Acts once on the next modal window, while the window that opened it waits in its loop.
    static std::unique_ptr<QTimer> WhenModal(std::function<void(QWidget*)> act)
    {
        // The timer fires on every turn of the event loop, including the loop a modal window runs
        // itself. The caller has to hold the returned timer until its click is done: once the
        // timer is destroyed, nobody acts on the modal window and it would wait for ever.
        auto timer = std::make_unique<QTimer>();
        timer->setInterval(0);
        QTimer* raw = timer.get();
        QObject::connect(raw, &QTimer::timeout, [raw, act = std::move(act)] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                // Stopped before acting, because the action may let the event loop turn again
                // while the same window is still modal, and it would then run twice.
                raw->stop();
                act(modal);
            }
        });
        timer->start();
        return timer;
    }

    // Counts the places that still react to a click. Words of an old link stay in the history as
    // plain text and are not counted.
    int Links() const { return static_cast<int>(m_dlg->HistoryEdit()->Links().size()); }

    // An older client's offer, answer or channel change as the main window hands it over.
    void OlderMessage(const char* result, const std::string& name, const char* ext, std::uint32_t size,
                      std::int32_t mode = 0, std::uint32_t offset = 0, int change = 0)
    {
        // The record lives on the stack and travels as a pointer. That works because SendMessage
        // returns only after the window has dealt with it. Name and extension are separate fields
        // here, so "plan" and ".doc" make up one file name.
        FileRequestRecord record;
        record.src = kPeerUid;
        SetRecordText(record.result, result);
        SetRecordText(record.filename, name.c_str());
        SetRecordText(record.fileext, ext);
        SetRecordText(record.version, "A1.90.070101");
        record.filesize = size;
        record.filesn = 1;
        record.mode = mode;
        record.offset = offset;
        record.chgmode = change;
        SendMessage(m_dlg->GetSafeHwnd(), WM_CHAT_NOTIFY, CHATNOTIFY_FILE_REQUEST, reinterpret_cast<LPARAM>(&record));
    }

    // A peer whose client speaks only the older exchange: its engine never answered, its version is known.
    void OpenWithOlderPeer()
    {
        // Must be set before the window opens. The engine is deliberately told nothing, which is
        // what makes this peer differ from the one of OpenWithVersion.
        SetRecordText(m_peer.clientVersion, "A1.90.070101");
        Open();
        m_dlg->Files().SetFileOpener(&m_opener);
    }

    // Compares the whole caption and returns null when no button bears it, so a changed caption
    // shows up as a null button.
    CMyButton* ButtonOf(const QString& text) const
    {
        for (CMyButton* button : m_dlg->findChildren<CMyButton*>()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }

    // Registered by address in SetUp and unregistered in TearDown, before the fixture's members
    // go.
    FileQueue m_queue;
    // Declared before the engine that is given its address. Members are destroyed in reverse
    // order, so the host outlives the engine.
    EngineHost m_engineHost;
    CTransferManage m_engine;
    RecordingOpener m_opener;
    PictureControlClass m_pictureClass;
};

} // namespace

// ---- Offering ----

TEST_F(ChatDlgFilesTest, TheFileButtonOffersTheChosenFileAndItsCancelLinkWithdrawsIt)
{
    OpenWithVersion();
    const QString path = MakeFile("报价单.xls", 2500);
    m_prompter.AnswerFile(path);
    QTest::mouseClick(ButtonOf(QStringLiteral("文件")), Qt::LeftButton);

    const auto launches = SentOf("launch");
    ASSERT_EQ(launches.size(), 1u);
    // The offer carries the name in GBK, so it is compared with converted bytes and not with the
    // UTF-8 literal.
    EXPECT_EQ(Field(launches[0], "fname"), Gbk("报价单.xls"));
    EXPECT_EQ(Field(launches[0], "total"), "2500");
    EXPECT_EQ(Field(launches[0], "request"), "go");
    // The notice shows a rounded size: 2500 / 1024 = 2.44, hence 2.4 KB, while the offer itself
    // carries the exact 2500.
    EXPECT_TRUE(History().contains(QStringLiteral("等待 乙方 接收文件“报价单.xls(2.4 KB)”，请等待回应或者 取消 该请求。")))
        << History().toStdString();
    EXPECT_EQ(m_dlg->Files().CountFileTransfers(), 1);
    EXPECT_EQ(m_host.touched, std::vector<std::uint32_t>{kPeerUid});

    Click(QStringLiteral("取消"));
    const auto cancels = SentOf("cancel");
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(Field(cancels[0], "status"), "request");
    // The withdrawal names the offer by the serial it was launched with; this is how the peer can
    // tell which of several offers is gone.
    EXPECT_EQ(Field(cancels[0], "sn"), Field(launches[0], "sendsn"));
    EXPECT_TRUE(History().contains(QStringLiteral("您取消文件发送“报价单.xls”。")));
    EXPECT_EQ(m_dlg->Files().CountFileTransfers(), 0);
    EXPECT_EQ(Links(), 0);
}

TEST_F(ChatDlgFilesTest, AnOfferToAPeerWhoIsNotThereIsWithdrawnWithANoticeWhenNobodyAnswers)
{
    m_peer.presenceClass = kPresenceLoggedOut;
    OpenWithVersion();
    m_prompter.AnswerFile(MakeFile("报价单.xls", 2500));
    QTest::mouseClick(ButtonOf(QStringLiteral("文件")), Qt::LeftButton);
    ASSERT_EQ(SentOf("launch").size(), 1u);
    EXPECT_TRUE(History().contains(QStringLiteral("对方隐身或不在线，可能无法接收到您的文件发送请求")));

    // Stops one check period short of the limit, where the offer must still stand. The next period
    // reaches the limit exactly, so the offer has to go at that check and not one later.
    m_clock.Advance(CChatDlg::kAwayOfferWait - CChatDlg::kFileOfferCheckPeriod);
    EXPECT_TRUE(SentOf("cancel").empty()) << "still waiting";
    EXPECT_EQ(m_dlg->Files().CountFileTransfers(), 1);
    m_clock.Advance(CChatDlg::kFileOfferCheckPeriod);
    const auto cancels = SentOf("cancel");
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(Field(cancels[0], "status"), "request");
    EXPECT_TRUE(History().contains(
        QStringLiteral("乙方 不在线或隐身，60秒内没有回应，文件“报价单.xls”的发送请求已经取消，请等对方上线后再发送。")))
        << History().toStdString();
    EXPECT_EQ(m_dlg->Files().CountFileTransfers(), 0);
    EXPECT_EQ(Links(), 0) << "the cancel link went with the offer";

    // A peer who is there is left to answer in its own time.
    m_peer.presenceClass = kPresenceAvailable;
    m_prompter.AnswerFile(MakeFile("b.bin", 10));
    QTest::mouseClick(ButtonOf(QStringLiteral("文件")), Qt::LeftButton);
    // Three times the limit passes for a peer who is present. The count of cancels stays at 1,
    // which is the one from the first offer.
    m_clock.Advance(CChatDlg::kAwayOfferWait * 3);
    EXPECT_EQ(SentOf("cancel").size(), 1u);
    EXPECT_EQ(m_dlg->Files().CountFileTransfers(), 1);
}

TEST_F(ChatDlgFilesTest, TheFileButtonOfTheWindowReachesTheChooser)
{
    OpenWithVersion();
    CMyButton* file = ButtonOf(QStringLiteral("文件"));
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->isVisible());
    // No answer has been scripted, so the chooser comes back as if cancelled. The question it
    // leaves behind proves that the click reached it.
    QTest::mouseClick(file, Qt::LeftButton);
    ASSERT_EQ(m_prompter.Questions().size(), 1u);
    EXPECT_EQ(m_prompter.Questions()[0].kind, "Open");
    EXPECT_TRUE(SentOf("launch").empty()) << "cancelled";
}

TEST_F(ChatDlgFilesTest, AnEmptyFileIsRefusedAndTheChooserOpensAgain)
{
    OpenWithVersion();
    m_prompter.AnswerFile(MakeFile("empty.txt", 0));
    m_prompter.AnswerMessageBox(IDOK);
    m_prompter.AnswerFile(MakeFile("full.txt", 10));
    m_dlg->OnSendFile();
    const auto& asked = m_prompter.Questions();
    // The three questions are the chooser, the warning about the empty file and the chooser again.
    // File answers and message box answers are scripted in the order in which they will be needed.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[1].text, QStringLiteral("这是一个空文件，请重新选择一个。"));
    EXPECT_EQ(asked[1].caption, QStringLiteral("警告"));
    ASSERT_EQ(SentOf("launch").size(), 1u);
    EXPECT_EQ(Field(SentOf("launch")[0], "fname"), "full.txt");
}

TEST_F(ChatDlgFilesTest, TheSixthOfferWaitsUntilOthersEnd)
{
    OpenWithVersion();
    const QString path = MakeFile("a.bin", 10);
    // None of the offers is answered, so all of them keep waiting: five go out and the sixth meets
    // the limit. The same file serves for each, as an offer is told apart by its serial and not by
    // its path.
    for (int i = 0; i < 6; ++i) {
        m_prompter.AnswerFile(path);
        m_dlg->OnSendFile();
    }
    EXPECT_EQ(SentOf("launch").size(), 5u);
    EXPECT_TRUE(History().contains(QStringLiteral("正在处理其它文件传输任务，请稍后再发送文件传输请求给对方。")));
}

TEST_F(ChatDlgFilesTest, APeerWithoutATransferVersionIsNotOfferedFilesUnlessItIsOffline)
{
    Open();
    m_prompter.AnswerFile(MakeFile("a.bin", 10));
    m_dlg->OnSendFile();
    EXPECT_TRUE(History().contains(QStringLiteral("对方版本太低，无法接收您的文件。")));
    // The refusal comes before the chooser, so the user does not pick a file in vain.
    EXPECT_TRUE(m_prompter.Questions().empty());
    ASSERT_FALSE(m_engineHost.sent.empty()) << "the window announced its version";
    EXPECT_EQ(Field(m_engineHost.sent[0], "subcmd"), "version");

    // An offline peer cannot have answered the version announcement, so a missing version says
    // nothing about its client. The offer goes out, with a notice that it may not arrive.
    m_peer.presenceClass = kPresenceLoggedOut;
    m_prompter.AnswerFile(MakeFile("a.bin", 10));
    m_dlg->OnSendFile();
    EXPECT_EQ(SentOf("launch").size(), 1u);
    EXPECT_TRUE(History().contains(QStringLiteral("(对方隐身或不在线，可能无法接收到您的文件发送请求)")));
}

TEST_F(ChatDlgFilesTest, AFileDroppedOnTheHistoryIsOfferedAndOneDroppedBelowItIsNot)
{
    OpenWithVersion();
    const QString path = MakeFile("drop.txt", 30);
    // The history's rectangle is relative to the contents area, whereas a drop is given in the
    // window's coordinates, so it is shifted first.
    const QRect history = m_dlg->HistoryRect().translated(m_dlg->contentsRect().topLeft());
    Drop(path, QPoint(history.center().x(), history.bottom() + 40));
    EXPECT_TRUE(SentOf("launch").empty());
    Drop(path, history.center());
    ASSERT_EQ(SentOf("launch").size(), 1u);
    EXPECT_EQ(Field(SentOf("launch")[0], "fname"), "drop.txt");
}

// The offer names the file in GBK, the path stays GBK until the engine takes it: a name or folder GBK cannot
// carry is refused with a notice before anything is sent, whether chosen or dropped.
TEST_F(ChatDlgFilesTest, AFileWhoseNameOrFolderGbkCannotCarryIsRefusedBeforeAnythingIsSent)
{
    OpenWithVersion();
    const QRect history = m_dlg->HistoryRect().translated(m_dlg->contentsRect().topLeft());
    // An emoji has no GBK form. One file has it in its own name and the other only in its folder's
    // name, since the two cases lead to different notices. One is chosen and the other dropped, so
    // both ways in are covered.
    const QString emojiName = MakeFile("报价单\U0001F600.xls", 10);
    ASSERT_TRUE(QDir(m_home.path()).mkpath(QStringLiteral("样品\U0001F4E6")));
    const QString emojiFolder = MakeFile("样品\U0001F4E6/报价单.xls", 10);

    m_prompter.AnswerFile(emojiName);
    m_dlg->OnSendFile();
    Drop(emojiFolder, history.center());
    EXPECT_TRUE(SentOf("launch").empty());
    EXPECT_EQ(m_dlg->Files().CountFileTransfers(), 0);
    // The character that cannot be carried is shown as a question mark, so the user can see where
    // in the name it stands.
    EXPECT_TRUE(History().contains(
        QStringLiteral("文件名“报价单?.xls”中有对方无法接收的字符（例如表情符号），请改名后再发送。")))
        << History().toStdString();
    EXPECT_TRUE(History().contains(QStringLiteral(
        "文件“报价单.xls”所在文件夹的名字中有不能使用的字符（例如表情符号），请把文件移到别的文件夹后再发送。")))
        << History().toStdString();

    // A path longer than the offer's record is refused too, as it would be cut to another one.
    const QString level(70, QChar(0x6837));
    // This character takes two bytes in GBK, so a folder name has 140 bytes and the two nested
    // folders with their separator have 281. In UTF-8 one name has 210 bytes, still within the 255
    // that common file systems allow, so the folders can be made.
    ASSERT_TRUE(QDir(m_home.path()).mkpath(level + QLatin1Char('/') + level));
    Drop(MakeFile((level + QLatin1Char('/') + level + QStringLiteral("/报价单.xls")).toUtf8().constData(), 10),
         history.center());
    EXPECT_TRUE(SentOf("launch").empty());
    EXPECT_TRUE(
        History().contains(QStringLiteral("文件“报价单.xls”所在文件夹的路径太长，请把文件移到别的文件夹后再发送。")))
        << History().toStdString();

    // A Chinese name in a Chinese folder goes, under its GBK name.
    ASSERT_TRUE(QDir(m_home.path()).mkpath(QStringLiteral("样品资料")));
    Drop(MakeFile("样品资料/报价单 (1).xls", 10), history.center());
    ASSERT_EQ(SentOf("launch").size(), 1u);
    EXPECT_EQ(Field(SentOf("launch")[0], "fname"), Gbk("报价单 (1).xls"));
}

TEST_F(ChatDlgFilesTest, DroppingTwoFilesAsksForOneAndOffersNone)
{
    OpenWithVersion();
    const QRect history = m_dlg->HistoryRect().translated(m_dlg->contentsRect().topLeft());
    // The question names the number of files in its caption. Neither file is picked on the user's
    // behalf, so no launch is sent.
    Drop(QStringList{MakeFile("a.txt", 10), MakeFile("b.txt", 10)}, history.center());
    EXPECT_TRUE(SentOf("launch").empty());
    ASSERT_EQ(m_prompter.Questions().size(), 1u);
    EXPECT_EQ(m_prompter.Questions()[0].text,
              QStringLiteral("发送文件功能每次只能发送一个文件，\r\n\r\n请选择一个文件发送。"));
    EXPECT_EQ(m_prompter.Questions()[0].caption, QStringLiteral("您选择了 2 个文件"));
    EXPECT_EQ(m_dlg->Files().CountFileTransfers(), 0);
}

TEST_F(ChatDlgFilesTest, AFileDroppedOnABroadcastWindowIsRefusedWithANotice)
{
    // Built by hand because the fixture's helpers open a window for a single peer. The broadcast
    // mark, the main window and the transport are set before Create. TearDown deletes this window
    // like any other.
    m_dlg = new CChatDlg;
    m_dlg->m_nAddr = 7;
    m_dlg->m_nBroadcast = 1;
    m_dlg->SetMainWnd(&m_host);
    m_dlg->SetTransport(&m_transport);
    ASSERT_TRUE(m_dlg->Create());
    const QRect history = m_dlg->HistoryRect().translated(m_dlg->contentsRect().topLeft());
    Drop(MakeFile("a.txt", 10), history.center());
    EXPECT_TRUE(History().contains(QStringLiteral("暂时不支持向组发送文件。"))) << History().toStdString();
    EXPECT_TRUE(m_transport.sent.empty());
    EXPECT_TRUE(m_prompter.Questions().empty());
}

TEST_F(ChatDlgFilesTest, AnswersOfThePeerStartTheSendOrEndTheOffer)
{
    OpenWithVersion();
    const QString path = MakeFile("a.bin", 1000);
    m_prompter.AnswerFile(path);
    m_dlg->OnSendFile();
    m_prompter.AnswerFile(path);
    m_dlg->OnSendFile();
    const auto launches = SentOf("launch");
    ASSERT_EQ(launches.size(), 2u);
    const std::int32_t first = std::stoi(Field(launches[0], "sendsn"));
    const std::int32_t second = std::stoi(Field(launches[1], "sendsn"));
    ASSERT_NE(first, second);

    // The peer already holds 400 of the 1000 bytes. The queue entry takes over the peer's number
    // 44 and starts at 400, but its length stays 1000 and does not become the remaining 600.
    PeerAnswers(first, 44, 400, "yes");
    ASSERT_EQ(m_queue.files.size(), 1u);
    EXPECT_TRUE(m_queue.files[0].sending);
    EXPECT_EQ(m_queue.files[0].serial, 44);
    EXPECT_EQ(m_queue.files[0].offset, 400);
    EXPECT_EQ(m_queue.files[0].length, 1000);
    EXPECT_EQ(m_dlg->SidePage()->GetFileCount(), 1);
    EXPECT_TRUE(History().contains(QStringLiteral("对方同意接收文件“a.bin”，正在建立连接 ....")));

    // A refusal ends the offer without a queue entry. With both offers answered, neither a cancel
    // link nor a waiting request may be left.
    PeerAnswers(second, 0, 0, "no");
    EXPECT_TRUE(History().contains(QStringLiteral("对方拒绝接收文件“a.bin”。")));
    EXPECT_EQ(Links(), 0) << "both cancel links are plain";
    EXPECT_EQ(m_dlg->FileRequests()->SendCount(), 0u);
}

TEST_F(ChatDlgFilesTest, AnswersThatNameNoOfferOrABadOffsetAreIgnoredAndLogged)
{
    OpenWithVersion();
    m_prompter.AnswerFile(MakeFile("a.bin", 100));
    m_dlg->OnSendFile();
    const std::int32_t serial = std::stoi(Field(SentOf("launch")[0], "sendsn"));
    vortest::LogCapture log;
    // The first answer names a serial that was never offered. The second names the right offer but
    // wants to start at byte 101 of a 100-byte file. Neither may start a send, and the second must
    // not use up the offer either: a proper answer could still follow.
    PeerAnswers(serial + 7, 44, 0, "yes");
    PeerAnswers(serial, 44, 101, "yes");
    EXPECT_EQ(log.lines(QStringLiteral("file answer ignored")).size(), 1);
    EXPECT_EQ(log.lines(QStringLiteral("bad offset")).size(), 1);
    EXPECT_TRUE(m_queue.files.empty());
    EXPECT_EQ(m_dlg->FileRequests()->SendCount(), 1u) << "the offer still waits";
}

// ---- Offers of the peer ----

TEST_F(ChatDlgFilesTest, AcceptingAnOfferSavesIntoTheChosenFolderUnderTheBareName)
{
    OpenWithVersion();
    PeerOffers(Gbk("合同.doc"), 3000, 9);
    EXPECT_TRUE(History().contains(QStringLiteral("乙方 请求您接收文件“合同.doc(2.9 KB)”，您是要 接收 还是 谢绝 该请求。")))
        << History().toStdString();
    EXPECT_EQ(Links(), 2);
    // The offer makes the window ask the main window to refresh this peer, as its shown presence
    // may be out of date.
    EXPECT_EQ(m_host.refreshed, std::vector<std::uint32_t>{kPeerUid}) << "a peer that offers is online";

    const QString folder = QDir(m_home.path()).filePath(QStringLiteral("in"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The scripted answer is only a folder. The path expected in the queue is that folder with the
    // offered name.
    m_prompter.AnswerFile(folder);
    Click(QStringLiteral("接收"));
    ASSERT_EQ(m_prompter.Questions().size(), 1u);
    EXPECT_EQ(m_prompter.Questions()[0].kind, "Save");
    EXPECT_EQ(m_prompter.Questions()[0].text, QStringLiteral("合同.doc"));

    const auto answers = SentOf("launch");
    // Accepting is also a "launch" message, now with a result. It returns the peer's serial 9 as
    // sendsn and adds this side's own number as sn; the queue entry must bear that same number, or
    // later messages about the transfer would find nothing.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(Field(answers[0], "result"), "yes");
    EXPECT_EQ(Field(answers[0], "sendsn"), "9");
    EXPECT_EQ(Field(answers[0], "offset"), "0");
    ASSERT_EQ(m_queue.files.size(), 1u);
    EXPECT_FALSE(m_queue.files[0].sending);
    EXPECT_EQ(GbkToQString(m_queue.files[0].path), QDir(folder).filePath(QStringLiteral("合同.doc")));
    EXPECT_EQ(std::to_string(m_queue.files[0].serial), Field(answers[0], "sn"));
    EXPECT_EQ(Links(), 0);
    EXPECT_TRUE(History().contains(QStringLiteral("您同意接收文件“合同.doc”，正在建立连接 ....")));
    EXPECT_EQ(m_dlg->FileRequests()->RecvCount(), 0u);
    EXPECT_EQ(m_dlg->Files().FileTaskCount(), 0u);
}

TEST_F(ChatDlgFilesTest, TheNextSaveStartsInTheFolderChosenLast)
{
    OpenWithVersion();
    const QString folder = QDir(m_home.path()).filePath(QStringLiteral("in"));
    ASSERT_TRUE(QDir().mkpath(folder));
    PeerOffers("a.txt", 10, 3);
    m_prompter.AnswerFile(folder);
    Click(QStringLiteral("接收"));
    PeerOffers("b.txt", 10, 4);
    m_prompter.AnswerFile(folder);
    Click(QStringLiteral("接收"));
    ASSERT_EQ(m_prompter.Questions().size(), 2u);
    EXPECT_EQ(m_prompter.Questions()[0].text, QStringLiteral("a.txt")) << "nothing was chosen before";
    // The first proposal was the bare name, since no folder had been chosen. The second is a full
    // path in the folder of the first save, even though the two files come from separate offers.
    EXPECT_EQ(m_prompter.Questions()[1].text, QDir(folder).filePath(QStringLiteral("b.txt")));
    EXPECT_EQ(m_queue.files.size(), 2u);
}

TEST_F(ChatDlgFilesTest, RefusingAnOfferAnswersNoAndDropsBothLinks)
{
    OpenWithVersion();
    PeerOffers("a.txt", 10, 3);
    // Refusing opens no chooser: the answer goes out at once, and both links become plain text
    // together, so the offer cannot be accepted afterwards.
    Click(QStringLiteral("谢绝"));
    const auto answers = SentOf("launch");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(Field(answers[0], "result"), "no");
    EXPECT_EQ(Field(answers[0], "sn"), "1");
    EXPECT_TRUE(History().contains(QStringLiteral("您谢绝接收对方的文件“a.txt”。")));
    EXPECT_EQ(Links(), 0);
    EXPECT_EQ(m_dlg->Files().FileTaskCount(), 0u);
    EXPECT_TRUE(m_prompter.Questions().empty());
}

TEST_F(ChatDlgFilesTest, OffersWithChineseNamesShowTheNameAndThoseAbove4GbAreRefusedByThemselves)
{
    OpenWithVersion();
    PeerOffers(Gbk("季度报告（终稿）.doc"), 3000, 21);
    EXPECT_TRUE(History().contains(
        QStringLiteral("乙方 请求您接收文件“季度报告（终稿）.doc(2.9 KB)”，您是要 接收 还是 谢绝 该请求。")))
        << History().toStdString();
    EXPECT_EQ(Links(), 2);

    // The length is 2^32 + 1. Cut to 32 bits it would read as 1 byte, so the limit has to be
    // tested on the full 64-bit value.
    PeerOffers(Gbk("高清录像.mkv"), 4294967297ULL, 22);
    EXPECT_TRUE(History().contains(QStringLiteral("对方发送的文件“高清录像.mkv”超过4GB，无法接收，系统已经自动谢绝。")))
        << History().toStdString();
    EXPECT_EQ(Links(), 2) << "the refused offer has no links";
    const auto answers = SentOf("launch");
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(Field(answers[0], "result"), "no");
    EXPECT_EQ(Field(answers[0], "sendsn"), "22");
    // The earlier offer with serial 21 still waits; the automatic refusal concerned only serial
    // 22.
    EXPECT_EQ(m_dlg->FileRequests()->RecvCount(), 1u);

    // The cancel carries the serial the peer gave its offer, not one made here.
    PeerCancels(21, "request");
    EXPECT_TRUE(History().contains(QStringLiteral("对方已经取消了文件“季度报告（终稿）.doc”的发送请求。")));
    EXPECT_EQ(Links(), 0);
}

TEST_F(ChatDlgFilesTest, ARunnableFileIsProposedRenamedAndOnlyItsFolderOffered)
{
    OpenWithVersion();
    // The extension is in capitals, so the check for runnable files must not depend on case. The
    // suffix is added already in the notice, and the chooser proposes the same name.
    PeerOffers("setup.EXE", 10, 3);
    EXPECT_TRUE(History().contains(QStringLiteral("“setup.EXE.重命名(10 字节)”")));
    const QString saved = QDir(m_home.path()).filePath(QStringLiteral("setup.EXE.重命名"));
    m_prompter.AnswerFile(saved);
    Click(QStringLiteral("接收"));
    EXPECT_EQ(m_prompter.Questions().at(0).text, QStringLiteral("setup.EXE.重命名"));

    // Called directly, as the fake queue moves no bytes and so never reports a finished file. With
    // this extension only the folder link follows, so a click cannot start the program.
    m_dlg->Files().OfferOpenLinks(QStringToGbk(saved).c_str());
    EXPECT_TRUE(History().endsWith(QStringLiteral("[打开文件夹]\n"))) << History().toStdString();
}

TEST_F(ChatDlgFilesTest, AReceivedFileOpensOnlyOnAClickThroughTheDesktop)
{
    OpenWithVersion();
    const QString path = MakeFile("notes.txt", 5);
    m_dlg->Files().OfferOpenLinks(QStringToGbk(path).c_str());
    EXPECT_TRUE(History().contains(QStringLiteral("[打开文件夹]，[打开文件]")));
    EXPECT_TRUE(m_opener.opened.empty()) << "nothing opens by itself";
    // The folder link stands before the file link, and the folder's words contain the file's
    // words. The backward search for the shorter text still meets the file link first, as that one
    // stands last.
    Click(QStringLiteral("打开文件"));
    Click(QStringLiteral("打开文件夹"));
    Click(QStringLiteral("打开文件"));
    const std::vector<QString> opened{QUrl::fromLocalFile(path).toString(), QUrl::fromLocalFile(m_home.path()).toString(),
                                      QUrl::fromLocalFile(path).toString()};
    EXPECT_EQ(m_opener.opened, opened) << "the links stay";

    // The link remains in the history after the file is gone. The click has to look at the disk
    // again: it gives a notice and leaves the number of opened addresses at 3.
    QFile::remove(path);
    Click(QStringLiteral("打开文件"));
    EXPECT_EQ(m_opener.opened.size(), 3u);
    EXPECT_TRUE(History().contains(QStringLiteral("它可能已经被移动或删除")));
}

TEST_F(ChatDlgFilesTest, BadOffersAreRefusedAndLogged)
{
    OpenWithVersion();
    vortest::LogCapture log;
    // A name with path parts, a name that is no GBK text, a missing length, a missing serial.
    PeerOffers("../../.bashrc", 10, 5);
    // The byte 0x81 begins a two-byte GBK character, but 0x20 cannot be its second byte, so the
    // name does not decode.
    PeerOffers("a\x81\x20.txt", 10, 4);
    char message[CMD_MSG_BUFFER_SIZE];
    ASSERT_TRUE(BuildNtFileLaunch("1", kPeerUid, kOwnUid, "a.txt", 10, 6, "v0.01", message, sizeof message));
    // Cuts the 12 characters of the field, its leading space included, out of a well-formed
    // message. If the builder wrote the field differently, find would return npos and replace
    // would throw, so the test cannot pass with an unchanged message.
    const std::string withoutTotal = std::string(message).replace(std::string(message).find(" -total '10'"), 12, "");
    Deliver(withoutTotal.c_str());
    const std::string withoutSerial = std::string(message).replace(std::string(message).find(" -sendsn '6'"), 12, "");
    Deliver(withoutSerial.c_str());

    EXPECT_EQ(log.lines(QStringLiteral("file offer refused")).size(), 4);
    EXPECT_EQ(Links(), 0);
    EXPECT_EQ(m_dlg->FileRequests()->RecvCount(), 0u);
    const auto cancels = SentOf("cancel");
    // A refusal can be sent only to an offer that can be named. The message without a serial is
    // therefore logged but not answered, which gives four log lines and three cancels.
    ASSERT_EQ(cancels.size(), 3u) << "the three whose serial reads are told";
    EXPECT_EQ(Field(cancels[0], "sn"), "5");
    EXPECT_EQ(Field(cancels[1], "sn"), "4");
    EXPECT_EQ(Field(cancels[2], "sn"), "6");
}

TEST_F(ChatDlgFilesTest, AnExistingPartOfTheFileIsContinuedFromItsEndThroughTheExistsDialog)
{
    OpenWithVersion();
    const QString part = MakeFile("big.bin", 600);
    const QString longer = MakeFile("longer.bin", 5000);
    const QString empty = MakeFile("empty.bin", 0);
    // A receive that did not end left its part beside the name the user picks again.
    const QString stopped = QFileInfo(MakeFile("stopped.bin.part", 600)).absolutePath() + QStringLiteral("/stopped.bin");
    struct Case {
        QString path;
        int button; // -1 no dialog expected
        std::int64_t offset;
        bool replaceAsked; // a file that cannot be continued is replaced only after the program's own question
    };
    // The offer is for 1000 bytes. A local file of 600 can be continued or overwritten. One of
    // 5000 is longer than the offer and an empty one has nothing to continue, so these two bring
    // the plain question and a start at 0.
    const Case cases[] = {
        {part, CFileExistDlg::IDC_CONTINUE, 600, false},
        {part, CFileExistDlg::IDC_OVERWRITE, 0, false},
        {stopped, CFileExistDlg::IDC_CONTINUE, 600, false},
        {longer, -1, 0, true},
        {empty, -1, 0, true},
    };
    std::int32_t serial = 20;
    for (const Case& c : cases) {
        PeerOffers("big.bin", 1000, ++serial);
        m_prompter.AnswerFile(c.path);
        if (c.replaceAsked)
            m_prompter.AnswerMessageBox(IDYES);
        // The prompter's list grows through all cases, so each case is measured against the number
        // of questions before it.
        const std::size_t questions = m_prompter.Questions().size();
        bool asked = false;
        // In the cases without the dialog this timer finds no modal window and simply goes away at
        // the end of the round; the flag then stays false.
        const auto watch = WhenModal([&](QWidget* modal) {
            auto* ask = qobject_cast<CFileExistDlg*>(modal);
            ASSERT_NE(ask, nullptr);
            asked = true;
            EXPECT_EQ(ask->SizesText(), QStringLiteral("将要接收的文件大小为 1000 字节 ，本地已经存在的文件大小为 600 字节 。"));
            QTest::mouseClick(c.button == CFileExistDlg::IDC_CONTINUE ? ask->ContinueButton() : ask->OverwriteButton(),
                              Qt::LeftButton);
        });
        Click(QStringLiteral("接收"));
        EXPECT_EQ(asked, c.button != -1) << c.path.toStdString();
        // One question is the save chooser; the second, where expected, is the one about
        // replacing. The exists dialog is a window of its own and does not pass through the
        // prompter, so it is not counted.
        ASSERT_EQ(m_prompter.Questions().size(), questions + (c.replaceAsked ? 2 : 1));
        if (c.replaceAsked) {
            EXPECT_EQ(m_prompter.Questions().back().text,
                      QStringLiteral("文件“%1”已经存在。要替换它吗？").arg(QFileInfo(c.path).fileName()));
        }
        ASSERT_FALSE(m_queue.files.empty());
        EXPECT_EQ(m_queue.files.back().offset, c.offset) << c.path.toStdString();
        EXPECT_EQ(Field(SentOf("launch").back(), "offset"), std::to_string(c.offset));
    }
}

TEST_F(ChatDlgFilesTest, RefusingToReplaceAnExistingFileOpensTheChooserAgain)
{
    OpenWithVersion();
    const QString taken = MakeFile("taken.bin", 5000);
    const QString other = QDir(m_home.path()).filePath(QStringLiteral("other.bin"));
    PeerOffers("big.bin", 1000, 31);
    m_prompter.AnswerFile(taken);
    // Answering no must lead back to the chooser and not drop the offer. The refused path has to
    // be forgotten, so that the queue gets the second one.
    m_prompter.AnswerMessageBox(IDNO);
    m_prompter.AnswerFile(other);
    Click(QStringLiteral("接收"));
    std::vector<std::string> kinds;
    for (const auto& question : m_prompter.Questions())
        kinds.push_back(question.kind);
    EXPECT_EQ(kinds, (std::vector<std::string>{"Save", "MessageBox", "Save"}));
    ASSERT_FALSE(m_queue.files.empty());
    EXPECT_EQ(GbkToQString(m_queue.files.back().path), other);
    EXPECT_EQ(QFileInfo(taken).size(), 5000) << "the existing file is untouched";
}

TEST_F(ChatDlgFilesTest, ASavePlaceGbkCannotCarryIsRefusedAndTheChooserOpensAgain)
{
    OpenWithVersion();
    const QString emojiFolder = QDir(m_home.path()).filePath(QStringLiteral("收货\U0001F4E6"));
    ASSERT_TRUE(QDir().mkpath(emojiFolder));
    const QString chinese = QDir(m_home.path()).filePath(QStringLiteral("收货"));
    ASSERT_TRUE(QDir().mkpath(chinese));
    PeerOffers(Gbk("报价单.xls"), 1000, 32);
    m_prompter.AnswerFile(emojiFolder);
    m_prompter.AnswerMessageBox(IDOK);
    m_prompter.AnswerFile(chinese);
    Click(QStringLiteral("接收"));
    std::vector<std::string> kinds;
    for (const auto& question : m_prompter.Questions())
        kinds.push_back(question.kind);
    ASSERT_EQ(kinds, (std::vector<std::string>{"Save", "MessageBox", "Save"}));
    // The offered name itself is fine here; it is the chosen folder that GBK cannot carry. The
    // notice shows the whole path in Unicode, so the emoji stays visible to the user.
    EXPECT_EQ(
        m_prompter.Questions()[1].text,
        QStringLiteral("保存位置“%1/报价单.xls”中有不能使用的字符（例如表情符号），请另选一个。").arg(emojiFolder));
    ASSERT_EQ(m_queue.files.size(), 1u);
    // The queue receives the path as GBK bytes, so the expected path is converted before
    // comparing.
    EXPECT_EQ(m_queue.files[0].path, Gbk(QDir(chinese).filePath(QStringLiteral("报价单.xls")).toStdString().c_str()));
    EXPECT_EQ(SentOf("launch").size(), 1u);
}

TEST_F(ChatDlgFilesTest, ClosingTheExistsDialogOrTheChooserLeavesTheOfferWaiting)
{
    OpenWithVersion();
    const QString part = MakeFile("big.bin", 600);
    PeerOffers("big.bin", 1000, 4);
    // No answer is scripted yet, so this first click ends in a cancelled chooser. The second click
    // gets as far as the exists dialog and closes it. After both, the offer must be as it was,
    // with its two links and no answer sent.
    Click(QStringLiteral("接收"));
    m_prompter.AnswerFile(part);
    const auto watch = WhenModal([](QWidget* ask) { ask->close(); });
    Click(QStringLiteral("接收"));
    EXPECT_TRUE(SentOf("launch").empty());
    EXPECT_EQ(Links(), 2);
    EXPECT_EQ(m_dlg->FileRequests()->RecvCount(), 1u);
}

TEST_F(ChatDlgFilesTest, APeerWhoWithdrawsWhileTheUserChoosesGetsNoAnswer)
{
    OpenWithVersion();
    PeerOffers("a.txt", 10, 8);
    const QString target = QDir(m_home.path()).filePath(QStringLiteral("a.txt"));
    // The peer's withdrawal arrives while the chooser is open. When the chooser returns a path,
    // the window has to look the offer up again; going on with what it knew before would accept an
    // offer that no longer exists.
    SlowSavePrompter slow([&] { PeerCancels(8, "request"); }, target);
    Click(QStringLiteral("接收"));
    EXPECT_TRUE(SentOf("launch").empty());
    EXPECT_TRUE(m_queue.files.empty());
    EXPECT_TRUE(History().contains(QStringLiteral("对方已经取消了文件“a.txt”的发送请求。")));
    EXPECT_EQ(m_dlg->FileRequests()->RecvCount(), 0u);
    EXPECT_EQ(Links(), 0);
}

TEST_F(ChatDlgFilesTest, AnOlderClientsOfferIsRefusedWithANotice)
{
    OpenWithVersion();
    FileRequestRecord record;
    record.src = kPeerUid;
    SetRecordText(record.result, "go");
    SetRecordText(record.filename, "plan");
    SetRecordText(record.fileext, ".doc");
    SetRecordText(record.version, "A1.80");
    // 2000 / 1024 = 1.95, which the notice rounds to 2.0 KB.
    record.filesize = 2000;
    SendMessage(m_dlg->GetSafeHwnd(), WM_CHAT_NOTIFY, CHATNOTIFY_FILE_REQUEST, reinterpret_cast<LPARAM>(&record));
    EXPECT_TRUE(History().contains(QStringLiteral("对方请求您接收文件“plan.doc(2.0 KB)”。")));
    EXPECT_TRUE(History().contains(QStringLiteral("系统已经自动拒绝了对方的文件传输请求。")));
    // The version in the offer replaces what was known of the peer, even though the offer itself
    // is refused.
    EXPECT_EQ(std::string(m_peer.clientVersion), "A1.80");

    const QString before = History();
    SetRecordText(record.result, "no");
    SendMessage(m_dlg->GetSafeHwnd(), WM_CHAT_NOTIFY, CHATNOTIFY_FILE_REQUEST, reinterpret_cast<LPARAM>(&record));
    EXPECT_EQ(History(), before) << "answers of the older exchange are only logged";
}

// ---- The older file exchange ----

TEST_F(ChatDlgFilesTest, AFileForAnOlderOnlyPeerGoesThroughTheExchangeTableWithTheServersWord)
{
    // Lives in the test and is handed over by address, so it must stay until the table has been
    // shut down. The transport is set before the table starts.
    RelayedPackets relayed;
    FexSetTransport(&relayed);
    ASSERT_EQ(FexInit(kOwnUid), 1);
    OpenWithOlderPeer();
    m_prompter.AnswerFile(MakeFile("plan.doc", 1500));
    QTest::mouseClick(ButtonOf(QStringLiteral("文件")), Qt::LeftButton);

    EXPECT_TRUE(SentOf("launch").empty());
    EXPECT_EQ(m_transport.older, std::vector<std::string>{"go 0 0 0 plan.doc 1500"});
    EXPECT_TRUE(History().contains(QStringLiteral("等待 乙方 接收文件“plan.doc(1.5 KB)”。"))) << History().toStdString();
    // One older exchange at a time: while the first offer waits, a second click on the button
    // gives only a notice.
    QTest::mouseClick(ButtonOf(QStringLiteral("文件")), Qt::LeftButton);
    EXPECT_TRUE(History().contains(QStringLiteral("您正在与对方进行文件传输或者正在等待对方的回应。")));

    OlderMessage("yes", "", "", 0, FEX_MODE_RELAYED);
    EXPECT_TRUE(History().contains(QStringLiteral("对方同意接收文件，开始发送文件。"))) << History().toStdString();
    EXPECT_TRUE(History().contains(QStringLiteral("正在发送文件。")));
    EXPECT_EQ(m_dlg->Exchange().ExchangeMode(), FEX_MODE_RELAYED);
    ASSERT_EQ(m_dlg->SidePage()->FilePage()->GetStackedCount(), 1);
    // Three blocks, each handed on once the server took the one before.
    for (std::size_t block = 1; block <= 3; ++block) {
        // The packet is produced apart from the test, so the test waits for it. The server's word
        // is given only then, because it confirms the block just sent and releases the next one.
        ASSERT_TRUE(vortest::WaitFor([&] { return relayed.Count() >= block; })) << block;
        SendMessage(m_dlg->GetSafeHwnd(), WM_CHAT_NOTIFY, CHATNOTIFY_FEX_YES, 0);
    }
    // The end is noticed by the side page, which polls on the fixture's clock. Each try therefore
    // moves the clock by one polling period; waiting in real time alone would never show the
    // notice.
    EXPECT_TRUE(vortest::WaitFor([&] {
        m_clock.Advance(CFileTransSubPage::kPollMs);
        return History().contains(QStringLiteral("文件发送成功!"));
    })) << History().toStdString();
    EXPECT_EQ(relayed.Count(), 3u);
    EXPECT_EQ(m_dlg->SidePage()->FilePage()->GetStackedCount(), 0);
    // The table is stopped first and the transport removed afterwards, so that nothing still
    // running can reach an object about to go.
    FexShutdown();
    FexSetTransport(nullptr);
}

TEST_F(ChatDlgFilesTest, EveryOlderOfferIsRefusedWithANoticeAndOffersNoLinks)
{
    // The peer's client is newer than the direct-session mark: its offers in the older form are refused all
    // the same, whatever they name.
    OpenWithOlderPeer();
    struct Case {
        const char* name;
        const char* ext;
        std::uint32_t size;
        const char* shown;
    };
    const Case cases[] = {
        {"报告", ".pdf", 5000, "对方请求您接收文件“报告.pdf(4.9 KB)”。"},
        {"../../etc/passwd", "", 10, "对方请求您接收文件“../../etc/passwd(10 字节)”。"},
        {"empty", ".txt", 0, "对方请求您接收文件“empty.txt(0 字节)”。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, as is the history at the end of the round. The exact comparison
        // with a single "no" and the count of 1 notice then speak of this offer alone.
        m_transport.older.clear();
        OlderMessage("go", Gbk(c.name), c.ext, c.size);
        EXPECT_EQ(m_transport.older, std::vector<std::string>{"no"});
        EXPECT_TRUE(History().contains(QString::fromUtf8(c.shown))) << History().toStdString();
        EXPECT_EQ(
            History().count(QStringLiteral("对方版本太低，无法接收此文件，系统已经自动拒绝了对方的文件传输请求。")), 1);
        EXPECT_EQ(Links(), 0);
        EXPECT_EQ(m_dlg->Exchange().DirectSession(), nullptr);
        EXPECT_EQ(m_dlg->SidePage()->FilePage()->GetStackedCount(), 0);
        m_dlg->HistoryEdit()->clear();
    }
    // The file button still works: nothing of the refused offers holds the window busy.
    m_prompter.AnswerFile(MakeFile("mine.bin", 10));
    QTest::mouseClick(ButtonOf(QStringLiteral("文件")), Qt::LeftButton);
    EXPECT_FALSE(History().contains(QStringLiteral("您正在与对方进行文件传输或者正在等待对方的回应。")));

    // Packets, the server's word and answers for nothing this window runs or asked.
    delete m_dlg.data();
    // A new window with an empty history, so the check at the end can demand that none of the
    // stray messages left a trace in it.
    OpenWithOlderPeer();
    m_transport.older.clear();
    vortest::LogCapture log;
    // Only the packet type is set; the rest is filled with zeros. The record beside it points into
    // this array, so both have to last until SendMessage returns.
    char packet[FEX_HEADER_SIZE + 4] = {FEX_PACKET_DATA};
    FileExchangeRecord exchange;
    exchange.packet = packet;
    exchange.length = sizeof packet;
    exchange.src = kPeerUid;
    SendMessage(m_dlg->GetSafeHwnd(), WM_CHAT_NOTIFY, CHATNOTIFY_FEX_PACKET, reinterpret_cast<LPARAM>(&exchange));
    SendMessage(m_dlg->GetSafeHwnd(), WM_CHAT_NOTIFY, CHATNOTIFY_FEX_NO, 0);
    OlderMessage("yes", "", "", 0, FEX_MODE_RELAYED);
    OlderMessage("cancel", "", "", 0);
    OlderMessage("yes", "", "", 0, 4, 0, 1);
    OlderMessage("go", "", "", 0, 4, 0, 1);
    // Six stray messages were sent: the packet and the server's word belong to no task, which
    // gives two lines, and the four older records are ignored, which gives the other four.
    EXPECT_EQ(log.lines(QStringLiteral("for no task; refused")).size(), 2);
    EXPECT_EQ(log.lines(QStringLiteral("ignored")).size(), 4);
    EXPECT_TRUE(History().isEmpty()) << History().toStdString();
    EXPECT_TRUE(m_transport.older.empty());
    EXPECT_EQ(m_dlg->SidePage()->FilePage()->GetStackedCount(), 0);
}

TEST_F(ChatDlgFilesTest, AFailedDirectExchangeAsksThePeerForAnotherRoad)
{
    RelayedPackets relayed;
    FexSetTransport(&relayed);
    ASSERT_EQ(FexInit(kOwnUid), 1);
    OpenWithOlderPeer();
    // A file gone before the blocks start fails the direct exchange at once.
    const auto offerAndFail = [&](std::size_t asked) {
        // The file has to exist when it is offered and be gone before the peer's yes, so the
        // exchange begins and fails on its first reading.
        const QString path = MakeFile("gone.bin", 1000);
        m_prompter.AnswerFile(path);
        QTest::mouseClick(ButtonOf(QStringLiteral("文件")), Qt::LeftButton);
        ASSERT_TRUE(QFile::remove(path));
        OlderMessage("yes", "", "", 0, FEX_MODE_DIRECT);
        // Each round adds two messages, the offer and the request to change the road. The
        // parameter is the running total, 2 after the first round and 4 after the second.
        ASSERT_TRUE(vortest::WaitFor([&] {
            m_clock.Advance(CFileTransSubPage::kPollMs);
            return m_transport.older.size() == asked;
        }));
        // The peer's client is newer than the mark: the direct session at the relay is asked for.
        EXPECT_EQ(m_transport.older.back(), "go 4 0 1 gone.bin 1000");
    };

    // Nobody answers the change: the file counts as failed when its time is up.
    ASSERT_NO_FATAL_FAILURE(offerAndFail(2));
    // The request for another road is still open, so the failure must not be shown before the
    // retry time is up.
    EXPECT_FALSE(History().contains(QStringLiteral("文件发送失败!")));
    m_clock.Advance(CChatDlg::TIMER_EXCHANGE_RETRY_PERIOD);
    EXPECT_TRUE(History().contains(QStringLiteral("文件发送失败!"))) << History().toStdString();

    // The peer takes the change, but the direct session's request cannot go out (no server here): the file
    // fails at once instead of waiting for ever.
    ASSERT_NO_FATAL_FAILURE(offerAndFail(4));
    vortest::LogCapture log;
    // Mode 4 with the change mark 1 answers the request "go 4 0 1" above. Without the mark it
    // would be an ordinary yes to a new offer.
    OlderMessage("yes", "", "", 0, 4, 0, 1);
    EXPECT_EQ(log.lines(QStringLiteral("did not start")).size(), 1);
    EXPECT_EQ(m_dlg->Exchange().DirectSession(), nullptr);
    EXPECT_EQ(History().count(QStringLiteral("文件发送失败!")), 2) << History().toStdString();
    // Lets the retry time pass once more. Had the answer not stopped that timer, the same file
    // would be reported as failed again and the count would be 3.
    m_clock.Advance(CChatDlg::TIMER_EXCHANGE_RETRY_PERIOD);
    EXPECT_EQ(History().count(QStringLiteral("文件发送失败!")), 2) << "the change was answered";
    FexShutdown();
    FexSetTransport(nullptr);
}

TEST_F(ChatDlgFilesTest, ClosingDuringAnOlderExchangeAsksFirstThenStopsItAndTellsThePeer)
{
    RelayedPackets relayed;
    FexSetTransport(&relayed);
    ASSERT_EQ(FexInit(kOwnUid), 1);
    OpenWithOlderPeer();
    // Large enough to need more than one block. The server's word is withheld after the first, so
    // the exchange is sure to be under way when the window is closed.
    m_prompter.AnswerFile(MakeFile("big.bin", 70000));
    QTest::mouseClick(ButtonOf(QStringLiteral("文件")), Qt::LeftButton);
    OlderMessage("yes", "", "", 0, FEX_MODE_RELAYED);
    ASSERT_TRUE(vortest::WaitFor([&] { return relayed.Count() >= 1; }));
    CMyButton* closeButton = ButtonOf(QStringLiteral("关闭(C)"));
    ASSERT_NE(closeButton, nullptr);

    m_prompter.AnswerMessageBox(IDCANCEL);
    QTest::mouseClick(closeButton, Qt::LeftButton);
    EXPECT_TRUE(m_dlg->isVisible());
    ASSERT_FALSE(m_prompter.Questions().empty());
    EXPECT_EQ(m_prompter.Questions().back().text, QStringLiteral("正在传送文件,您确实要终止文件传送关闭窗口吗?"));
    EXPECT_EQ(m_prompter.Questions().back().caption, QStringLiteral("警告"));
    EXPECT_EQ(m_prompter.Questions().back().type & MB_OKCANCEL, static_cast<UINT>(MB_OKCANCEL));
    std::uint32_t done = 0;
    int state = 0;
    // A result of 1 means that the table still knows the task, so the refused closing has not
    // touched it.
    EXPECT_EQ(FexGetTaskResult(0, kPeerUid, 1, &done, &state), 1) << "the exchange goes on";

    m_prompter.AnswerMessageBox(IDOK);
    QTest::mouseClick(closeButton, Qt::LeftButton);
    // The window may be gone or merely hidden after closing, so the pointer is tested before it is
    // used.
    EXPECT_FALSE(m_dlg && m_dlg->isVisible());
    const std::string stop = relayed.Last();
    // The stop packet consists of the header alone, with no file data after it.
    ASSERT_EQ(stop.size(), static_cast<std::size_t>(FEX_HEADER_SIZE));
    EXPECT_EQ(stop[0], FEX_PACKET_CANCEL);
    // The stopped task stays 300 ms for its worker to end, then goes.
    EXPECT_EQ(FexGetTaskResult(0, kPeerUid, 1, &done, &state), 1);
    // Takes the clock to the last millisecond before the limit, where the task must still exist;
    // the single step after it completes the 300.
    m_clock.Advance(299);
    EXPECT_EQ(FexGetTaskResult(0, kPeerUid, 1, &done, &state), 1);
    m_clock.Advance(1);
    EXPECT_EQ(FexGetTaskResult(0, kPeerUid, 1, &done, &state), 0) << "the task is gone";
    FexShutdown();
    FexSetTransport(nullptr);
}

TEST_F(ChatDlgFilesTest, ClosingWhileAnOlderOfferWaitsWithdrawsIt)
{
    OpenWithOlderPeer();
    m_prompter.AnswerFile(MakeFile("a.bin", 10));
    QTest::mouseClick(ButtonOf(QStringLiteral("文件")), Qt::LeftButton);
    m_prompter.AnswerMessageBox(IDOK);
    QTest::mouseClick(ButtonOf(QStringLiteral("关闭(C)")), Qt::LeftButton);
    EXPECT_FALSE(m_dlg && m_dlg->isVisible());
    // The peer has not answered yet, so there is no task to stop. The one thing to undo is the
    // offer, and the peer hears of it through "cancel".
    EXPECT_EQ(m_transport.older, (std::vector<std::string>{"go 0 0 0 a.bin 10", "cancel"}));
}

// ---- Cancels and errors of the peer ----

TEST_F(ChatDlgFilesTest, ThePeersCancelsEndTheFileAndSaySo)
{
    OpenWithVersion();
    // The entries are put into the queue by hand, which saves a whole offer and answer. Serial 31
    // is a send and 32 a receive, and the peer's "recv" and "send" name them from its own side.
    m_queue.files.push_back({Gbk("/tmp/x/发出.bin"), 31, 100, 0, true});
    m_queue.files.push_back({"/tmp/x/in.bin", 32, 100, 0, false});
    vortest::LogCapture log;
    PeerCancels(31, "recv");
    PeerCancels(32, "send");
    // The last two cancels name things that do not exist: a transfer 99 that is not queued and an
    // offer 5 that was never made. Each gives its own log line and no notice.
    PeerCancels(99, "send");
    PeerCancels(5, "request");
    EXPECT_TRUE(History().contains(QStringLiteral("对方已经取消了文件“发出.bin”的接收。")));
    EXPECT_TRUE(History().contains(QStringLiteral("对方已经取消了文件“in.bin”的发送。")));
    EXPECT_TRUE(m_queue.files.empty());
    EXPECT_EQ(log.lines(QStringLiteral("not queued")).size(), 1);
    EXPECT_EQ(log.lines(QStringLiteral("file cancel ignored")).size(), 1) << "an unknown offer";
}

TEST_F(ChatDlgFilesTest, ErrorsOfThePeerShowTheirNoticeExceptUnknownCodes)
{
    OpenWithVersion();
    // One error of the peer, with the direction of the local queue entry it must hit. The
    // direction is the opposite of the status: what the peer receives is sent from here.
    struct Case {
        const char* status;
        int code;
        bool sending;
        const char* notice; // null: none
    };
    const Case cases[] = {
        // The peer could not make, write or read its file: said so, never as a sharing conflict.
        {"recv", 1, true, "发送文件“f.bin”失败，对方没能保存文件。"},
        {"recv", 2, true, "发送文件“f.bin”失败，对方没能保存文件。"},
        {"send", 1, false, "接收文件“f.bin”失败，对方没能读取文件。"},
        {"send", 7, false, "接收文件“f.bin”失败，对方没能读取文件。"},
        {"send", 6, false, "接收文件“f.bin”错误，对方已经离线或网络已经断开。"},
        {"send", 4, false, nullptr},
        {"recv", 10, true, nullptr},
        {"recv", 0, true, nullptr},
    };
    std::int32_t serial = 50;
    for (const Case& c : cases) {
        m_dlg->HistoryEdit()->clear();
        // The serial is raised before its use, so the cases run from 51 upwards and none can hit
        // the entry of another.
        m_queue.files.push_back({"/d/f.bin", ++serial, 10, 0, c.sending});
        PeerFails(serial, c.status, c.code);
        // The entry has to go even for a code without a notice; otherwise a transfer the peer has
        // given up would stay in the queue.
        EXPECT_TRUE(m_queue.files.empty()) << c.code;
        if (c.notice)
            EXPECT_TRUE(History().contains(QString::fromUtf8(c.notice))) << c.code;
        else
            EXPECT_FALSE(History().contains(QStringLiteral("f.bin"))) << c.code;
    }
}

// ---- Closing and signing out ----

TEST_F(ChatDlgFilesTest, ClosingWithAFileUnderWayAsksFirst)
{
    OpenWithVersion();
    m_prompter.AnswerFile(MakeFile("a.bin", 10));
    m_dlg->OnSendFile();
    CMyButton* closeButton = ButtonOf(QStringLiteral("关闭(C)"));
    ASSERT_NE(closeButton, nullptr);

    m_prompter.AnswerMessageBox(IDCANCEL);
    QTest::mouseClick(closeButton, Qt::LeftButton);
    ASSERT_FALSE(m_prompter.Questions().empty());
    EXPECT_EQ(m_prompter.Questions().back().text, QStringLiteral("关闭窗口将终止所有文件及图片的传送，是否要关掉窗口？"));
    EXPECT_TRUE(m_dlg->isVisible());
    // Cancelling the question keeps the window and the offer alike. The peer may learn of the
    // withdrawal only after the user has confirmed.
    EXPECT_TRUE(SentOf("cancel").empty());

    m_prompter.AnswerMessageBox(IDOK);
    QTest::mouseClick(closeButton, Qt::LeftButton);
    EXPECT_FALSE(m_dlg && m_dlg->isVisible());
    ASSERT_EQ(SentOf("cancel").size(), 1u);
    EXPECT_EQ(Field(SentOf("cancel")[0], "status"), "request");
    EXPECT_EQ(m_queue.cancelledUser, 1);
}

TEST_F(ChatDlgFilesTest, AtTheProgramsEndTheWindowClosesWithoutAskingAndWithdrawsItsOffers)
{
    OpenWithVersion();
    m_prompter.AnswerFile(MakeFile("a.bin", 10));
    m_dlg->OnSendFile();
    // The mark is global, so it is taken back right after closing; later tests would otherwise
    // close their windows without a question as well.
    g_bQuitting = 1;
    m_dlg->close();
    g_bQuitting = 0;
    EXPECT_EQ(m_prompter.Questions().size(), 1u) << "only the file chooser asked";
    EXPECT_FALSE(m_dlg && m_dlg->isVisible());
    EXPECT_EQ(SentOf("cancel").size(), 1u);
}

TEST_F(ChatDlgFilesTest, ClosingWithNothingUnderWayAsksNothing)
{
    OpenWithVersion();
    m_dlg->close();
    EXPECT_TRUE(m_prompter.Questions().empty());
    // No file is offered here. A queue that is not idle is enough by itself to make the window ask
    // before closing.
    m_queue.pictures = 1;
    Open();
    m_dlg->close();
    EXPECT_EQ(m_prompter.Questions().size(), 1u) << "a picture on its way counts";
}

TEST_F(ChatDlgFilesTest, SigningOutStopsTheFilesOfAPeerWhoIsGoneOnly)
{
    OpenWithVersion();
    m_prompter.AnswerFile(MakeFile("a.bin", 10));
    m_dlg->OnSendFile();
    m_dlg->Files().OnLogoutStopTransfer();
    EXPECT_EQ(m_dlg->Files().CountFileTransfers(), 1) << "the peer is still here";

    // The same call as before now finds the peer logged out and ends the offer. The user's
    // transfers in the queue are cancelled once, so the first call cannot have touched them.
    m_peer.presenceClass = kPresenceLoggedOut;
    m_dlg->Files().OnLogoutStopTransfer();
    EXPECT_EQ(m_dlg->Files().CountFileTransfers(), 0);
    EXPECT_TRUE(History().contains(QStringLiteral("您已经离线或者网络故障，文件传输失败!")));
    EXPECT_EQ(Links(), 0);
    EXPECT_EQ(m_queue.cancelledUser, 1);
}

TEST_F(ChatDlgFilesTest, TheMediaCheckOfThePeerIsAnsweredWhereItCameFrom)
{
    OpenWithVersion();
    const ChatMediaCheck check{"VG 0000000 10002", kPeerUid, 1, 0x0100007F, 4567};
    SendMessage(m_dlg->GetSafeHwnd(), WM_CHAT_NOTIFY, CHATNOTIFY_MEDIA_CHECK, reinterpret_cast<LPARAM>(&check));
    // The address is printed as a plain decimal number: 0x0100007F is 16777216 + 127 = 16777343.
    // The port 4567 follows it, so the answer goes back to where the check came from.
    const std::vector<std::string> answers{"10002 VBk 1 16777343 4567"};
    EXPECT_EQ(m_transport.probes, answers);
}

TEST_F(ChatDlgFilesTest, Screenshot)
{
    // Makes a picture for people to look at and checks only that it could be saved. Without the
    // folder in the environment the test is skipped and does not fail.
    const QByteArray folder = qgetenv("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    OpenWithVersion();
    m_prompter.AnswerFile(MakeFile("春季样衣.zip", 5242880));
    m_dlg->OnSendFile();
    PeerOffers(Gbk("面料报价.xls"), 2048000, 12);
    // Lets pending layout and paint events run, so the picture shows both notices in their final
    // place.
    QCoreApplication::processEvents();
    ASSERT_TRUE(m_dlg->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/chat-file-offer.png")));
}
