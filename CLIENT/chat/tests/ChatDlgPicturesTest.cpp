/*
 * Follows pictures through a chat window in both directions, with a fake queue in place of the
 * real transfers. On the way out, a picture picked with the button goes into the input box, and
 * sending puts its name and place into the message fields while a kept copy is offered to the
 * queue. On the way in, KeepReceivedPictures stores names and places under a serial, and the text
 * with the same serial then shows them: from the picture folder if the file is there, otherwise as
 * a placeholder until Arrive delivers it. The queue is installed globally, so SetUp and TearDown
 * must stay paired.
 */
#include "CTransferManage.h"
#include "ChatDlgTestSupport.h"
#include "ChatOutbox.h"
#include "ChatPictureFolders.h"
#include "ChatPictureQueue.h"
#include "ChatTestFakes.h"
#include "MyButton.h"
#include "PopupChoice.h"
#include "ServerEvents.h"

#include <QDir>
#include <QFileInfo>
#include <QContextMenuEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstring>

using namespace chattest;

namespace {

// The peer services' picture bookkeeping as the tests see it: what was offered and asked for; a picture asked
// for "arrives" when the test says so.
class FakePictureQueue : public IChatPictureQueue {
public:
    // One number serves for whichever peer is asked about; a test sets it to act out a busy queue.
    int CountPendingSends(std::uint32_t) override { return pending; }
    bool AddSendPicture(std::uint32_t peer, const std::string& path) override
    {
        offered.push_back(std::to_string(peer) + " " + path);
        return true;
    }
    // Only notes the request. Nothing is copied until the test calls Arrive with the index of this
    // entry.
    bool AddRecvPicture(std::uint32_t peer, const std::string& path, HWND view, int placeholder) override
    {
        asked.push_back({peer, path, view, placeholder});
        return true;
    }
    // Names asked for when their text arrived, before a window showed it, wait for a view here.
    bool SetRecvInfo(std::uint32_t peer, const std::string& name, HWND view, int placeholder) override
    {
        // A name found here is used up and becomes an ordinary entry in asked, so Arrive can serve
        // it like the others. False tells the window that nobody has requested the picture yet,
        // and it then asks through AddRecvPicture.
        const auto waiting = std::find(pendingNames.begin(), pendingNames.end(), name);
        if (waiting == pendingNames.end())
            return false;
        pendingNames.erase(waiting);
        asked.push_back({peer, ImagePath(name), view, placeholder});
        attached.push_back(name);
        return true;
    }
    void SetRecvWindow(std::uint32_t peer, HWND view) override { windows.emplace_back(peer, view); }
    void ReportPictureExists(std::uint32_t peer, const std::string& name) override
    {
        existing.push_back(std::to_string(peer) + " " + name);
    }

    // Plain joining, so imageFolder must end with a slash, as the fixture's ImageFolder() result
    // does.
    std::string ImagePath(const std::string& name) const { return imageFolder + name; }

    // Copies the source to where the picture was asked for and tells the view.
    void Arrive(std::size_t index, const std::string& source)
    {
        // An index with no request behind it throws instead of reading past the end.
        const Asked& a = asked.at(index);
        // QFile::copy neither overwrites an existing file nor makes folders, so the target folder
        // must exist and must not hold that name yet.
        QFile::copy(GbkToQString(source), GbkToQString(a.path));
        // The record is a local variable and only its address is sent. That works because
        // SendMessage returns after the window has dealt with the message.
        ReplacePictureRecord record;
        record.id = a.placeholder;
        GbkSafeCopy(record.path, sizeof record.path, a.path);
        SendMessage(a.view, WM_REPLACE_PICTURE, 0, reinterpret_cast<LPARAM>(&record));
    }

