/*
 * Opens chat windows over a recording host and checks their tool buttons, search bar, splitter,
 * side page and message handling. A click, command or window message goes into CChatDlg, and what
 * reaches the host comes out as text lines in ToolsHost::calls, which tests compare whole, so both
 * order and number of calls matter. The layout tests read widget geometry instead. The meeting
 * flag and g_ClientSettings.bChatOptionA are set before OpenWithTools, since the window's rows
 * depend on them. Click works on the window that OpenWithTools stored in m_dlg, so it must come
 * second.
 */
#include "BitmapRgnButton.h"
#include "ChatDlgTestSupport.h"
#include "ChatSubPage.h"
#include "ChatTalk.h"
#include "ChatWebSearchBar.h"
#include "ChatVideoPage.h"
#include "ColorTip.h"
#include "SkinComboBox.h"
#include "SkinResources.h"
#include "SplitterStatic.h"
#include "WhiteBoardPage.h"

#include <QTest>

#include <algorithm>

using namespace chattest;

namespace {

// The main window's side of the tool buttons, as the chat window reaches it.
class ToolsHost : public FakeHost {
public:
    void OpenMeetingList() override { calls.push_back("meetings"); }
    void OpenDiscussion() override { calls.push_back("discussion"); }
    bool MeetingEnabled() const override { return meetings; }
    std::string MeetingServiceName() const override { return Gbk("教室"); }
    // Records uid, window, right edge and direction, for example "add 10002 77 600 0". Of the
    // rectangle just the right edge is kept, which is enough to show that it arrived.
    int AddScreenReceiver(std::uint32_t uid, HWND window, const RECT& rect, DWORD direction) override
    {
        calls.push_back("add " + std::to_string(uid) + " " + std::to_string(window) + " " + std::to_string(rect.right)
                        + " " + std::to_string(direction));
        return 0;
    }
    int RemoveScreenReceiver(std::uint32_t uid, DWORD direction) override
    {
        calls.push_back("remove " + std::to_string(uid) + " " + std::to_string(direction));
        return 1;
    }
    // Keeps the bottom edge where the add call keeps the right one, so between them both
    // dimensions of the rectangle are checked: 600x400 gives 600 there and 400 here.
    int SetScreenSource(std::uint32_t uid, const RECT& rect, DWORD direction) override
    {
        calls.push_back("source " + std::to_string(uid) + " " + std::to_string(rect.bottom) + " "
                        + std::to_string(direction));
        return 1;
    }
    // The bytes carry no terminator, so length bounds the copied text. Three bytes "xyz" at offset
    // 6 of 9 become "data 10002 xyz 9 6".
    int SendMeetingDataToPeer(std::uint32_t uid, const std::uint8_t* data, std::uint32_t length, std::uint32_t total,
                              std::uint32_t offset) override
    {
        calls.push_back("data " + std::to_string(uid) + " " + std::string(reinterpret_cast<const char*>(data), length)
                        + " " + std::to_string(total) + " " + std::to_string(offset));
        return 1;
    }

    // Read through MeetingEnabled; tests that want the meeting button set it before the window
    // opens.
    bool meetings = false;
    std::vector<std::string> calls;
};

// Adds the recording host to the chat window fixture; the peer and the transport come from the
// base.
class ChatToolsTest : public ChatDlgTest {
protected:
    // Keeps the window in m_dlg as well as returning it, because Click looks there.
    CChatDlg& OpenWithTools()
    {
        m_dlg = MakeChatWindow(kPeerUid, &m_peer, &m_toolsHost, &m_transport);
        return *m_dlg;
    }

