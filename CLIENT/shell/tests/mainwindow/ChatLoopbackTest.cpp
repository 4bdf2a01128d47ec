// Two clients signed in to the scripted server as two users: this test program is the sender, and a
// second copy of it, started with the server's port in its environment, is the receiver. The receiver
// checks what its window shows and ends with its own test result.

#include "ChatDlg.h"
#include "ChatPictureQueue.h"
#include "ChatRichEd.h"
#include "GifWriter.h"
#include "LoginTestSupport.h"
#include "MainTimers.h"
#include "MainWindowTestSupport.h"
#include "PictureControlClass.h"
#include "StoredRecords.h"
#include "WaitingQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#include <functional>

using namespace shelltest;

namespace {

// One message travels from the sender's input box through the server to the receiver's chat window
// and stored records. SendToPeer starts this same program filtered to PeerSide, waits for its PEER
// READY line, then signs in, sends and waits for the process to end. PeerSide chooses its checks
// by the mode variable and prints PEER SHOWN when none has failed. The sender wants both that line
// and exit code 0. The receiver must be signed in and have its settings made before it reports
// ready, because the text may come at any time after that.
constexpr std::uint32_t kSenderUid = 10001;
constexpr std::uint32_t kReceiverUid = 10002;
constexpr char kPortVariable[] = "VOR_CHAT_PEER_PORT";
constexpr char kModeVariable[] = "VOR_CHAT_PEER_MODE";
constexpr char kImagesVariable[] = "VOR_CHAT_PEER_IMAGES";

// A GIF of about 40 KB: noise does not compress.
QByteArray NoisyGif()
{
    constexpr int kSide = 180;
    std::vector<vortest::GifFrame> frames;
    // A fixed seed gives the same bytes on every run and in both processes.
    std::uint32_t seed = 12345;
    for (int f = 0; f < 3; ++f) {
        vortest::GifFrame frame;
        frame.delayHundredths = 10;
        for (int i = 0; i < kSide * kSide; ++i) {
            seed = seed * 1103515245u + 12345u;
            // Two bits from the middle of the state give 0 to 3, an index into the four colours
            // below. Three frames of 180 x 180 make 97,200 such pixels.
            frame.pixels.push_back(static_cast<std::uint8_t>((seed >> 16) & 3));
        }
        frames.push_back(std::move(frame));
    }
    return vortest::MakeGif(kSide, kSide, {0xFFFFFF, 0xFF0000, 0x0000FF, 0x00FF00}, frames);
}

// Makes the missing folders first and replaces an existing file. A failed ASSERT leaves only this
// helper: the calling test is marked as failed but runs on.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The receiver's picture transfers: a picture asked for is copied from the sender's picture folder, as the
// transfer engine would bring it, and its view is told.
class CopyingPictureQueue : public IChatPictureQueue {
public:
    explicit CopyingPictureQueue(QString senderImages) : m_senderImages(std::move(senderImages)) {}

    // The receiver sends no pictures, so the sending half has nothing pending and accepts whatever
    // it is given.
    int CountPendingSends(std::uint32_t) override { return 0; }
    bool AddSendPicture(std::uint32_t, const std::string&) override { return true; }
    bool AddRecvPicture(std::uint32_t, const std::string& path, HWND view, int placeholder) override
    {
        const QString target = GbkToQString(path);
        // The file keeps its name and only the folder differs; the sender's folder must end in a
        // slash because the name is simply appended. QFile::copy does not overwrite, so a target
        // that already exists also returns false, with nothing counted and no view told.
        if (!QFile::copy(m_senderImages + QFileInfo(target).fileName(), target))
            return false;
        ++fetched;
        ReplacePictureRecord record;
        // The placeholder number goes back with the path, so the view can match the file to the
        // picture it was asked for.
        record.id = placeholder;
        GbkSafeCopy(record.path, sizeof record.path, path);
        PostLater(view, record);
        return true;
    }
    void SetRecvWindow(std::uint32_t, HWND) override {}
    void ReportPictureExists(std::uint32_t, const std::string&) override {}

    // Goes up before the view is told, so a count of 1 means the file is there, not yet that it is
    // shown.
    int fetched = 0;

private:
    // The file "arrives" after the text is shown, from the event loop.
    static void PostLater(HWND view, ReplacePictureRecord record)
    {
        // The record is captured by value because the caller's copy is gone when the timer fires.
        // The lambda's own copy lasts until SendMessage has returned.
        QTimer::singleShot(0, [view, record] { SendMessage(view, WM_REPLACE_PICTURE, 0, reinterpret_cast<LPARAM>(&record)); });
    }