    // The view and the placeholder number together say which picture in which window is to be
    // replaced once the file is at path.
    struct Asked {
        std::uint32_t peer;
        std::string path;
        HWND view;
        int placeholder;
    };
    int pending = 0;
    std::string imageFolder;
    std::vector<std::string> pendingNames;
    // Names that SetRecvInfo handed to a window, kept apart from asked so a test can tell a
    // taken-over request from a new one.
    std::vector<std::string> attached;
    std::vector<std::string> offered;
    std::vector<Asked> asked;
    std::vector<std::pair<std::uint32_t, HWND>> windows;
    std::vector<std::string> existing;
};

// Chat window fixture with one emoticon on disk and the fake queue in place. Tests set m_peer or
// m_queue as needed, call Open(), then act through the button, the input box or Receive().
class ChatDlgPicturesTest : public ChatDlgTest {
protected:
    void SetUp() override
    {
        // The base comes first, because the faces are written into m_home. The queue is in place
        // before a test can open a window.
        ChatDlgTest::SetUp();
        WriteFaces(m_home, {0});
        SetChatPictureQueue(&m_queue);
    }
    void TearDown() override
    {
        // The global pointer is cleared while m_queue still exists. Left set, it would point into
        // a destroyed fixture when the next test starts.
        SetChatPictureQueue(nullptr);
        ChatDlgTest::TearDown();
    }