    // Presses a tool button with a real mouse event at its centre. A failed assertion leaves just
    // this helper, not the calling test, so the test runs on after a missing or hidden button.
    void Click(int id)
    {
        CBitmapRgnButton* button = m_dlg->ToolButton(id);
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isVisible()) << id;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    ToolsHost m_toolsHost;
};

TEST_F(ChatToolsTest, TheButtonsShowWhatTheyOfferAndCarryTheirTips)
{
    m_toolsHost.meetings = true;
    CChatDlg& dlg = OpenWithTools();
    struct Row {
        int id;
        bool visible;
        const char* tip;
    };
    // The two hidden buttons still exist and carry tips, so visibility and tooltip are checked
    // separately for each row.
    const Row rows[] = {
        {CChatDlg::IDC_MEETING, true, "视频教室"},     {CChatDlg::IDC_SMS, false, "给对方发送短信"},
        {CChatDlg::IDC_IP_PHONE, false, "IP电话"},     {CChatDlg::IDC_DISCUSSION, true, "创建讨论组"},
        {CChatDlg::IDC_BACKGROUND, true, "选择背景图片"}, {CChatDlg::IDC_SCREENSHOT, true, "截屏"},
        {CChatDlg::IDC_SIDE_PAGE, true, "缩放形象窗口"},
    };
    for (const Row& row : rows) {
        CBitmapRgnButton* button = dlg.ToolButton(row.id);
        ASSERT_NE(button, nullptr) << row.id;
        EXPECT_EQ(button->isVisible(), row.visible) << row.id;
        ASSERT_NE(button->Tooltip(), nullptr);
        EXPECT_EQ(button->Tooltip()->text(), QString::fromUtf8(row.tip)) << row.id;
    }
    // The discussion button follows the meeting button in the row.
    EXPECT_EQ(dlg.ToolButton(CChatDlg::IDC_DISCUSSION)->x(),
              dlg.ToolButton(CChatDlg::IDC_MEETING)->geometry().right() + 1 + 2);
}

// With bChatOptionA at 0 the discussion button stays usable although meetings is false; at 1 it
// would vanish together with the meeting button, as the table of the top row test shows.
TEST_F(ChatToolsTest, WithoutTheConferenceFeatureThereIsNoMeetingButton)
{
    // The second order keeps the discussion button without the feature.
    g_ClientSettings.bChatOptionA = 0;
    CChatDlg& dlg = OpenWithTools();
    EXPECT_FALSE(dlg.ToolButton(CChatDlg::IDC_MEETING)->isVisible());
    Click(CChatDlg::IDC_DISCUSSION);
    EXPECT_EQ(m_toolsHost.calls, std::vector<std::string>{"discussion"});
}

namespace {

// A button as the user tells it: its word, or its tooltip when it has none.
QString ButtonName(const QWidget* w)
{
    // Picture buttons are tested first because they are named by their tip; other buttons fall
    // through to their text. A missing tip gives an empty name, which then fails the list
    // comparison.
    if (const auto* picture = qobject_cast<const CBitmapRgnButton*>(w))
        return picture->Tooltip() ? picture->Tooltip()->text() : QString();
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    return button ? button->text() : QString();
}

// The visible buttons whose middle lies in the band from top to bottom (client coordinates), left to right.
std::vector<QAbstractButton*> ButtonsInBand(CChatDlg& dlg, int top, int bottom)
{
    std::vector<QAbstractButton*> row;
    // Direct children are enough here and keep out buttons nested in the search bar or the side
    // page, whose geometry is relative to another parent.
    for (auto* button : dlg.findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
        // Button geometry is relative to the whole dialog; taking off the top of the contents
        // rectangle makes it comparable with the band.
        const int middle = button->geometry().center().y() - dlg.contentsRect().top();
        if (button->isVisible() && middle >= top && middle < bottom)
            row.push_back(button);
    }
    // findChildren does not return widgets by screen position, so they are sorted by x.
    std::sort(row.begin(), row.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    return row;
}

} // namespace

TEST_F(ChatToolsTest, TheTopRowFollowsTheDeploymentsOrder)
{
    struct Case {
        int order;
        bool meetings;
        QStringList names;
    };
    // Order 1 drops both the meeting and the discussion button when meetings is false, while order
    // 0 drops the meeting button alone.
    const Case cases[] = {
        {1, true, {"视频", "语音", "文件", "视频教室", "创建讨论组", "加为好友", "消息管理器"}},
        {1, false, {"视频", "语音", "文件", "加为好友", "消息管理器"}},
        {0, true, {"文件", "创建讨论组", "语音", "视频", "视频教室", "加为好友", "消息管理器"}},
        {0, false, {"文件", "创建讨论组", "语音", "视频", "加为好友", "消息管理器"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.order << " " << c.meetings);
        g_ClientSettings.bChatOptionA = c.order;
        m_toolsHost.meetings = c.meetings;
        CChatDlg& dlg = OpenWithTools();
        // The band is half open: a button whose middle is at 57 belongs to the top row, one at 58
        // does not.
        const std::vector<QAbstractButton*> row = ButtonsInBand(dlg, 0, 58);
        QStringList names;
        for (QAbstractButton* button : row)
            names << ButtonName(button);
        EXPECT_EQ(names, c.names);
        // Side by side from x = 2.
        int x = dlg.contentsRect().left() + 2;
        // QRect::right() is the last pixel inside, so one is added to get past the button and two
        // more for the gap. A button at x = 2 that is 24 wide has right() 25, and its neighbour
        // must start at 28.
        for (QAbstractButton* button : row) {
            EXPECT_EQ(button->x(), x) << ButtonName(button).toStdString();
            x = button->geometry().right() + 1 + 2;
        }
        // Ends this case's window, so the next case builds its rows from its own settings. The
        // pointers in row die with it.
        delete m_dlg.data();
    }
}

// Checks the row above the input box twice, at rest and after a drag, using the same button
// pointers since the window is not rebuilt.
TEST_F(ChatToolsTest, ThePictureRowEndsWithTheSearchBarAndMovesWithTheSplitter)
{
    CChatDlg& dlg = OpenWithTools();
    const QRect input = dlg.InputRect().translated(-dlg.contentsRect().topLeft());
    // The row is 22 high and ends 2 above the input box. With the input box at 300 it starts at
    // 276, and the band searched is 276 to 299.
    const int rowTop = input.top() - 2 - 22;
    const std::vector<QAbstractButton*> row = ButtonsInBand(dlg, rowTop, input.top());
    QStringList names;
    for (QAbstractButton* button : row)
        names << ButtonName(button);
    EXPECT_EQ(names, (QStringList{"字体", "表情", "选择背景图片", "截屏", "图片", "快捷短语"}));
    ASSERT_FALSE(row.empty());
    EXPECT_EQ(row.front()->x() - dlg.contentsRect().left(), 9);
    const QRect bar = dlg.SearchBar()->geometry().translated(-dlg.contentsRect().topLeft());
    // The bar starts 5 pixels after the last button; the +1 steps past right(), which is still
    // inside the button.
    EXPECT_EQ(bar.left(), row.back()->geometry().right() + 1 - dlg.contentsRect().left() + 5);
    EXPECT_EQ(bar.top(), rowTop + 2);
    EXPECT_EQ(bar.size(), QSize(200, 20));
    // The word box is not cut by the bar.
    EXPECT_TRUE(dlg.SearchBar()->rect().contains(dlg.SearchBar()->WordBox()->geometry()));
    EXPECT_LE(bar.right(), dlg.HistoryRect().translated(-dlg.contentsRect().topLeft()).right());

    // Dragging the splitter down moves the row and the bar down with the input box's top.
    const int before = dlg.SearchBar()->y();
    const int inputBefore = dlg.InputRect().top();
    CSplitterStatic* splitter = dlg.findChild<CSplitterStatic*>();
    ASSERT_NE(splitter, nullptr);
    QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(10, 1));
    // The move is built by hand so that it names the left button as held, which is what makes it a
    // drag. From y = 1 to y = 16 the pointer travels 15 pixels.
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 16), splitter->mapToGlobal(QPointF(10, 16)), Qt::LeftButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(splitter, &move);
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(10, 16));
    const int moved = dlg.InputRect().top() - inputBefore;
    // The exact shift is left open apart from being more than 10; the bar and the row are then
    // held to the shift the input box really made.
    EXPECT_GT(moved, 10);
    EXPECT_EQ(dlg.SearchBar()->y(), before + moved);
    EXPECT_EQ(row.front()->y(), dlg.InputRect().top() - 2 - 22);
}