    QString m_senderImages;
};

// The process-wide picture queue while the object lives; the chat window still asks for it when it closes.
class InstalledPictureQueue {
public:
    // The queue is not owned and must outlive this object, so it is declared before it.
    explicit InstalledPictureQueue(IChatPictureQueue* queue) { SetChatPictureQueue(queue); }
    ~InstalledPictureQueue() { SetChatPictureQueue(nullptr); }
    // A copy would clear the process-wide queue at its own end while the first object still lives.
    InstalledPictureQueue(const InstalledPictureQueue&) = delete;
    InstalledPictureQueue& operator=(const InstalledPictureQueue&) = delete;
};

class ChatLoopbackTest : public MainWindowTest {
protected:
    void TearDown() override
    {
        MainWindowTest::TearDown();
        // Objects left to deleteLater are destroyed now, while the fixture's members, the picture
        // control class among them, still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Signs in as uid through the login panel, with the held messages released, and makes the other
    // user a contact.
    void SignIn(quint16 port, const char* uid, std::uint32_t contact, const char* nick)
    {
        MakeWindow();
        LoginPorts(port, DeadPort());
        TypeAndLogin(dlg(), uid);
        ASSERT_TRUE(WaitFor([&] { return dlg().m_bLoginDone == 1; }));
        dlg().SetTimer(TIMER_RELEASE_HELD, 1011);
        // The clock is the fake one: advancing by the timer's full 1011 fires it at once, with no
        // real wait.
        timers.Advance(1011);
        auto record = std::make_unique<UserRecord>();
        record->uid = contact;
        SetRecordText(record->nick, nick);
        SetRecordText(record->status, "online");
        record->presenceClass = kPresenceAvailable;
        // The contact goes straight into the list; SendToPeer looks the receiver up there to open
        // the chat window.
        dlg().m_listContacts.push_back(std::move(record));
    }

    static std::vector<std::string> Records(std::uint32_t own, std::uint32_t folder)
    {
        // The folder is the other user's uid: the sender reads 10001 and 10002, the receiver 10002
        // and 10001.
        return vortest::StoredRecordTexts(own, folder);
    }

    // Runs the receiver in a second process and sends it one styled text once it is signed in.
    void SendToPeer(const char* mode)
    {
        // CheckShownText expects this same text, font, size, weight and colour, so the two change
        // together.
        SendToPeer(mode, [](CChatDlg& chat) {
            QFont font(QStringLiteral("Arial"));
            font.setPointSize(12);
            font.setBold(true);
            chat.ApplyInputFont(font, RGB(200, 0, 0));
            chat.InputEdit()->insertPlainText(QStringLiteral("样品已寄出"));
        });
    }

    void SendToPeer(const char* mode, const std::function<void(CChatDlg&)>& compose)
    {
        vortest::Fixture server("main_server.py");
        ASSERT_TRUE(server.started());
        // Declared after the server, so on an early return the peer goes first: the destructor of
        // QProcess kills a process that is still running.
        QProcess peer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kPortVariable), QString::number(server.port()));
        environment.insert(QString::fromLatin1(kModeVariable), QString::fromLatin1(mode));
        environment.insert(QString::fromLatin1(kImagesVariable), m_home.file(QStringLiteral("Users/10001/Image/")));
        peer.setProcessEnvironment(environment);
        peer.setProcessChannelMode(QProcess::MergedChannels);
        peer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=ChatLoopbackTest.PeerSide")});
        QByteArray output;
        const auto peerSays = [&](const QByteArray& line) {
            // readAll empties the pipe and a line may come in pieces, so everything is gathered
            // and the search covers the whole output.
            output += peer.readAll();
            return output.contains(line);
        };
        const auto peerEnded = [&] { return peer.state() == QProcess::NotRunning; };
        // A peer that ends early also stops the wait, so its failure shows at once with its output
        // and not after the full minute.
        ASSERT_TRUE(WaitFor([&] { return peerSays("PEER READY") || peerEnded(); }, 60000));
        ASSERT_FALSE(peerEnded()) << output.toStdString();

        SignIn(server.port(), "10001", kReceiverUid, "bob");
        CChatDlg* chat = dlg().OpenChatWindow(FindUserInList(&dlg().m_listContacts, kReceiverUid), nullptr);
        ASSERT_NE(chat, nullptr);
        compose(*chat);
        chat->OnSend();
        EXPECT_EQ(chat->QueuedCount(), 1);