    CMyButton* Button(const QString& text)
    {
        // Buttons are found by their visible caption, so a changed caption gives null here and not
        // a compile error. Of several with the same caption the first found is taken.
        for (CMyButton* button : m_dlg->findChildren<CMyButton*>()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }

    // Picks a picture file the way a user does: the picture button and the file chooser.
    void PickPicture(const std::string& path)
    {
        // The answer is laid ready before the click, because the chooser asks for it while the
        // click is being handled.
        m_prompter.AnswerFile(GbkToQString(path));
        CMyButton* button = Button(QStringLiteral("图片"));
        // An ASSERT in a helper ends only the helper; the calling test runs on, with the failure
        // recorded.
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    void Receive(const char* content, std::uint32_t serial)
    {
        // The serial ties the text to its pictures: it must equal the one given to
        // KeepReceivedPictures before, or the window finds no names for this text. The time is
        // fixed, as no test here looks at it.
        ChatTextNotice notice{};
        FillChatTextNotice(notice, "20261214213000", content, serial);
        m_dlg->OnPeerText(notice);
    }

    // The result is in GBK, like the paths in the picture records, and ends with a slash so that a
    // bare name can be added directly.
    std::string ImageFolder(std::uint32_t uid) { return QStringToGbk(m_home.file(QStringLiteral("Users/%1/Image/").arg(uid))); }

    PictureControlClass m_pictureClass;
    FakePictureQueue m_queue;
};

} // namespace

TEST_F(ChatDlgPicturesTest, ASentPictureIsNamedInTheTextKeptInThePictureFolderAndOffered)
{
    Open();
    const std::string gif = WriteSolidGif(m_home, QStringLiteral("photo.gif"), 40, 0x00FF00);
    Type(QStringLiteral("hi "));
    m_dlg->InputEdit()->InsertEmoticonByIndex(0);
    PickPicture(gif);
    ASSERT_EQ(m_dlg->InputEdit()->CountPictures(), 1);
    m_dlg->OnSend();

    ASSERT_EQ(m_transport.sent.size(), 1u);
    const std::string& wire = m_transport.sent[0];
    const std::string name = Field(wire, "img1");
    // Places count from 0: "hi " fills 0 to 2, the emoticon is 3, and so the picture is 4.
    // Counting the emoticon by the characters of its code would give a larger number.
    EXPECT_EQ(Field(wire, "img1pos"), "4") << "after \"hi \" and the emoticon, which is one place";
    EXPECT_EQ(Field(wire, "img2"), "<missing>");
    // The peer gets a fresh name in braces with the old extension. The user's own name, photo.gif,
    // does not leave the machine, and two pictures called the same cannot collide.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\{[0-9a-f-]{36}\\}\\.gif$")).match(QString::fromStdString(name)).hasMatch())
        << name;
    EXPECT_NE(Field(wire, "content").find("hi&nbsp;/:a1?"), std::string::npos) << "the content is markup, its blank an entity: " << wire;
    // The copy in the picture folder is what gets offered and shown, so the user may move or
    // delete the original after sending.
    const std::string kept = ImageFolder(kOwnUid) + name;
    EXPECT_TRUE(QFileInfo(GbkToQString(kept)).isFile());
    EXPECT_EQ(m_queue.offered, std::vector<std::string>{std::to_string(kPeerUid) + " " + kept});

    // The own echo shows the kept copy with the emoticon.
    CChatRichEd* history = m_dlg->HistoryEdit();
    EXPECT_EQ(history->CountPictures(), 1);
    int objectIndex = 0;
    int position = 0;
    const ChatPictureRecord* shown = history->FindFirstPicture(&objectIndex, &position);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->path, kept);
    EXPECT_TRUE(m_dlg->InputEdit()->GetMessageText().empty());
}

TEST_F(ChatDlgPicturesTest, PicturesOfTheEarlierConversationShowAgainWhenTheChatIsReopened)
{
    Open();
    Type(QStringLiteral("看 "));
    PickPicture(WriteSolidGif(m_home, QStringLiteral("photo.gif"), 40, 0x00FF00));
    QTest::keyClick(m_dlg->InputEdit(), Qt::Key_Return);
    ASSERT_EQ(m_transport.sent.size(), 1u);
    const std::string sentName = Field(m_transport.sent[0], "img1");
    // The tid is read back from the sent text, so the acknowledgement names exactly this message.
    m_dlg->Outbox().OnAck(Field(m_transport.sent[0], "tid").c_str());
    // The peer's picture that came, and one whose file is gone since.
    WriteSolidGif(m_home, QStringLiteral("Users/%1/Image/came.gif").arg(kOwnUid), 8, 0xFF0000);
    // The content holds a question mark where a picture belongs: in 'a?b?' they stand at places 1
    // and 3, matching img1pos and img2pos. Only came.gif was written to the folder, so the second
    // place has no file behind it.
    SaveMessageRecord(kOwnUid, kPeerUid,
                      "MSG -tid 'msg_00010001_00001' -type 'html' -src '10002' -dst '10001' -timenow "
                      "'20261214100000' -content 'a?b?' -img1 'came.gif' -img1pos '1' -img2 'gone.gif' "
                      "-img2pos '3'\n");
    // The window goes away completely, so what the next one shows must come from the stored
    // messages and the picture folder.
    delete m_dlg.data();

    Open();
    CChatRichEd* history = m_dlg->HistoryEdit();
    ASSERT_EQ(history->CountPictures(), 2) << History().toStdString();
    int objectIndex = 0;
    int position = 0;
    const ChatPictureRecord* own = history->FindFirstPicture(&objectIndex, &position);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->path, ImageFolder(kOwnUid) + sentName);
    // The two counters hold the state of the walk: FindFirstPicture sets them and FindNextPicture
    // goes on from there, so the same variables must be passed along.
    const ChatPictureRecord* came = history->FindNextPicture(&objectIndex, &position);
    ASSERT_NE(came, nullptr);
    EXPECT_EQ(came->path, ImageFolder(kOwnUid) + "came.gif");
    EXPECT_EQ(History().count(QStringLiteral("[图片]")), 1) << "only the picture whose file is gone";
    EXPECT_TRUE(History().contains(QStringLiteral("b[图片]\n"))) << History().toStdString();
}