// Comparing the whole list also proves that one click makes one call.
TEST_F(ChatToolsTest, TheMeetingButtonOpensTheConferenceList)
{
    m_toolsHost.meetings = true;
    OpenWithTools();
    Click(CChatDlg::IDC_MEETING);
    EXPECT_EQ(m_toolsHost.calls, std::vector<std::string>{"meetings"});
}

// Both buttons are hidden, so Click would fail on them; the commands go straight to OnCommand.
// Each refusal shows one information box, and the count is asserted before the questions are
// indexed.
TEST_F(ChatToolsTest, ShortMessagesAndThePhoneAreRefused)
{
    CChatDlg& dlg = OpenWithTools();
    dlg.OnCommand(CChatDlg::IDC_SMS);
    dlg.OnCommand(CChatDlg::IDC_IP_PHONE);
    ASSERT_EQ(m_prompter.Questions().size(), 2u);
    EXPECT_EQ(m_prompter.Questions()[0].text, QStringLiteral("    您没有权限发送短信 。"));
    EXPECT_EQ(m_prompter.Questions()[1].text, QStringLiteral("    您没有权限使用此功能。"));
    for (const auto& question : m_prompter.Questions()) {
        EXPECT_EQ(question.caption, QStringLiteral("警告"));
        EXPECT_EQ(question.type, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
    }
}

TEST_F(ChatToolsTest, TheToggleHidesAndShowsTheSidePageAndTheViewsFollow)
{
    CChatDlg& dlg = OpenWithTools();
    ASSERT_NE(dlg.SidePage(), nullptr);
    ASSERT_TRUE(dlg.SidePage()->isVisible());
    const int narrow = dlg.HistoryRect().width();

    Click(CChatDlg::IDC_SIDE_PAGE);
    EXPECT_FALSE(dlg.IsSidePageShown());
    EXPECT_FALSE(dlg.SidePage()->isVisible());
    // Hiding the page gives the history 143 more pixels, and the input box keeps the same width as
    // the history. The second click must restore the first width exactly.
    EXPECT_EQ(dlg.HistoryRect().width(), narrow + 143);
    EXPECT_EQ(dlg.InputRect().width(), dlg.HistoryRect().width());
    // The toggle follows the history's right edge.
    EXPECT_EQ(dlg.ToolButton(CChatDlg::IDC_SIDE_PAGE)->x(), dlg.HistoryRect().right() + 2);

    Click(CChatDlg::IDC_SIDE_PAGE);
    EXPECT_TRUE(dlg.SidePage()->isVisible());
    EXPECT_EQ(dlg.HistoryRect().width(), narrow);
}

// The page is hidden before the talk starts, so the first click during the talk tests showing and
// the next one tests hiding.
TEST_F(ChatToolsTest, DuringATalkTheSidePageCannotBeHiddenButCanBeShown)
{
    CChatDlg& dlg = OpenWithTools();
    Click(CChatDlg::IDC_SIDE_PAGE);
    ASSERT_FALSE(dlg.IsSidePageShown());
    // The talk is faked by setting its state flag, with no call being set up.
    dlg.Talk().State().audioTalk = 1;
    Click(CChatDlg::IDC_SIDE_PAGE);
    EXPECT_TRUE(dlg.IsSidePageShown());
    Click(CChatDlg::IDC_SIDE_PAGE);
    EXPECT_TRUE(dlg.IsSidePageShown()) << "hiding waits for the talk to end";
    // Cleared again so that the window is not torn down with a talk still marked as running.
    dlg.Talk().State().audioTalk = 0;
}

TEST_F(ChatToolsTest, ScreenPageNoticesReachTheMainWindowAsConferenceZero)
{
    CChatDlg& dlg = OpenWithTools();
    ChatScreenPageNotice page;
    page.uid = kPeerUid;
    page.rect = RECT{0, 0, 600, 400};
    page.direction = 0;
    page.window = 77;
    // Four codes are sent but three host calls are expected, so one of the codes is answered with
    // 0 without reaching the host. SendMessage returns after handling, which lets the notice live
    // on the stack.
    for (WPARAM code : {11, 13, 12, 14})
        EXPECT_EQ(SendMessage(dlg.GetSafeHwnd(), WM_AVWND_NOTIFY, code, reinterpret_cast<LPARAM>(&page)), 0);
    EXPECT_EQ(m_toolsHost.calls,
              (std::vector<std::string>{"add 10002 77 600 0", "source 10002 400 0", "remove 10002 0"}));
}

// Three messages, one expected call: the closing notice and the slice for uid 0 must leave no
// trace in the host.
TEST_F(ChatToolsTest, WhiteboardSlicesGoToTheirPeerOnly)
{
    CChatDlg& dlg = OpenWithTools();
    WhiteboardPieceRecord slice;
    slice.uid = kPeerUid;
    // This is the last slice of a 9 byte transfer: offset 6 plus length 3 reaches the total.
    slice.length = 3;
    slice.total = 9;
    slice.offset = 6;
    std::memcpy(slice.bytes, "xyz", 3);
    SendMessage(dlg.GetSafeHwnd(), WM_CHAT_WHITEBOARD, kWhiteboardPieceCode, reinterpret_cast<LPARAM>(&slice));
    SendMessage(dlg.GetSafeHwnd(), WM_CHAT_WHITEBOARD, kWhiteboardClosedCode, reinterpret_cast<LPARAM>(&slice));
    slice.uid = 0;
    SendMessage(dlg.GetSafeHwnd(), WM_CHAT_WHITEBOARD, kWhiteboardPieceCode, reinterpret_cast<LPARAM>(&slice));
    EXPECT_EQ(m_toolsHost.calls, std::vector<std::string>{"data 10002 xyz 9 6"});
}

TEST_F(ChatToolsTest, ClosingTheWindowStopsSendingTheScreenToThePeer)
{
    CChatDlg& dlg = OpenWithTools();
    dlg.close();
    // Direction is 1 here, where the screen page notices used 0, and closing makes no other host
    // call.
    EXPECT_EQ(m_toolsHost.calls, std::vector<std::string>{"remove 10002 1"});
}

TEST_F(ChatToolsTest, TextsGoToTheServerWithoutTheirTerminator)
{
    CChatDlg& dlg = OpenWithTools();
    // The result is 1 for a text that went out and 0 for a null pointer. The line break is part of
    // the text and must arrive with it.
    EXPECT_EQ(dlg.SendTextToServer("MSG -x 'y'\n"), 1);
    ASSERT_FALSE(m_transport.sent.empty());
    EXPECT_EQ(m_transport.sent.back(), "MSG -x 'y'\n");
    EXPECT_EQ(dlg.SendTextToServer(nullptr), 0);
}

TEST_F(ChatToolsTest, TheButtonsWearTheirPictures)
{
    // The pictures are put into the home before the window is opened, so they are there when the
    // buttons load them.
    CopyProgramPictures(m_home, QStringLiteral("skins/chat"));
    CChatDlg& dlg = OpenWithTools();
    const auto picture = [this](unsigned id) { return QImage(m_home.file(QString::fromLatin1(SkinResourcePath(id)))); };

    CBitmapRgnButton* screenshot = dlg.ToolButton(CChatDlg::IDC_SCREENSHOT);
    const QImage normal = picture(851);
    // A picture that failed to load has an empty size, so this assertion also stops the test
    // before pixels of a null image are read.
    ASSERT_EQ(normal.size(), QSize(24, 22));
    EXPECT_EQ(screenshot->size(), normal.size());
    const QImage shot = screenshot->grab().toImage();
    // One pixel at the centre and one near the corner are compared with the file, which catches a
    // picture that is shifted or scaled.
    EXPECT_EQ(shot.pixel(12, 11), normal.pixel(12, 11));
    EXPECT_EQ(shot.pixel(3, 3), normal.pixel(3, 3));
    EXPECT_EQ(dlg.ToolButton(CChatDlg::IDC_SIDE_PAGE)->size(), QSize(8, 58));

    // The side page's call buttons.
    CChatVideoPage* page = dlg.SidePage()->PeerVideoPage();
    ASSERT_NE(page, nullptr);
    const QImage answer = picture(897);
    ASSERT_EQ(answer.size(), QSize(50, 22));
    const QImage answerShot = page->AnswerButton()->grab().toImage();
    EXPECT_EQ(answerShot.pixel(25, 11), answer.pixel(25, 11));
    EXPECT_EQ(answerShot.pixel(10, 5), answer.pixel(10, 5));
}

} // namespace