        // The server's acknowledgement turns the sent text into a record.
        ASSERT_TRUE(WaitFor([&] { return chat->QueuedCount() == 0; }));
        const std::vector<std::string> records = Records(kSenderUid, kReceiverUid);
        ASSERT_EQ(records.size(), 1u);
        // The tid carries the receiver's uid in eight digits, 00010002 for 10002, followed by
        // 00001.
        EXPECT_NE(records[0].find("-tid 'msg_00010002_00001'"), std::string::npos) << records[0];

        ASSERT_TRUE(WaitFor(peerEnded, 60000));
        // Nothing was read during the wait for the end, so the closing lines are still in the
        // pipe.
        output += peer.readAll();
        EXPECT_TRUE(output.contains("PEER SHOWN")) << output.toStdString();
        EXPECT_EQ(peer.exitCode(), 0) << output.toStdString();
    }

    static void Say(const char* line)
    {
        std::printf("%s\n", line);
        // Standard output into a pipe is buffered in blocks; without the flush the sender could
        // wait for PEER READY while the line sits in the buffer.
        std::fflush(stdout);
    }

    // The receiver's checks of the text as its chat window shows it.
    static void CheckShownText(CChatDlg& chat)
    {
        const QString history = chat.HistoryEdit()->toPlainText();
        EXPECT_TRUE(history.startsWith(QStringLiteral("alice "))) << history.toStdString();
        EXPECT_TRUE(history.contains(QStringLiteral("\n样品已寄出\n"))) << history.toStdString();
        QTextDocument* document = chat.HistoryEdit()->document();
        const QTextCursor found = document->find(QStringLiteral("样品"));
        ASSERT_FALSE(found.isNull());
        QTextCursor at(document);
        // charFormat describes the character before the cursor, so one past the start of the match
        // gives the format of its first character.
        at.setPosition(found.selectionStart() + 1);
        const QTextCharFormat format = at.charFormat();
        EXPECT_TRUE(format.font().bold());
        EXPECT_EQ(format.font().family(), QStringLiteral("Arial"));
        EXPECT_DOUBLE_EQ(format.font().pointSizeF(), 12.0);
        EXPECT_EQ(format.foreground().color(), QColor(200, 0, 0));
    }

    // The receiver of a text with an emoticon and a picture: the text and the emoticon at once, the picture
    // once its file has come.
    void ShowPictureOnPeerSide(quint16 port)
    {
        // Only the picture is copied over from the sender; the emoticon's file has to be in the
        // receiver's own home.
        WriteFile(m_home.file(QStringLiteral("face/0.gif")), NoisyGif());
        CopyingPictureQueue pictures(QString::fromLocal8Bit(qgetenv(kImagesVariable)));
        const InstalledPictureQueue installed(&pictures);
        SignIn(port, "10002", kSenderUid, "alice");
        g_Settings.bAutoPopupMessage = 1;
        Say("PEER READY");
        ASSERT_TRUE(WaitFor([&] { return pictures.fetched == 1; }, 30000));
        CChatDlg* chat = dlg().FindChatWindow(kSenderUid);
        ASSERT_NE(chat, nullptr);
        CChatRichEd* history = chat->HistoryEdit();
        int objectIndex = -1;
        int position = 0;
        const std::string expectedStart = QStringToGbk(m_home.file(QStringLiteral("Users/10002/Image/")));
        ASSERT_TRUE(WaitFor([&] {
            const ChatPictureRecord* shown = history->FindFirstPicture(&objectIndex, &position);
            // Waits until the path begins with the receiver's own image folder, which is when the
            // fetched file has taken the placeholder's place.
            return shown && shown->path.rfind(expectedStart, 0) == 0;
        }));
        const ChatPictureRecord* shown = history->FindFirstPicture(&objectIndex, &position);
        EXPECT_EQ(shown->width, 180);
        // Objects count from 0 and the emoticon comes first, so the picture is number 1.
        EXPECT_EQ(objectIndex, 1) << "after the emoticon";
        EXPECT_NE(history->GetMessageText().find("hi /:a1?"), std::string::npos) << history->GetMessageText();
        const std::vector<std::string> records = Records(kReceiverUid, kSenderUid);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_NE(records[0].find("-img1 '"), std::string::npos) << "the record holds the wire text";
        // Counting from 0, "hi " takes positions 0 to 2 and the emoticon counts as one at 3, which
        // puts the picture at 4.
        EXPECT_NE(records[0].find("-img1pos '4'"), std::string::npos) << records[0];
        if (!HasFailure())
            Say("PEER SHOWN");
    }