TEST_F(ChatDlgPicturesTest, APngPictureIsOfferedByTheChooserAndGoesIntoTheInput)
{
    Open();
    QImage blue(16, 16, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    const QString png = m_home.file(QStringLiteral("shot.png"));
    ASSERT_TRUE(blue.save(png, "PNG"));
    PickPicture(QStringToGbk(png));
    ASSERT_FALSE(m_prompter.Questions().empty());
    // The last question is the file chooser, which shows that the click opened it and with which
    // filter.
    const CScriptedPrompter::Question& asked = m_prompter.Questions().back();
    EXPECT_EQ(asked.kind, "Open");
    EXPECT_TRUE(asked.filter.contains(QStringLiteral("*.png"))) << asked.filter.toStdString();
    EXPECT_EQ(m_dlg->InputEdit()->CountPictures(), 1);
}

TEST_F(ChatDlgPicturesTest, AChosenPictureIsMeasuredInPixelsAndOneTooLargeToHoldIsRefused)
{
    Open();
    // One picture to pick: the extension in name decides the format it is saved in, and taken
    // tells whether the input box must accept it.
    struct Case {
        const char* name;
        QSize size;
        bool taken;
    };
    const Case cases[] = {
        {"wide.png", QSize(30, 12), true},
        {"tall.bmp", QSize(7, 41), true},
        // Wider than any picture the toolkit holds: refused before its pixels are made.
        {"strip.png", QSize(8193, 1), false},
    };
    int taken = 0;
    for (const Case& c : cases) {
        QImage picture(c.size, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        const QString file = m_home.file(QString::fromLatin1(c.name));
        ASSERT_TRUE(picture.save(file)) << c.name;
        // A new capture for each picture, so that a line logged for one case is not counted for
        // the next.
        vortest::LogCapture logs;
        PickPicture(QStringToGbk(file));
        if (c.taken)
            ++taken;
        // The count is compared with the running total: 1, 2, and still 2 after the refused strip.
        EXPECT_EQ(m_dlg->InputEdit()->CountPictures(), taken) << c.name;
        // The two sides match when a taken picture logs nothing and a refused one logs at least
        // one line.
        EXPECT_EQ(logs.lines(QStringLiteral("cannot load picture")).isEmpty(), c.taken) << c.name;
    }
    int objectIndex = 0;
    int position = 0;
    // The records come in the order of picking, so the second walk over the cases moves on only
    // for those that were taken. The sizes differ in both directions, which would show width and
    // height being swapped.
    const ChatPictureRecord* record = m_dlg->InputEdit()->FindFirstPicture(&objectIndex, &position);
    for (const Case& c : cases) {
        if (!c.taken)
            continue;
        ASSERT_NE(record, nullptr) << c.name;
        EXPECT_EQ(QSize(record->width, record->height), c.size) << c.name;
        record = m_dlg->InputEdit()->FindNextPicture(&objectIndex, &position);
    }
}

TEST_F(ChatDlgPicturesTest, PicturesWaitWhileThreeSendsToThePeerAreUnfinished)
{
    Open();
    PickPicture(WriteSolidGif(m_home, QStringLiteral("a.gif"), 8, 0xFF0000));
    // Set after the picture is in the input box, so it is the sending that meets the full queue
    // and not the picking.
    m_queue.pending = 3;
    m_dlg->OnSend();
    // The message is held back as a whole, not sent without its picture, and the input is kept so
    // the user can send it later.
    EXPECT_TRUE(m_transport.sent.empty());
    EXPECT_TRUE(History().contains(QStringLiteral("正在处理其它图片传输任务")));
    EXPECT_EQ(m_dlg->InputEdit()->CountPictures(), 1) << "the input stays";
}

TEST_F(ChatDlgPicturesTest, APeerWhoIsNotThereGetsTheTextButNoPictures)
{
    // The presence is changed before Open(), so the window meets the peer as hidden from the
    // start.
    m_peer.presenceClass = kPresenceHidden;
    Open();
    PickPicture(WriteSolidGif(m_home, QStringLiteral("a.gif"), 8, 0xFF0000));
    m_dlg->OnSend();
    EXPECT_TRUE(m_transport.sent.empty()) << "a picture alone is not sent";
    EXPECT_TRUE(History().contains(QStringLiteral("对方隐身或不在线，将无法收到您文字中包含的图片。")));
    // The input is cleared even though nothing went out. This differs from the full queue, where
    // the picture stays for another try.
    EXPECT_TRUE(m_dlg->InputEdit()->GetMessageText().empty());

    Type(QStringLiteral("look"));
    PickPicture(WriteSolidGif(m_home, QStringLiteral("b.gif"), 8, 0xFF0000));
    m_dlg->OnSend();
    ASSERT_EQ(m_transport.sent.size(), 1u);
    EXPECT_EQ(Field(m_transport.sent[0], "img1"), "<missing>");
    // The list was not cleared between the two sends, so this covers both of them.
    EXPECT_TRUE(m_queue.offered.empty());
}

TEST_F(ChatDlgPicturesTest, AReceivedPictureShowsAPlaceholderUntilItsFileArrives)
{
    Open();
    ReceivedPictureList list;
    list.count = 1;
    list.names[0] = "{0a1b2c3d-0000-0000-0000-000000000001}.gif";
    // Place 4 is the question mark: "hi " is 0 to 2 and the emoticon /:a1 counts as one place, 3.
    list.positions[0] = 4;
    // The names must be stored before the text is handed over, because the window looks them up by
    // peer and serial while it shows the text.
    KeepReceivedPictures(kPeerUid, 77, list);
    Receive("hi /:a1?", 77);

    CChatRichEd* history = m_dlg->HistoryEdit();
    EXPECT_EQ(history->CountPictures(), 1);
    ASSERT_EQ(m_queue.asked.size(), 1u);
    // A reference into the queue's vector, used again after the arrival. It stays good only as
    // long as no further request is added, which the size check further down confirms.
    const FakePictureQueue::Asked& asked = m_queue.asked[0];
    EXPECT_EQ(asked.peer, kPeerUid);
    EXPECT_EQ(asked.path, ImageFolder(kOwnUid) + list.names[0]);
    EXPECT_EQ(asked.view, history->GetSafeHwnd());
    const ChatPictureRecord* placeholder = history->FindPictureRecord(asked.placeholder);
    ASSERT_NE(placeholder, nullptr);
    // Until the file is there, the record points at the program's own waiting picture and not at
    // the path that was asked for.
    EXPECT_EQ(placeholder->path, ReceivingPicturePath());
    // Read back as message text, the emoticon is its code again and the picture a question mark,
    // so the history gives the content as it was received.
    EXPECT_TRUE(history->GetMessageText().find("hi /:a1?") != std::string::npos);

    m_queue.Arrive(0, WriteSolidGif(m_home, QStringLiteral("sent.gif"), 40, 0x0000FF));
    int objectIndex = 0;
    int position = 0;
    const ChatPictureRecord* shown = history->FindFirstPicture(&objectIndex, &position);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->path, asked.path);
    // The width is that of the sent picture, 40, so the record was measured again and not just
    // given a new path.
    EXPECT_EQ(shown->width, 40);

    // A picture that is in the folder already shows at once, without a transfer.
    KeepReceivedPictures(kPeerUid, 78, list);
    Receive("again?", 78);
    EXPECT_EQ(m_queue.asked.size(), 1u);
    EXPECT_EQ(history->CountPictures(), 2);
    // ... and the sender hears that it need not send it.
    EXPECT_EQ(m_queue.existing, std::vector<std::string>{std::to_string(kPeerUid) + " " + list.names[0]});
}

TEST_F(ChatDlgPicturesTest, APictureAskedForWhenTheTextArrivedGoesToTheWindowThatOpensOnIt)
{
    Open();
    // The fake builds the path for a waiting name itself and needs the folder for it. Tests
    // without waiting names can leave it empty.
    m_queue.imageFolder = ImageFolder(kOwnUid);
    ReceivedPictureList list;
    list.count = 2;
    list.names[0] = "{0a1b2c3d-0000-0000-0000-000000000002}.gif";
    // The text has no question marks at places 2 and 6, and both pictures must appear all the
    // same.
    list.positions[0] = 2;
    list.names[1] = "{0a1b2c3d-0000-0000-0000-000000000003}.gif";
    list.positions[1] = 6;
    // The first was asked for when the text came in; the second was not (the queue had refused it then).
    m_queue.pendingNames = {list.names[0]};
    KeepReceivedPictures(kPeerUid, 79, list);
    Receive("hello world", 79);

    CChatRichEd* history = m_dlg->HistoryEdit();
    ASSERT_EQ(history->CountPictures(), 2);
    EXPECT_EQ(m_queue.attached, std::vector<std::string>{list.names[0]}) << "no second request for the first";
    // Two entries by two roads: the first through SetRecvInfo with its waiting name, the second
    // through AddRecvPicture after SetRecvInfo returned false.
    ASSERT_EQ(m_queue.asked.size(), 2u);
    EXPECT_EQ(m_queue.asked[0].view, history->GetSafeHwnd());
    EXPECT_EQ(m_queue.asked[1].path, ImageFolder(kOwnUid) + list.names[1]);

    // When the first arrives, its placeholder in this window becomes the picture.
    m_queue.Arrive(0, WriteSolidGif(m_home, QStringLiteral("first.gif"), 30, 0x00FF00));
    int objectIndex = 0;
    int position = 0;
    const ChatPictureRecord* shown = history->FindFirstPicture(&objectIndex, &position);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->path, m_queue.asked[0].path);
    EXPECT_EQ(shown->width, 30);
}