namespace {

// The visible buttons of the window that some other visible control covers, at the window's size now.
QStringList CoveredButtons(CChatDlg& dlg)
{
    // Works on direct children alone, so all geometries share the dialog's coordinates. It
    // compares rectangles and ignores stacking order, so two overlapping buttons are reported
    // twice, once under each name.
    QStringList covered;
    const QList<QWidget*> controls = dlg.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Takes the button text, else the tooltip, else the object name, so that picture buttons can
    // be told apart in the failure message.
    const auto name = [](const QWidget* w) {
        const auto* button = qobject_cast<const QAbstractButton*>(w);
        const QString tip = button ? button->toolTip() : QString();
        return (button && !button->text().isEmpty() ? button->text() : tip.isEmpty() ? w->objectName() : tip);
    };
    for (QWidget* control : controls) {
        auto* button = qobject_cast<QAbstractButton*>(control);
        if (!button || !button->isVisible())
            continue;
        // contentsRect is the area inside the dialog's own margins; a button that sticks out of it
        // even partly is reported.
        if (!dlg.contentsRect().contains(button->geometry()))
            covered << name(button) + QStringLiteral(" leaves the window");
        for (QWidget* other : controls) {
            if (other == button || !other->isVisible() || !other->geometry().intersects(button->geometry()))
                continue;
            covered << name(button) + QStringLiteral(" under ") + name(other);
        }
    }
    return covered;
}

} // namespace