    // Emoticons and pictures are made through the picture control's class id.
    PictureControlClass m_pictureClass;
};

} // namespace

TEST_F(ChatLoopbackTest, ATextReachesThePeersWindowWithItsNameLineAndStyle)
{
    SendToPeer("popup");
}

TEST_F(ChatLoopbackTest, ATextWaitsBehindTheBlinkingTrayUntilThePeerOpensTheWindow)
{
    SendToPeer("wait");
}

TEST_F(ChatLoopbackTest, APictureAndAnEmoticonReachThePeersHistory)
{
    WriteFile(m_home.file(QStringLiteral("face/0.gif")), NoisyGif());
    const QString photo = m_home.file(QStringLiteral("photo.gif"));
    WriteFile(photo, NoisyGif());
    ASSERT_GT(QFileInfo(photo).size(), 40000);
    SendToPeer("picture", [&photo](CChatDlg& chat) {
        chat.InputEdit()->insertPlainText(QStringLiteral("hi "));
        chat.InputEdit()->InsertEmoticonByIndex(0);
        // An ASSERT here leaves only the lambda; SendToPeer would still send what had been typed
        // so far.
        ASSERT_NE(chat.InputEdit()->InsertPicture(QStringToGbk(photo)), 0);
    });
    const std::vector<std::string> records = Records(kSenderUid, kReceiverUid);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].find("-img1 '{"), std::string::npos) << records[0];
}

TEST_F(ChatLoopbackTest, PeerSide)
{
    const QByteArray port = qgetenv(kPortVariable);
    // In an ordinary run of the whole program the variable is not set, and this test has no sender
    // to wait for.
    if (port.isEmpty())
        GTEST_SKIP() << "runs only as the receiver of the loopback tests";
    if (qgetenv(kModeVariable) == "picture") {
        ShowPictureOnPeerSide(static_cast<quint16>(port.toUInt()));
        return;
    }
    const bool popup = qgetenv(kModeVariable) == "popup";
    SignIn(static_cast<quint16>(port.toUInt()), "10002", kSenderUid, "alice");
    // Set before PEER READY, since it decides whether the text opens a window or waits behind the
    // tray.
    g_Settings.bAutoPopupMessage = popup ? 1 : 0;
    Say("PEER READY");

    // Either outcome ends the wait, so a text that took the wrong way fails in the checks below
    // and not by running out of time.
    ASSERT_TRUE(WaitFor([&] { return dlg().FindChatWindow(kSenderUid) || !dlg().Waiting().Items().empty(); }, 30000));
    EXPECT_EQ(Records(kReceiverUid, kSenderUid).size(), 1u) << "stored on arrival";
    if (popup) {
        ASSERT_NE(dlg().FindChatWindow(kSenderUid), nullptr);
        CheckShownText(*dlg().FindChatWindow(kSenderUid));
        EXPECT_TRUE(dlg().Waiting().Items().empty());
    } else {
        EXPECT_EQ(dlg().FindChatWindow(kSenderUid), nullptr);
        // Two periods let the icon change to blank and back, so a blank one must be among those
        // recorded.
        timers.Advance(TIMER_WAITING_BLINK_PERIOD * 2);
        EXPECT_NE(std::find(tray.icons.begin(), tray.icons.end(), TrayIconKind::Blank), tray.icons.end())
            << "the tray blinks while the text waits";
        dlg().OpenNextWaitingItem();
        ASSERT_NE(dlg().FindChatWindow(kSenderUid), nullptr);
        CheckShownText(*dlg().FindChatWindow(kSenderUid));
        EXPECT_TRUE(dlg().Waiting().Items().empty());
        EXPECT_NE(tray.icons.back(), TrayIconKind::Blank) << "and stops once it is delivered";
        // The last icon alone could be a moment between two blinks; an unchanged count over two
        // more periods shows that the blinking has stopped.
        const std::size_t icons = tray.icons.size();
        timers.Advance(TIMER_WAITING_BLINK_PERIOD * 2);
        EXPECT_EQ(tray.icons.size(), icons);
    }
    if (!HasFailure())
        Say("PEER SHOWN");
}