TEST_F(ChatDlgPicturesTest, PictureNamesThatLeadOutOfThePictureFolderLandThereUnderTheirBareName)
{
    Open();
    // From the picture folder, three steps up lead through the user's folder and Users to the home
    // folder, so the first name points at a folder that really exists.
    QDir().mkpath(m_home.file(QStringLiteral("elsewhere")));
    ReceivedPictureList list;
    list.count = 4;
    list.names[0] = "../../../elsewhere/x.gif";
    list.names[1] = "..\\x.gif";
    list.names[2] = "..";
    list.names[3] = "ok.gif";
    for (int i = 0; i < 4; ++i)
        list.positions[i] = i;
    KeepReceivedPictures(kPeerUid, 5, list);
    Receive("????", 5);
    // Both roads out end as the bare name "x.gif" in the picture folder; ".." is no name at all.
    ASSERT_EQ(m_queue.asked.size(), 3u);
    EXPECT_EQ(m_queue.asked[0].path, ImageFolder(kOwnUid) + "x.gif");
    EXPECT_EQ(m_queue.asked[1].path, ImageFolder(kOwnUid) + "x.gif");
    EXPECT_EQ(m_queue.asked[2].path, ImageFolder(kOwnUid) + "ok.gif");
    // The name ".." gives no request, but its place in the text still gets a placeholder: four
    // pictures for three requests.
    EXPECT_EQ(m_dlg->HistoryEdit()->CountPictures(), 4) << "the placeholders stay";

    std::string path;
    // The length is passed because the name contains a zero byte. Without it the string would end
    // after "a" and the check would see a harmless name.
    EXPECT_FALSE(UserPicturePath(kOwnUid, std::string("a\0b.gif", 7), &path));
    EXPECT_FALSE(UserPicturePath(kOwnUid, "", &path));
    EXPECT_TRUE(UserPicturePath(kOwnUid, Utf8ToGbk("样品.jpg"), &path));
}