// Tries both orders, three sizes and both side page states, twelve layouts in all, starting from
// the smallest size the window allows.
TEST_F(ChatToolsTest, NoButtonCoversAnotherAtAnyWidthTheWindowAllows)
{
    CopyProgramPictures(m_home, QStringLiteral("skins/chat"));
    // The fullest rows: the conference feature, the advertisement page and the peer's portrait, in both orders.
    m_toolsHost.meetings = true;
    m_toolsHost.adAddress = "http://127.0.0.1:9/chatad";
    for (int order : {0, 1}) {
        g_ClientSettings.bChatOptionA = order;
        // Closes the window of the previous order, as the new order is meant for a freshly built
        // one.
        delete m_dlg.data();
        CChatDlg& dlg = OpenWithTools();
        dlg.SetPeerPortrait(QString());
        const QSize smallest = dlg.minimumSize();
        for (int extra : {0, 37, 300}) {
            for (bool sideShown : {true, false}) {
                dlg.resize(smallest.width() + extra, smallest.height() + extra);
                // The toggle flips the state, so it is clicked just when the state differs. After
                // the hidden pass the next size starts hidden and needs a click to show the page
                // again.
                if (dlg.IsSidePageShown() != sideShown)
                    Click(CChatDlg::IDC_SIDE_PAGE);
                const QStringList covered = CoveredButtons(dlg);
                EXPECT_TRUE(covered.isEmpty()) << "order " << order << " width +" << extra << " side page "
                                               << sideShown << ": " << covered.join(QStringLiteral("; ")).toStdString();
            }
        }
    }
    // This is the window left by the last pass: order 1, largest size, side page hidden.
    CChatDlg& dlg = *m_dlg;
    // The file button is reached by a click at its middle.
    QAbstractButton* file = nullptr;
    for (auto* button : dlg.findChildren<QAbstractButton*>()) {
        if (button->toolTip() == QStringLiteral("文件传输"))
            file = button;
    }
    ASSERT_NE(file, nullptr);
    // childAt returns the topmost visible child at that point, so this also notices a control
    // stacked over the button.
    EXPECT_EQ(dlg.childAt(file->geometry().center()), file);
}