TEST_F(ChatDlgPicturesTest, TheInputBoxTakesAtMostThreePictures)
{
    Open();
    const std::string gif = WriteSolidGif(m_home, QStringLiteral("a.gif"), 8, 0xFF0000);
    for (int i = 0; i < 3; ++i)
        PickPicture(gif);
    EXPECT_EQ(m_dlg->InputEdit()->CountPictures(), 3);
    // Clicked directly and not through PickPicture: at the limit the button shows a message and no
    // chooser, so an answer laid ready would go unused.
    QTest::mouseClick(Button(QStringLiteral("图片")), Qt::LeftButton);
    ASSERT_FALSE(m_prompter.Questions().empty());
    EXPECT_EQ(m_prompter.Questions().back().text, QStringLiteral("您最多只能同时发送三张图片"));
    // The window message is a second way in, with the path in the first parameter, and the limit
    // of three must hold there too.
    SendMessage(m_dlg->GetSafeHwnd(), WM_INSERT_PICTURE, reinterpret_cast<WPARAM>(gif.c_str()), 0);
    EXPECT_EQ(m_dlg->InputEdit()->CountPictures(), 3);
}

TEST_F(ChatDlgPicturesTest, Screenshot)
{
    // Makes a picture for people to look at and not a check, so it runs only when a target folder
    // is given in the environment.
    const QByteArray folder = qgetenv("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    for (int index : {0, 13, 21})
        QFile::copy(QStringLiteral(VOR_BIN_DIR "/face/%1.gif").arg(index), m_home.file(QStringLiteral("face/%1.gif").arg(index)));
    std::strcpy(g_Settings.szSignName, Gbk("甲方").c_str());
    CChatDlg& dlg = Open();
    dlg.setWindowTitle(QStringLiteral("与 乙方 交谈中"));
    QImage swatch(96, 64, QImage::Format_RGB32);
    swatch.fill(QColor(70, 110, 180));
    // A chequerboard of 8 by 8 squares. Squares in a row are 16 apart, and odd rows start 8
    // further right: row y = 8 has them at 8, 24 and so on up to 88, whose last pixel is 95, still
    // inside the width of 96.
    for (int y = 0; y < 64; y += 8)
        for (int x = (y / 8 % 2) * 8; x < 96; x += 16)
            for (int dy = 0; dy < 8; ++dy)
                for (int dx = 0; dx < 8; ++dx)
                    swatch.setPixel(x + dx, y + dy, qRgb(230, 200, 90));
    // Put into the picture folder beforehand, so the received text shows it at once and no
    // transfer has to be acted out.
    const QString received = m_home.file(QStringLiteral("Users/%1/Image/{5a3c-swatch}.png").arg(kOwnUid));
    QDir().mkpath(QFileInfo(received).absolutePath());
    swatch.save(received);

    ReceivedPictureList list;
    list.count = 1;
    list.names[0] = "{5a3c-swatch}.png";
    list.positions[0] = 8;
    KeepReceivedPictures(kPeerUid, 1, list);
    Receive(Gbk("这是新面料的样子/:a1 ?").c_str(), 1);
    Type(QStringLiteral("颜色不错 "));
    dlg.InputEdit()->InsertEmoticonByIndex(13);
    dlg.OnSend();
    dlg.Outbox().OnAck("msg_00010002_00001");
    // This text stays unsent, so the shot shows a filled input box next to the history.
    Type(QStringLiteral("明天寄样衣过去 "));
    dlg.InputEdit()->InsertEmoticonByIndex(21);
    // Lets waiting layout and paint events run before the window is grabbed.
    QCoreApplication::processEvents();
    ASSERT_TRUE(dlg.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/chat-pictures.png")));
}

namespace {

// A transfer engine that relays nothing: only the peer's announced version matters here.
class SilentEngineHost : public TransferManageHost {
public:
    int SendNftText(const char*) override { return 1; }
    void RequestPeerLink(std::uint32_t) override {}
    int IsPeerReached(std::uint32_t) override { return 0; }
    void PingPeer(std::uint32_t) override {}
};

} // namespace

TEST_F(ChatDlgPicturesTest, APeerWhoseProgramIsTooOldGetsTheTextWithoutPicturesAndANotice)
{
    const QString tooOld = QStringLiteral("对方版本太低，将无法收到您文字中包含的图片。");
    // A version announced by the peer, with what must come of sending: how many messages go out,
    // whether the picture goes with them, and whether the notice shows.
    struct Case {
        const char* name;
        const char* version; // what the peer's engine announced; null for nothing
        const char* typed;
        std::size_t sent;
        bool pictureGoes;
        bool notice;
    };
    // With a refused picture and no typed text nothing is left to send, hence 0. A peer that has
    // announced no version gets the picture like one with the same version.
    const Case cases[] = {
        {"too new a version, picture only", "v1.00", "", 0, false, true},
        {"too new a version, text and picture", "v1.00", "look", 1, false, true},
        {"the same version", "v0.01", "look", 1, true, false},
        {"no answer yet", nullptr, "look", 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Host and engine are made anew for each case, so an announced version does not carry
        // over. The host is declared first because locals are destroyed in reverse order, and the
        // engine holds a pointer to it.
        SilentEngineHost host;
        CTransferManage engine;
        engine.Init(kOwnUid, "", 0, &host);
        if (c.version) {
            NtFileRecord version;
            version.src = kPeerUid;
            SetRecordText(version.subcmd, "version");
            SetRecordText(version.version, c.version);
            engine.OnNftMessage(version);
        }
        // The fixture lasts for the whole loop, so the records of the case before must be emptied
        // by hand.
        m_transport.sent.clear();
        m_queue.offered.clear();
        Open();
        Type(QString::fromUtf8(c.typed));
        PickPicture(WriteSolidGif(m_home, QStringLiteral("a.gif"), 8, 0xFF0000));
        QTest::mouseClick(Button(QStringLiteral("发送(S)")), Qt::LeftButton);

        ASSERT_EQ(m_transport.sent.size(), c.sent);
        // The fields can be read only if a message was sent; in the picture-only case the vector
        // is empty.
        if (c.sent > 0)
            EXPECT_EQ(Field(m_transport.sent[0], "img1") != "<missing>", c.pictureGoes);
        EXPECT_EQ(m_queue.offered.empty(), !c.pictureGoes);
        EXPECT_EQ(History().contains(tooOld), c.notice) << History().toStdString();
        EXPECT_TRUE(m_dlg->InputEdit()->GetMessageText().empty());
        EXPECT_EQ(m_dlg->InputEdit()->CountPictures(), 0);
        // Closes the window, so the next case opens one with an empty history in which an earlier
        // notice cannot be found.
        delete m_dlg.data();
    }
}

namespace {

// One call of the callback below, with the path copied into a string so it outlasts the call.
struct AddedFace {
    HWND parent;
    std::uint32_t uid;
    std::string path;
};
// The callback has no argument through which a test could pass itself, so the calls are collected
// globally.
std::vector<AddedFace> g_addedFaces;

void RecordAddedFace(HWND parent, std::uint32_t uid, const char* path)
{
    g_addedFaces.push_back({parent, uid, path});
}

} // namespace

TEST_F(ChatDlgPicturesTest, ARightClickOnAReceivedPictureAddsItToTheCustomEmoticons)
{
    Open();
    // The list outlives the single test, so it is emptied before use.
    g_addedFaces.clear();
    m_dlg->HistoryEdit()->SetAddCustomFace(RecordAddedFace);
    ReceivedPictureList list;
    list.count = 1;
    list.names[0] = "{0a1b2c3d-0000-0000-0000-000000000002}.gif";
    // "see" fills places 0 to 2, and the question mark at 3 is the picture.
    list.positions[0] = 3;
    KeepReceivedPictures(kPeerUid, 90, list);
    Receive("see?", 90);
    ASSERT_EQ(m_queue.asked.size(), 1u);
    m_queue.Arrive(0, WriteSolidGif(m_home, QStringLiteral("sent.gif"), 40, 0x0000FF));

    CChatRichEd* history = m_dlg->HistoryEdit();
    int objectIndex = 0;
    int position = 0;
    const ChatPictureRecord* shown = history->FindFirstPicture(&objectIndex, &position);
    ASSERT_NE(shown, nullptr);
    // FindFirstPicture also returned the character position, which is turned into a point in the
    // view here, so the click lands on the picture wherever the layout put it.
    const QPoint at = PointOfCharacter(*history, position);
    // The choice must be laid ready before the event is sent, because sendEvent returns only after
    // the view has handled the click, menu included.
    vortest::ChooseFromNextPopup(QStringLiteral("添加到自定义表情"));
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, history->viewport()->mapToGlobal(at));
    QApplication::sendEvent(history->viewport(), &click);

    ASSERT_EQ(g_addedFaces.size(), 1u);
    EXPECT_EQ(g_addedFaces[0].uid, kOwnUid);
    EXPECT_EQ(g_addedFaces[0].path, ImageFolder(kOwnUid) + list.names[0]);
    EXPECT_EQ(g_addedFaces[0].parent, history->GetSafeHwnd());

    // Not on text: the plain menu has no such item.
    const std::unique_ptr<QMenu> plain = history->BuildContextMenu(PointOfCharacter(*history, 0));
    for (QAction* action : plain->actions())
        EXPECT_NE(action->text(), QStringLiteral("添加到自定义表情"));
}
