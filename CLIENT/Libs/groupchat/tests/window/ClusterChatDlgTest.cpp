/*
 * Tests the group chat window with its input box, toolbar, member list, history and pictures. Most
 * cases run on a fake host and clock: Open() brings the window up and lets its set-up timer run,
 * input goes in as clicks and keys, Packet plays the server, and the results are read from
 * host.Sent(), the views or the drawn pixels. Others use real server processes, where WaitFor
 * waits for what arrives. A window that was closed is really gone only after its deferred deletion
 * has been sent, which matters wherever a new one is opened next.
 */
#include "GroupClient.h"

#include <QMouseEvent>

#include "FixtureLog.h"

#include "AddWebDlg.h"
#include "ChatMarkup.h"
#include "ChatTestFakes.h"
#include "ClusterChatDlg.h"
#include "ClusterChatWebPage.h"
#include "ClusterImageList.h"
#include "ClusterSidePanels.h"
#include "ChatViewFrame.h"
#include "buttons/BitmapRgnButton.h"
#include "SplitterStatic.h"
#include "FakeFacePicker.h"
#include "GroupStore.h"
#include "PictureTransferClient.h"
#include "VorparaBinding.h"
#include "WebBrowser2.h"
#include "lists/OwnerDrawListBox.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QFile>
#include <QTextBlock>

using namespace grouptest;

namespace {

constexpr std::uint32_t kOwn = 10001;

// The pictures the program's data folder carries for the chat window: the tip icon, the picture shown
// while one is fetched and the one shown when fetching failed.
void WriteWindowPictures(const vortest::TempHome& home)
{
    WriteSolidGif(home, QStringLiteral("skins/CatchScr/Recving.gif"), 16, 0x00FF00);
    // QImage::save makes no folders, so MeetBack is made first; skins/CatchScr has to exist by the
    // time Error.bmp is saved.
    QDir().mkpath(home.file(QStringLiteral("MeetBack")));
    QImage tip(12, 12, QImage::Format_RGB32);
    tip.fill(Qt::yellow);
    tip.save(home.file(QStringLiteral("MeetBack/Tips.bmp")));
    tip.fill(Qt::black);
    tip.save(home.file(QStringLiteral("skins/CatchScr/Error.bmp")));
}

// The same with the placeholder pictures the program ships, as a new data folder is seeded with them.
void WriteShippedWindowPictures(const vortest::TempHome& home)
{
    WriteWindowPictures(home);
    for (const char* name : {"skins/CatchScr/Recving.gif", "skins/CatchScr/Error.bmp"}) {
        const QString shipped = QStringLiteral(VOR_BIN_DIR "/") + QLatin1String(name);
        // QFile::copy does not overwrite, so the plain picture written above has to go first.
        QFile::remove(home.file(QLatin1String(name)));
        EXPECT_TRUE(QFile::copy(shipped, home.file(QLatin1String(name)))) << name;
    }
}

// Pictures for the documentation, written when VOR_SCREENSHOT_DIR names a folder.
void SaveScreenshot(const QImage& shot, const QString& name)
{
    const QString out = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    if (!out.isEmpty()) {
        EXPECT_TRUE(shot.save(out + QLatin1Char('/') + name));
    }
}

std::string Gbk(const char* utf8)
{
    return Utf8ToGbk(utf8);
}

// The words of a stored group message as the server sends it.
std::string StoredText(std::uint32_t sender, int n)
{
    char timenow[32];
    // The number counts minutes from 10:00, so a higher number is also a later message: 68 gives
    // 10 + 1 hours and 8 minutes, 11:08:00.
    std::snprintf(timenow, sizeof timenow, "2026-12-14 %02d:%02d:00", 10 + n / 60, n % 60);
    return "CLT -tid 'CLT_" + std::to_string(n) + "' -cmd 'msg' -majorid '700' -minorid '1' -src '"
        + std::to_string(sender) + "' -type 'txt' -timenow '" + timenow + "' -content 'm" + std::to_string(n) + "'\n";
}

// The user owns group 700/1, in which 10002, 10003 and 10004 are the other members. Cases that
// need other roles or states change the record before they call Open().
class ChatWindowTest : public ManagerTest {
protected:
    void SetUp() override
    {
        // The pictures are written before anything starts, so they are in place when the window
        // loads them.
        WriteWindowPictures(store.home);
        Start(kOwn);
        manager.m_pRuntime->ready = 1;
        auto group = Group(700, 1, kOwn, {10002}, {10003, 10004});
        SetRecordText(group->title, "Weavers");
        manager.AddCluster(std::move(group));
        // Mode 0 sends with Enter and mode 1 with Ctrl+Enter. Cases that press Enter to send rely
        // on this.
        manager.m_sendKeyMode = 0;
    }

    void TearDown() override
    {
        if (ClusterRecord* group = Cluster(); group && group->chatWindow)
            group->chatWindow->close();
        // Closing only schedules the deletion. It is carried out here, while the manager and the
        // other members the window works with still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Searches without taking the manager's lock. Cases with downloads running in the background
    // hold m_lock around the call.
    ClusterRecord* Cluster() { return manager.FindClusterUnlocked(700, 1); }

    // The window as the host opens it, shown and set up (timer 1 has run).
    ClusterChatDlg* Open()
    {
        EXPECT_EQ(windows.OpenChatWindow(700, 1), 1);
        auto* window = qobject_cast<ClusterChatDlg*>(Cluster()->chatWindow.data());
        // The 150 ms cover the window's first timer. Without them the window exists but is not set
        // up. A failed cast leaves the clock alone and gives null, which callers check.
        if (window)
            clock.Advance(150);
        return window;
    }

    // The text arrives as key events, as if typed. Cases about long texts use AppendText instead,
    // which puts it straight into the box.
    void Type(ClusterChatDlg& window, const QString& text)
    {
        window.InputBox()->setFocus();
        QTest::keyClicks(window.InputBox(), text);
    }

    // Opening the window sends requests too, so the messages are picked out by their command
    // before they are counted.
    std::vector<std::string> SentMessages() const
    {
        std::vector<std::string> messages;
        for (const std::string& text : host.Sent()) {
            if (FieldOf(text, "cmd") == "msg")
                messages.push_back(text);
        }
        return messages;
    }

    PictureControlClass pictureClass;
};

TEST_F(ChatWindowTest, OpeningTwiceGivesOneWindowWithTitleAndMembers)
{
    ClusterChatDlg* window = Open();
    ASSERT_NE(window, nullptr);
    // Opening an open window succeeds as well, but must lead to the very same object.
    EXPECT_EQ(windows.OpenChatWindow(700, 1), 1);
    EXPECT_EQ(Cluster()->chatWindow.data(), window);
    // The code in the title joins 700 and the minor number in two digits: 70001.
    EXPECT_EQ(window->windowTitle(), QStringLiteral(" Weavers(70001) － 服装群"));
    EXPECT_EQ(FieldOf(host.Sent().front(), "cmd"), "online") << "opening asks for the members' states";
}

TEST_F(ChatWindowTest, TheCaptionButtonsAreAsBigAsTheirPicturesAndStandApartByTheConfiguredGap)
{
    // Caption pictures of sizes of their own: the buttons take them.
    const std::pair<const char*, QSize> pictures[] = {
        {"skins/caption/close_normal.bmp", QSize(21, 17)},
        {"skins/caption/max_normal.bmp", QSize(18, 18)},
        {"skins/caption/min_normal.bmp", QSize(15, 20)},
    };
    QDir().mkpath(store.home.file(QStringLiteral("skins/caption")));
    for (const auto& [name, size] : pictures) {
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        ASSERT_TRUE(picture.save(store.home.file(QLatin1String(name))));
    }
    // 7 and 0 are taken as they stand. Text, a negative number and 500 all fall back to 3, the gap
    // used when the setting is missing.
    const struct {
        const char* line;
        int gap;
    } cases[] = {
        {"", 3},
        {"caption_btn_space=7", 7},
        {"caption_btn_space=0", 0},
        {"caption_btn_space=wide", 3},
        {"caption_btn_space=-2", 3},
        {"caption_btn_space=500", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Truncating leaves only this row's setting in the file. It is closed before the window
        // opens, so that the text is on disk when it is read.
        QFile config(store.home.file(QStringLiteral("VorlanConfig.ini")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write(QByteArray("[interface]\n") + c.line + "\n");
        config.close();
        ClusterChatDlg* window = Open();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->CaptionButtonGap(), c.gap);
        EXPECT_EQ(window->CloseRect().size(), QSize(21, 17));
        EXPECT_EQ(window->MaximiseRect().size(), QSize(18, 18));
        EXPECT_EQ(window->MinimiseRect().size(), QSize(15, 20));
        // QRect::right() is the last column inside, so 1 is added to get the edge. The same holds
        // for the gaps: a left edge at 100 and a right() of 92 leave 100 - 92 - 1 = 7 columns
        // free.
        EXPECT_EQ(window->CloseRect().right() + 1, window->width() - window->GetMetrics().cxFrame);
        EXPECT_EQ(window->CloseRect().left() - window->MaximiseRect().right() - 1, c.gap);
        EXPECT_EQ(window->MaximiseRect().left() - window->MinimiseRect().right() - 1, c.gap);
        // The window has to be deleted before the next row, or Open() would return this one with
        // the old gap.
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(ChatWindowTest, TheToolbarButtonsWearTheLibrarysPictures)
{
    ClusterChatDlg* window = Open();
    ASSERT_NE(window, nullptr);
    window->resize(600, 480);
    const struct {
        QWidget* button;
        const char* picture;
        QSize size;
    } cases[] = {
        {window->InputBar()->ButtonOf(CClusterInputBar::kFont), "input_font", {46, 22}},
        {window->InputBar()->ButtonOf(CClusterInputBar::kQuickReply), "input_quick", {76, 22}},
        {window->InputBar()->ButtonOf(CClusterInputBar::kCapture), "input_screenshot", {47, 22}},
        {window->ToolBar()->ButtonOf(CClusterToolBar::kInvite), "tool_invite", {56, 54}},
        {window->ToolBar()->ButtonOf(CClusterToolBar::kInfo), "tool_settings", {56, 54}},
    };
    for (const auto& c : cases) {
        const QImage normal(QStringLiteral(":/groupchat/%1_normal.bmp").arg(QLatin1String(c.picture)));
        // A picture missing from the resources loads as an empty image, so the size check also
        // stops the pixel comparison from running on nothing.
        ASSERT_EQ(normal.size(), c.size) << c.picture;
        ASSERT_NE(c.button, nullptr) << c.picture;
        EXPECT_EQ(c.button->size(), c.size) << c.picture;
        EXPECT_TRUE(static_cast<QPushButton*>(c.button)->text().isEmpty()) << c.picture;
        // Both images are brought to the same format, so that equal colours have equal pixel
        // values.
        const QImage shot = c.button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage expected = normal.convertToFormat(QImage::Format_RGB32);
        // The centre alone would also match a shifted or stretched picture in one colour, so a
        // point near the corner is compared too. For 46 by 22 the points are (23,11) and (3,3).
        for (const QPoint at : {QPoint(c.size.width() / 2, c.size.height() / 2), QPoint(3, 3)})
            EXPECT_EQ(shot.pixel(at), expected.pixel(at)) << c.picture << " at " << at.x() << "," << at.y();
    }
}

TEST_F(ChatWindowTest, EnterAndCtrlEnterSendByTheSendKeyMode)
{
    ClusterChatDlg* window = Open();
    ASSERT_NE(window, nullptr);
    Type(*window, QStringLiteral("hello"));
    // Enter in mode 0 must both send and empty the box; a box left full would add to the next
    // message.
    QTest::keyClick(window->InputBox(), Qt::Key_Return);
    ASSERT_EQ(SentMessages().size(), 1u);
    EXPECT_TRUE(window->InputBox()->toPlainText().isEmpty());

    // The send-key menu switches to Ctrl+Enter, as a user picks it.
    QTest::mouseClick(window->Button(ClusterChatDlg::kSendKeyButtonId), Qt::LeftButton);
    // The click returns while the menu is still open, so the menu can be found as the active popup
    // and its second entry clicked.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QAction* ctrlEnter = menu->actions().at(1);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(ctrlEnter).center());
    EXPECT_EQ(manager.m_sendKeyMode, 1u);
    // The host is told of the new mode, besides the manager's own field changing.
    EXPECT_TRUE(host.Heard(CLUSTER_EVT_SEND_KEY));

    Type(*window, QStringLiteral("two"));
    QTest::keyClick(window->InputBox(), Qt::Key_Return);
    EXPECT_EQ(SentMessages().size(), 1u) << "Enter is a new line now";
    // The Enter that did not send has split the text into two blocks: the word and an empty line
    // after it.
    EXPECT_EQ(window->InputBox()->document()->blockCount(), 2);
    QTest::keyClick(window->InputBox(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(SentMessages().size(), 2u);
}

TEST_F(ChatWindowTest, SixHundredNineteenCharactersGoAndSixHundredTwentyAreRefused)
{
    ClusterChatDlg* window = Open();
    ASSERT_NE(window, nullptr);
    // Plain text: without a chosen font the markup is the text itself, so only the text's own limit counts.
    const ChatFontStyle plain{};
    window->SetInputFormat(window->InputBox()->DefaultFormat(), &plain);
    const QTextCharFormat format = window->InputBox()->DefaultFormat();
    // The box's own limit is raised out of the way, so that all 620 characters get in and it is
    // the send that refuses them.
    window->InputBox()->SetTextLimit(2000);
    window->InputBox()->AppendText(std::string(620, 'x'), format);
    QTest::mouseClick(window->Button(ClusterChatDlg::kSendId), Qt::LeftButton);
    EXPECT_TRUE(SentMessages().empty());
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("对不起，您输入的内容太长。"));
    EXPECT_EQ(window->InputBox()->GetMessageText().size(), 620u) << "the input stays";

    // The refused text is still in the box and would be added to the next one.
    window->InputBox()->ClearContent();
    window->InputBox()->AppendText(std::string(619, 'x'), format);
    QTest::mouseClick(window->Button(ClusterChatDlg::kSendId), Qt::LeftButton);
    ASSERT_EQ(SentMessages().size(), 1u);
    EXPECT_EQ(FieldOf(SentMessages().front(), "content").find(std::string(619, 'x')) != std::string::npos, true);
}

TEST_F(ChatWindowTest, TheFifthMessageWithinOneAndAHalfSecondsIsRefusedAndSendingLocksForASecond)
{
    ClusterChatDlg* window = Open();
    ASSERT_NE(window, nullptr);
    const auto send = [&](const QString& text) {
        Type(*window, text);
        QTest::keyClick(window->InputBox(), Qt::Key_Return);
    };
    // The four go at 0, 100, 200 and 300 ms and the fifth at 400 ms, well within the one and a
    // half seconds.
    for (int i = 0; i < 4; ++i) {
        send(QStringLiteral("m%1").arg(i));
        clock.Advance(100);
    }
    EXPECT_EQ(SentMessages().size(), 4u);
    send(QStringLiteral("fifth"));
    EXPECT_EQ(SentMessages().size(), 4u);
    EXPECT_TRUE(window->HistoryView()->toPlainText().contains(QStringLiteral("不如泡杯茶休息会儿吧")));
    // The refused text stays in the box, so it can be sent again with Enter alone, as is done
    // below.
    EXPECT_EQ(window->InputBox()->toPlainText(), QStringLiteral("fifth"));

    QTest::keyClick(window->InputBox(), Qt::Key_Return);
    EXPECT_EQ(SentMessages().size(), 4u);
    ASSERT_EQ(prompter.Questions().size(), 1u) << "while locked a message box says so";

    // After this only 1400 ms have passed since the first message, yet the text goes. The end of
    // the lock therefore clears the earlier four from the count.
    clock.Advance(1000);
    QTest::keyClick(window->InputBox(), Qt::Key_Return);
    EXPECT_EQ(SentMessages().size(), 5u);
}

TEST_F(ChatWindowTest, AReceivedMessageShowsHeaderSenderLinkAndItsFont)
{
    // A refresh as recent as this keeps the window from asking for the members' states when it
    // opens.
    Cluster()->onlineRefreshTick = GetTickCount();
    ClusterChatDlg* window = Open();
    ASSERT_NE(window, nullptr);
    window->resize(700, 560);
    window->show();
    ChatFontStyle* style = nullptr;
    ChatFontNew(&style);
    ChatFontStyle red{};
    GbkSafeCopy(red.face, sizeof red.face, "DejaVu Serif");
    red.size = 360;
    red.colour = RGB(255, 0, 0);
    red.bold = 1;
    ChatFontSet(&style, red);
    const std::string markup = BuildChatMarkup(&style, "WWWW");
    // The markup is a string of its own by now, so the style can be freed before the message is
    // sent.
    ChatFontFree(&style);
    clock.Advance(3000);
    ASSERT_EQ(Packet("CLT -tid 'CLT_9' -cmd 'msg' -majorid '700' -minorid '1' -src '10003' -type 'html' -timenow "
                     "'2026-12-14 10:00:00' -content '" + markup + "'\n"),
              1);
    CChatRichEd* history = window->HistoryView();
    const QString shown = history->toPlainText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("nick10003(10003) 2026-12-14 10:00:00\nWWWW"))) << shown.toStdString();
    ASSERT_EQ(history->Links().size(), 1u);
    // The sender's number fills ten digits in the link, so 10003 becomes 0000010003.
    EXPECT_EQ(history->Links().front().target, "app:USERID:000000:0000010003:1:000");

    const int at = shown.indexOf(QStringLiteral("WWWW"));
    QTextCursor cursor(history->document());
    // A cursor's charFormat() is that of the character before it. One past the start gives the
    // format of the first W; the start itself would give that of the text in front.
    cursor.setPosition(at + 1);
    const QTextCharFormat format = cursor.charFormat();
    EXPECT_EQ(format.foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(format.font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_TRUE(format.font().bold());

    // The format above only says what should be drawn. Counting red pixels in the drawn view shows
    // that it really is.
    const QImage pixels = history->viewport()->grab().toImage();
    int redPixels = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const QColor c = pixels.pixelColor(x, y);
            redPixels += c.red() > 200 && c.green() < 60 && c.blue() < 60;
        }
    }
    EXPECT_GT(redPixels, 40);
    SaveScreenshot(window->grab().toImage(), QStringLiteral("group-chat-window.png"));

    // A click on the sender's link offers the member's commands.
    window->OnWindowMessage(WM_CHAT_LINK, 0, reinterpret_cast<LPARAM>("USERID:000000:0000010003:1:000"));
    // What the handler has posted is run before the popup is looked for.
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    // The first entry starts a chat with the member, and the host's event carries the number taken
    // from the link.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().at(0)).center());
    ASSERT_TRUE(host.Heard(CLUSTER_EVT_CHAT_WITH_USER));
    EXPECT_EQ(host.events.back().record, 10003u);
}

// The window keeps its opening size as its smallest; the splitter between history and input moves at
// most 100 pixels up and 20 down from where the layout puts it, however many drags; the history view, the
// splitter and the input box reach the side-panel button's column; the header band is the header bitmap.
TEST_F(ChatWindowTest, WindowAndSplitterKeepTheirBounds)
{
    ClusterChatDlg* window = Open();
    ASSERT_NE(window, nullptr);
    const QSize opened = window->size();
    EXPECT_EQ(window->minimumSize(), opened);
    // Qt keeps a widget from going below its minimum size, so this request has no effect at all.
    window->resize(opened.width() - 100, opened.height() - 100);
    EXPECT_EQ(window->size(), opened) << "not smaller than it opened";

    auto* splitter = window->findChild<CSplitterStatic*>();
    ASSERT_NE(splitter, nullptr);
    auto* history = window->findChild<ChatViewFrame*>();
    ASSERT_NE(history, nullptr);
    auto* input = window->InputBox();
    const int start = splitter->y();
    // The target is kept in the parent's coordinates, because the splitter moves under the pointer
    // and its own coordinates move with it. The move event is built by hand so that it carries the
    // held left button.
    const auto drag = [&](int by) {
        QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(5, 1));
        const QPoint to = splitter->mapToParent(QPoint(5, 1)) + QPoint(0, by);
        QMouseEvent move(QEvent::MouseMove, QPointF(splitter->mapFromParent(to)), QPointF(window->mapToGlobal(to)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(splitter, &move);
        QTest::mouseRelease(splitter, Qt::LeftButton, {}, splitter->mapFromParent(to));
    };
    const int inputHeight = input->height();
    // A move of -150 is cut to -100. The second one starts at the bound and stays there, since the
    // bound is measured from the layout's place and not from where a drag begins.
    drag(-150);
    EXPECT_EQ(splitter->y(), start - 100);
    drag(-150);
    EXPECT_EQ(splitter->y(), start - 100) << "the bound stays where it was";
    // The input box gains exactly the 100 pixels that the history loses, with no gap left between
    // history and splitter.
    EXPECT_EQ(input->height(), inputHeight + 100);
    EXPECT_EQ(history->geometry().bottom() + 1, splitter->y());
    // From 100 above the start, 200 down would end 100 below it; the bound stops it at 20.
    drag(200);
    EXPECT_EQ(splitter->y(), start + 20);

    const QRect side = window->findChild<CBitmapRgnButton*>()->geometry();
    // One column stays free between these widgets and the side button: the first column past their
    // right edge is the one just before the button.
    for (QWidget* reaching : std::initializer_list<QWidget*>{history, splitter, input})
        EXPECT_EQ(reaching->geometry().right() + 1, side.left() - 1) << reaching->objectName().toStdString();

    const QImage shot = window->grab().toImage();
    const QRect view = history->geometry();
    EXPECT_EQ(view.top() - 24, window->contentsRect().top() + 63) << "the band is as high as the header bitmap";
    EXPECT_EQ(shot.pixelColor(view.left() - 1, view.top() - 24 + 12), QColor(181, 199, 239)) << "the bitmap's end";
}

// The bulletin board's arrow offers the group's information and a fresh copy of it from the server.
TEST_F(ChatWindowTest, TheBulletinArrowMenuShowsOrRefreshesTheGroupInformation)
{
    ClusterChatDlg* window = Open();
    ASSERT_NE(window, nullptr);
    auto* bulletin = window->findChild<CClusterBulletinPanel*>(QStringLiteral("bulletinPanel"));
    ASSERT_NE(bulletin, nullptr);
    // A failed ASSERT leaves only this lambda, not the case, so the checks after a call run in any
    // event. Entry 0 shows the information, entry 1 asks the server for it.
    const auto choose = [&](int entry) {
        QTest::mouseClick(bulletin, Qt::LeftButton, {}, bulletin->ArrowRect().center());
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 2);
        EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("查看群信息"));
        EXPECT_EQ(menu->actions().at(1)->text(), QStringLiteral("更新群信息"));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().at(entry)).center());
        QApplication::processEvents();
    };

    // Opening the window has already sent requests, so the count starts here and entry 1 must add
    // exactly one.
    const std::size_t sent = host.Sent().size();
    choose(1);
    ASSERT_EQ(host.Sent().size(), sent + 1);
    EXPECT_EQ(FieldOf(host.Sent().back(), "cmd"), "qry");
    EXPECT_EQ(FieldOf(host.Sent().back(), "cond"), "cltid");
    EXPECT_EQ(FieldOf(host.Sent().back(), "majorid"), "700");

    // Refreshing alone opens no sheet; it comes with the other entry.
    EXPECT_TRUE(Cluster()->infoSheet.isNull());
    choose(0);
    ASSERT_FALSE(Cluster()->infoSheet.isNull());
    EXPECT_TRUE(Cluster()->infoSheet->isVisible());
    // TearDown closes the chat window only, so the sheet is closed here.
    Cluster()->infoSheet->close();
}

TEST_F(ChatWindowTest, LinksOtherThanUserLinksDoNothing)
{
    ClusterChatDlg* window = Open();
    ASSERT_NE(window, nullptr);
    // The link differs from a user link in its first word alone; the number in it is that of a
    // real member, so the word decides.
    window->OnWindowMessage(WM_CHAT_LINK, 0, reinterpret_cast<LPARAM>("FILEID:000000:0000010003:1:000"));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(ChatWindowTest, MembersAreOrderedByRoleAndPresence)
{
    ClusterRecord* group = Cluster();
    // The members from SetUp are removed, so the list holds just those added below.
    FreeMemberList(group->members);
    group->ownerUid = 20000;
    group->viceManagers.clear();
    AddViceManager(group, 20001);
    // The rows stand in an order unlike the expected one, so the list itself must have sorted
    // them.
    const struct {
        std::uint32_t uid;
        const char* status;
    } members[] = {{20002, "logout"}, {20003, "away"}, {20000, "logout"}, {20001, "online"}, {20004, "busy"},
                   {kOwn, "online"}, {20005, "hide"}};
    for (const auto& m : members)
        group->members.Append(Member(m.uid, m.status));
    group->onlineRefreshTick = GetTickCount();
    ClusterChatDlg* window = Open();
    ASSERT_NE(window, nullptr);
    CClusterMemberPanel* panel = window->MemberPanel();
    std::vector<std::uint32_t> order;
    for (int row = 0; row < panel->List()->count(); ++row)
        order.push_back(panel->UidAt(row));
    // Presence counts before role: the two online members first, then away and busy, then the
    // rest. Within a presence the role decides, so vice-manager 20001 stands before the user and
    // the offline owner leads the last three.
    EXPECT_EQ(order, (std::vector<std::uint32_t>{20001, kOwn, 20003, 20004, 20000, 20002, 20005}))
        << "the offline owner stands after the away members";
    // Online, away and busy count as present, which makes four of seven; logout and hide do not.
    EXPECT_EQ(panel->HeaderText(), QStringLiteral("群成员(4/7)"));
    EXPECT_TRUE(std::none_of(host.Sent().begin(), host.Sent().end(),
                             [](const std::string& text) { return FieldOf(text, "cmd") == "online"; }))
        << "within five minutes of the last refresh no request goes";
}

// The mean saturation and lightness of an image's opaque pixels.
std::pair<double, double> MeanLook(const QImage& image)
{
    double saturation = 0;
    double lightness = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            // Pixels more than half transparent are the background, and would pull the means
            // towards a colour nobody sees.
            if (colour.alpha() < 128)
                continue;
            saturation += colour.hslSaturationF();
            lightness += colour.lightnessF();
            ++count;
        }
    }
    // An image without opaque pixels gives zeros instead of a division by zero.
    return count ? std::pair{saturation / count, lightness / count} : std::pair{0.0, 0.0};
}

TEST(MemberIconsTest, OnlineMarksAreColouredAndOfflineMarksGrey)
{
    ClusterImageList icons(ClusterImageList::kMemberIcons, ClusterImageList::kMemberIconSize);
    ASSERT_TRUE(icons.Load());
    // Two sets of five pictures. The loop below reads up to index 7 + 2 = 9, the last one, so the
    // count is settled first.
    ASSERT_EQ(icons.Count(), 10);
    EXPECT_EQ(icons.Image(2).size(), QSize(18, 18));
    // online, offline, away; a woman's five later.
    for (int base : {2, 7}) {
        SCOPED_TRACE(base);
        const auto online = MeanLook(icons.Image(base));
        const auto offline = MeanLook(icons.Image(base + 1));
        const auto away = MeanLook(icons.Image(base + 2));
        EXPECT_GT(online.first, 0.6) << "an online mark is coloured";
        EXPECT_GT(away.first, 0.6);
        EXPECT_LT(offline.first, 0.15) << "an offline mark is grey";
        // Comparing the two sets the marks apart by a clear distance, besides each one meeting its
        // own limit.
        EXPECT_GT(online.first - offline.first, 0.5);
        EXPECT_NE(icons.Image(base), icons.Image(base + 2)) << "away is not online";
    }
}

TEST_F(ChatWindowTest, OnlineAndOfflineMembersWearMarksThatTellThemApart)
{
    ClusterRecord* group = Cluster();
    FreeMemberList(group->members);
    group->ownerUid = 20000;
    group->viceManagers.clear();
    // 20001 and 20002 are both plain members and differ in nothing but presence, so a difference
    // in their marks can only come from that.
    for (const auto& [uid, status] :
         {std::pair{20000u, "online"}, {20001u, "online"}, {20002u, "logout"}, {kOwn, "online"}})
        group->members.Append(Member(uid, status));
    group->onlineRefreshTick = GetTickCount();
    ClusterChatDlg* window = Open();
    ASSERT_NE(window, nullptr);
    window->show();
    CClusterMemberPanel* panel = window->MemberPanel();
    // The presence mark is the right half of a row's icon.
    const auto presenceMark = [&](std::uint32_t uid) {
        for (int row = 0; row < panel->List()->count(); ++row) {
            if (panel->UidAt(row) == uid) {
                const QSize size = panel->List()->iconSize();
                // The icon is drawn at the list's own icon size, so that half its width is where
                // the second picture begins.
                const QImage both = panel->List()->item(row)->icon().pixmap(size).toImage();
                return both.copy(size.width() / 2, 0, size.width() / 2, size.height());
            }
        }
        // Records the failure without leaving the case. The empty image returned after it is
        // caught by the caller's check.
        ADD_FAILURE() << "no row for " << uid;
        return QImage();
    };
    const QImage online = presenceMark(20001);
    const QImage offline = presenceMark(20002);
    ASSERT_FALSE(online.isNull());
    ASSERT_FALSE(offline.isNull());
    EXPECT_NE(online, offline);
    EXPECT_GT(MeanLook(online).first - MeanLook(offline).first, 0.5) << "coloured beside grey";
    SaveScreenshot(window->grab().toImage(), QStringLiteral("group-chat-members.png"));
}

TEST_F(ChatWindowTest, MemberMenusFollowTheUsersRole)
{
    ClusterChatDlg* window = Open();
    ASSERT_NE(window, nullptr);
    CClusterMemberPanel* panel = window->MemberPanel();
    // Reduces a menu to its command numbers in order, so a case compares both what is offered and
    // where it stands.
    const auto commands = [&](std::uint32_t uid) {
        std::vector<int> ids;
        for (const auto& entry : panel->MemberMenu(uid))
            ids.push_back(entry.first);
        return ids;
    };
    const std::vector<int> other{1378, 1374, 0, 1375, 1376};
    // Removing is command 1377 and comes last, so the two expected menus differ by that entry
    // alone.
    auto removable = other;
    removable.push_back(1377);
    // The owner may remove anyone but himself.
    EXPECT_EQ(commands(10002), removable);
    EXPECT_EQ(commands(10003), removable);
    // For himself the user gets two of the commands and never the removal, although he owns the
    // group here.
    EXPECT_EQ(commands(kOwn), (std::vector<int>{1378, 1376}));
    // A vice-manager may remove ordinary members only.
    Cluster()->ownerUid = 10004;
    // The roles change while the window is open. MemberMenu builds its entries on each call, so
    // the new roles count at once. The user is now a vice-manager beside 10002, with 10004 as
    // owner, which leaves only 10003 for him to remove.
    Cluster()->viceManagers.clear();
    AddViceManager(Cluster(), kOwn);
    AddViceManager(Cluster(), 10002);
    EXPECT_EQ(commands(10002), other);
    EXPECT_EQ(commands(10004), other);
    EXPECT_EQ(commands(10003), removable);
}

TEST_F(ChatWindowTest, AStoreOfSeventyMessagesOpensWithFiftyAndTheHistoryListShowsNewestFirst)
{
    for (int n = 0; n < 70; ++n) {
        std::uint32_t number = 0;
        // The last message comes from 30000, who is not in the group. Of the newest fifty, 20 to
        // 69, that one gets no row, so the list has 49 and begins with m68.
        ASSERT_EQ(GroupStore::AddMessage(kOwn, 700, 1, StoredText(n == 69 ? 30000 : 10003, n).c_str(), &number), 1);
    }
    ClusterChatDlg* window = Open();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(Cluster()->history.size(), 50u);

    QTest::mouseClick(window->Button(ClusterChatDlg::kHistoryButtonId), Qt::LeftButton);
    ASSERT_NE(window->HistoryWindow(), nullptr);
    EXPECT_TRUE(window->HistoryWindow()->isVisible());
    COwnerDrawListBox* list = window->HistoryWindow()->GetList();
    ASSERT_EQ(list->count(), 49) << "the message of a former member has no row";
    EXPECT_TRUE(list->item(0)->text().startsWith(QStringLiteral("nick10003(10003) 2026-12-14 11:08:00\nm68")))
        << list->item(0)->text().toStdString();

    window->show();
    // The list is a window of its own, so the shot is put together from two grabs, one below the
    // other.
    window->HistoryWindow()->resize(window->width(), 180);
    QImage shot(window->width(), window->height() + 180, QImage::Format_RGB32);
    shot.fill(Qt::white);
    {
        QPainter painter(&shot);
        painter.drawImage(0, 0, window->grab().toImage());
        painter.drawImage(0, window->height(), window->HistoryWindow()->grab().toImage());
    }
    SaveScreenshot(shot, QStringLiteral("group-history.png"));

    // A double click quotes the row into the input box under its header line.
    window->InputBox()->AppendText("x", window->InputBox()->DefaultFormat());
    list->setCurrentRow(0);
    // The box already holds an x, so the quote has to begin on a new line. The quoted text is the
    // header line and then the words.
    window->QuoteStoredMessage();
    EXPECT_EQ(window->InputBox()->toPlainText(), QStringLiteral("x\nnick10003(10003) 2026-12-14 11:08:00\nm68"));

    // The answer is laid ready before the click, because the question is asked while the click is
    // being handled.
    prompter.AnswerMessageBox(IDYES);
    QTest::mouseClick(window->Button(ClusterChatDlg::kDeleteRecordsId), Qt::LeftButton);
    EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("您确实要删除所在群信息记录吗？"));
    EXPECT_EQ(list->count(), 0);
    EXPECT_TRUE(Cluster()->history.empty());
    std::vector<char> text(CMD_MSG_BUFFER_SIZE);
    std::uint32_t number = 0;
    // Asks the store itself, since an empty list and an empty history in memory would not show
    // that the stored records are gone.
    EXPECT_FALSE(VormmngFirstGroupMessage(700, 1, text.data(), text.size(), &number));

    // A second click on the button hides the list but keeps the window, so HistoryWindow() can
    // still be asked.
    QTest::mouseClick(window->Button(ClusterChatDlg::kHistoryButtonId), Qt::LeftButton);
    EXPECT_FALSE(window->HistoryWindow()->isVisible());
}

// The history list reads like the conversation (dark, not all red) and stays on the screen when the
// window stands at the screen's foot.
TEST_F(ChatWindowTest, TheHistoryListIsDarkTextAndStaysOnTheScreen)
{
    for (int n = 0; n < 3; ++n) {
        std::uint32_t number = 0;
        ASSERT_EQ(GroupStore::AddMessage(kOwn, 700, 1, StoredText(10003, n).c_str(), &number), 1);
    }
    ClusterChatDlg* window = Open();
    ASSERT_NE(window, nullptr);
    window->show();
    // Positions and frame sizes are reliable only once the window is really on the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QRect area = window->screen()->availableGeometry();
    // QRect::bottom() is the last row inside, so 1 is added. The window then ends exactly on the
    // last usable row and leaves no room below for the list.
    window->move(area.left(), area.bottom() + 1 - window->frameGeometry().height());
    QTest::mouseClick(window->Button(ClusterChatDlg::kHistoryButtonId), Qt::LeftButton);
    QWidget* history = window->HistoryWindow();
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(area.contains(history->frameGeometry())) << "the list is on the screen";
    EXPECT_FALSE(history->frameGeometry().intersects(window->frameGeometry())) << "above the window, beside it";

    ASSERT_EQ(window->HistoryWindow()->GetList()->count(), 3);
    const QImage shot = window->HistoryWindow()->GetList()->grab().toImage();
    int red = 0;
    int dark = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c(shot.pixel(x, y));
            red += c.red() > 200 && c.green() < 80 && c.blue() < 80 ? 1 : 0;
            dark += c.red() < 80 && c.green() < 80 && c.blue() < 80 ? 1 : 0;
        }
    }
    EXPECT_EQ(red, 0);
    // A list drawn empty would also have no red pixels, so enough dark ones must be there as well.
    EXPECT_GT(dark, 50);
}

TEST_F(ChatWindowTest, TheInputBarsGlyphsAreLargeEnoughToSee)
{
    ClusterChatDlg* window = Open();
    ASSERT_NE(window, nullptr);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    for (int id : {CClusterInputBar::kFont, CClusterInputBar::kEmoticon, CClusterInputBar::kQuickReply,
                   CClusterInputBar::kCapture, CClusterInputBar::kPicture}) {
        const QImage face = window->InputBar()->ButtonOf(id)->grab().toImage();
        // Only pixels of exactly this blue count. The softened edges of a glyph do not, so a pale
        // or tiny glyph stays below 50.
        int ink = 0;
        for (int y = 0; y < face.height(); ++y)
            for (int x = 0; x < face.width(); ++x)
                ink += face.pixel(x, y) == qRgb(40, 70, 140) ? 1 : 0;
        EXPECT_GE(ink, 50) << "button " << id;
    }
}

TEST_F(ChatWindowTest, ThePictureButtonOffersAndTakesPngPictures)
{
    ClusterChatDlg* window = Open();
    ASSERT_NE(window, nullptr);
    QImage picture(20, 20, QImage::Format_RGB32);
    picture.fill(Qt::green);
    const QString path = store.home.file(QStringLiteral("leaf.png"));
    ASSERT_TRUE(picture.save(path, "PNG"));
    // The file is laid ready before the click, since the picker is asked while the click is being
    // handled. Its filter can be read afterwards from the recorded question.
    prompter.AnswerFile(path);
    QTest::mouseClick(static_cast<QPushButton*>(window->InputBar()->ButtonOf(CClusterInputBar::kPicture)),
                      Qt::LeftButton);
    ASSERT_FALSE(prompter.Questions().empty());
    EXPECT_TRUE(prompter.Questions().back().filter.contains(QStringLiteral("*.png")))
        << prompter.Questions().back().filter.toStdString();
    EXPECT_EQ(window->InputBox()->CountPictures(), 1);
}

TEST_F(ChatWindowTest, AnUnconfirmedMessageTimesOutOnceWithItsPicturePlaces)
{
    ClusterChatDlg* window = Open();
    ASSERT_NE(window, nullptr);
    const char* names[] = {"p.jpg"};
    // Places count from 0, so place 1 in the text is the blank between a and b. That is why the
    // time-out line shows the picture's mark exactly there.
    const int positions[] = {1};
    ASSERT_EQ(manager.SendGroupMessage(700, 1, 1, "2026-12-14 10:00:00", "a b", 1, "127.0.0.1", 9, names, positions,
                                       "a b"),
              1);
    // Goes well past the first wait without any confirmation. The line must still appear only
    // once, and the message must leave the list of sent ones.
    clock.Advance(4111 * 5);
    const QString shown = window->HistoryView()->toPlainText();
    EXPECT_EQ(shown.count(QStringLiteral("发送超时")), 1) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("消息:\"a[图片]b\"发送超时")));
    EXPECT_TRUE(Cluster()->sentMessages.empty());
}

// Pixels of the widget near the colour.
int CountPixels(QWidget& widget, const std::function<bool(const QColor&)>& near)
{
    const QImage pixels = widget.grab().toImage();
    int count = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x)
            count += near(pixels.pixelColor(x, y));
    }
    return count;
}

bool Reddish(const QColor& c)
{
    return c.red() > 200 && c.green() < 70 && c.blue() < 70;
}

// The path of the first numbered picture of a view; empty without one.
std::string FirstPicturePath(const CChatRichEd& view)
{
    int objectIndex = 0;
    int position = 0;
    // The record may be null, as in a view that shows text only; the callers then simply see a
    // path that does not match yet.
    const ChatPictureRecord* record = view.FindFirstPicture(&objectIndex, &position);
    return record ? record->path : std::string();
}

class ChatWindowServerTest : public ::testing::Test {
protected:
    // The windows the managers close on their way out go once the test's clients are gone.
    DeferredDeletes deferredDeletes;
    StoreHome store;
    CFakeTimerSource clock{1000};
    CScriptedPrompter prompter;
    PictureControlClass pictureClass;
    // Stands before the picture server, which gets this folder's path when it is built.
    QTemporaryDir pictures;
    vortest::Fixture server{"main_server.py"};
    vortest::FixtureLog serverLog{server};
    vortest::Fixture pictureServer{"picture_server.py", {"--store", pictures.path()}};
    vortest::FixtureLog pictureLog{pictureServer};
};

TEST_F(ChatWindowServerTest, StyledTextAndABitmapGoFromOneWindowToTheOther)
{
    WriteShippedWindowPictures(store.home);
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(pictureServer.started());
    GroupClient alice(10001, server.port(), pictureServer.port());
    GroupClient bob(10002, server.port(), pictureServer.port());
    // The clients talk to real processes, so each step waits for its effect before the next one
    // builds on it.
    ASSERT_TRUE(vortest::WaitFor([&] { return alice.LoggedIn() && bob.LoggedIn(); }));
    alice.manager.RequestClusterList();
    bob.manager.RequestClusterList();
    // Both lists have to be answered first, so that no reply to them is still on its way when the
    // group is made.
    ASSERT_TRUE(vortest::WaitFor([&] { return alice.manager.m_pendingRequests.empty() && bob.manager.m_pendingRequests.empty(); }));
    clock.Advance(2000);
    ASSERT_EQ(alice.manager.SendCreate("Weavers", "cloth", "", 50, 0, 0, ""), 1);
    ASSERT_TRUE(vortest::WaitFor([&] { return alice.host.Heard(CLUSTER_EVT_CLUSTER_CREATED); }));
    // The server gives the first new group the number 701/1, and everything below uses it.
    ASSERT_EQ(bob.manager.SendJoin(701, 1, 0), 1);
    ASSERT_TRUE(vortest::WaitFor([&] { return bob.manager.FindMember(701, 1, 10001) != nullptr; }));
    // Each side must know the other as a member before a message goes, so that neither meets an
    // unknown sender.
    ASSERT_TRUE(vortest::WaitFor([&] { return alice.manager.FindMember(701, 1, 10002) != nullptr; }));
    // Bob's window pops up with each message and shows it once its timer has run.
    SetReceiveTypeOf(*bob.manager.FindClusterUnlocked(701, 1), 1);

    ASSERT_EQ(alice.windows.OpenChatWindow(701, 1), 1);
    auto* sending = qobject_cast<ClusterChatDlg*>(alice.manager.FindClusterUnlocked(701, 1)->chatWindow.data());
    ASSERT_NE(sending, nullptr);
    sending->resize(700, 560);
    // Lets the set-up timer of the sender's window run. All windows share this clock, so the same
    // step is repeated when the receiver's window appears.
    clock.Advance(150);

    // The chosen font is laid ready for the dialog that the next click opens.
    prompter.AnswerFont({QFont(QStringLiteral("DejaVu Serif"), 18, QFont::Bold), QColor(255, 0, 0)});
    QTest::mouseClick(static_cast<QPushButton*>(sending->InputBar()->ButtonOf(CClusterInputBar::kFont)), Qt::LeftButton);
    sending->InputBox()->setFocus();
    QTest::keyClicks(sending->InputBox(), QStringLiteral("WWWW"));
    QTest::mouseClick(sending->Button(ClusterChatDlg::kSendId), Qt::LeftButton);

    ClusterRecord* bobs = bob.manager.FindClusterUnlocked(701, 1);
    ASSERT_TRUE(vortest::WaitFor([&] { return bobs->chatWindow != nullptr; }));
    auto* receiving = qobject_cast<ClusterChatDlg*>(bobs->chatWindow.data());
    receiving->resize(700, 560);
    receiving->show();
    clock.Advance(150);
    CChatRichEd* history = receiving->HistoryView();
    const QString shown = history->toPlainText();
    ASSERT_TRUE(shown.contains(QStringLiteral("(10001) "))) << shown.toStdString();
    ASSERT_EQ(history->Links().size(), 1u);
    const int at = shown.indexOf(QStringLiteral("WWWW"));
    // indexOf gives -1 when the text is missing, which must not become a cursor position.
    ASSERT_GE(at, 0) << shown.toStdString();
    QTextCursor cursor(history->document());
    cursor.setPosition(at + 1);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(cursor.charFormat().font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_GT(CountPixels(*history->viewport(), Reddish), 40);

    // A bitmap leaves as a JPEG under a new name and takes the place of the receiver's placeholder. Bob's
    // window is closed meanwhile, so its picture is fetched only once the upload is in.
    receiving->close();
    // The deletion is carried out now, so that the group's pointer to the window is null. The wait
    // for a window further down could otherwise be met by this old one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QImage bitmap(40, 40, QImage::Format_RGB32);
    bitmap.fill(QColor(0, 0, 255));
    const QString bitmapPath = store.home.file(QStringLiteral("blue.bmp"));
    ASSERT_TRUE(bitmap.save(bitmapPath));
    prompter.AnswerFile(bitmapPath);
    QTest::mouseClick(static_cast<QPushButton*>(sending->InputBar()->ButtonOf(CClusterInputBar::kPicture)),
                      Qt::LeftButton);
    ASSERT_EQ(sending->InputBox()->CountPictures(), 1);
    QTest::mouseClick(sending->Button(ClusterChatDlg::kSendId), Qt::LeftButton);
    // The log line appears when the upload is in. It carries the name, the size and the MD5 of
    // what the server stored.
    const QByteArray put = pictureLog.WaitLine("PUT {");
    const QRegularExpression guidName(QStringLiteral(
        "^PUT (\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}\\.jpg) \\d+ [0-9a-f]{32}$"));
    const QRegularExpressionMatch match = guidName.match(QString::fromLatin1(put));
    ASSERT_TRUE(match.hasMatch()) << put.toStdString();
    // The name is made new at sending, so it can only be learnt from the server's log. The
    // download is then checked against it.
    const std::string name = match.captured(1).toStdString();
    // The message has reached the new window but still waits there, because the window shows it
    // only after the clock moves on below.
    ASSERT_TRUE(vortest::WaitFor([&] { return bobs->chatWindow && !bobs->waitingMessages.empty(); }));
    receiving = qobject_cast<ClusterChatDlg*>(bobs->chatWindow.data());
    receiving->resize(700, 560);
    receiving->show();
    history = receiving->HistoryView();
    clock.Advance(150);
    EXPECT_EQ(pictureLog.WaitLine("GET {"), "GET " + QByteArray::fromStdString(name));
    // The placeholder has another file name, so the path ends in the sent name only when the
    // fetched picture has taken its place. The length is compared first, since the subtraction
    // would wrap around for a shorter path.
    ASSERT_TRUE(vortest::WaitFor([&] {
        const std::string path = FirstPicturePath(*history);
        return path.size() > name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0;
    })) << FirstPicturePath(*history);
    const auto blue = [](const QColor& c) { return c.blue() > 200 && c.red() < 70 && c.green() < 70; };
    // The picture has 40 * 40 = 1600 pixels. JPEG changes colours slightly, so near blue is
    // accepted and a quarter of them is enough.
    EXPECT_GT(CountPixels(*history->viewport(), blue), 400);
}

TEST_F(ChatWindowTest, StoredRepliesAndFontFacesAreCutToTheirSlots)
{
    GroupStore::ChatFont font;
    // Forty letters do not fit the font's slot. The sent markup at the end shows 31 of them.
    GbkSafeCopy(font.name, sizeof font.name, std::string(40, 'F').c_str());
    font.size = 200;
    ASSERT_EQ(GroupStore::SaveChatFont(kOwn, font), 1);
    ASSERT_EQ(GroupStore::OpenUserSettings(kOwn), 1);
    ASSERT_EQ(GroupStore::SetQuickReplyCount(kOwn, 12), 1);
    // 19 letters, two characters of two bytes and a b make 24 bytes. Byte 20 is the first half of
    // a character, and the menu keeps that character whole before its dots.
    const std::string cutHere = std::string(19, 'a') + Gbk("中中") + "b";
    for (int n = 0; n < 12; ++n) {
        // The first reply has 118 + 4 = 122 bytes and comes back with 120. It loses one whole
        // character, not half of one.
        const std::string reply = n == 0 ? std::string(118, 'x') + Gbk("中中") : n == 1 ? cutHere : "r" + std::to_string(n);
        ASSERT_EQ(GroupStore::SetQuickReply(kOwn, reply.c_str(), n), 1);
    }
    // The settings are closed before the window opens and reads the replies from them.
    GroupStore::CloseUserSettings(kOwn);

    ClusterChatDlg* window = Open();
    ASSERT_NE(window, nullptr);
    CClusterInputBar* bar = window->InputBar();
    QTest::mouseClick(static_cast<QPushButton*>(bar->ButtonOf(CClusterInputBar::kQuickReply)), Qt::LeftButton);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 15) << "five built-in replies and the first ten of the user's";
    // The built-in replies take places 0 to 4, so the user's first reply is 5 and the one with the
    // long menu text is 6.
    const std::vector<std::string> replies = bar->Replies();
    EXPECT_EQ(replies[5], std::string(118, 'x') + Gbk("中")) << "a reply longer than its slot is cut at a whole character";
    EXPECT_EQ(CClusterInputBar::MenuText(replies[6]), std::string(19, 'a') + Gbk("中") + "...");
    // Choosing a reply sends it at once, without a click on the send button. The menu text is
    // shortened, but the reply behind it is not.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().at(6)).center());
    ASSERT_EQ(SentMessages().size(), 1u);
    const std::string content = FieldOf(SentMessages().front(), "content");
    EXPECT_NE(content.find(cutHere), std::string::npos) << "the whole reply goes";
    EXPECT_NE(content.find("face=\"" + std::string(31, 'F') + "\""), std::string::npos) << content;
}

TEST_F(ChatWindowTest, TheEmoticonButtonPutsTheChosenFaceOrOnePictureIntoTheInput)
{
    WriteFaces(store.home, {7});
    ClusterChatDlg* window = Open();
    ASSERT_NE(window, nullptr);
    // The record is shared by all cases of the program, so it is reset before use.
    g_pick = FakePick();
    window->InputBar()->SetFacePicker(FakePickFace);
    auto* button = static_cast<QPushButton*>(window->InputBar()->ButtonOf(CClusterInputBar::kEmoticon));
    ASSERT_TRUE(button->isEnabled());

    g_pick.result = kPickFaceBuiltin;
    g_pick.index = 7;
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(g_pick.calls, 1);
    EXPECT_EQ(g_pick.uid, kOwn);
    // The picker gets the button's place on the screen. Its bottom is one past the last row, as in
    // a Windows RECT, hence top plus height with nothing taken off.
    const QPoint corner = button->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(g_pick.button.left, corner.x());
    EXPECT_EQ(g_pick.button.bottom, corner.y() + button->height());
    // A built-in face goes in as its text code, and index 7 becomes a8, one more than the index.
    EXPECT_EQ(window->InputBox()->GetMessageText(), "/:a8");

    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(store.home.file(QStringLiteral("mine.bmp"))));
    g_pick.result = kPickFaceCustom;
    g_pick.file = QStringToGbk(store.home.file(QStringLiteral("mine.bmp")));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(window->InputBox()->CountPictures(), 1);
    // The second picture is refused with a line in the conversation, and the first one stays in
    // the box.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(window->InputBox()->CountPictures(), 1) << "one picture at a time";
    EXPECT_TRUE(window->HistoryView()->toPlainText().contains(QStringLiteral("您最多只能同时发送一张图片。")));

    g_pick.result = kPickFaceNothing;
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(window->InputBox()->CountPictures(), 1) << "a cancelled picker changes nothing";
}

TEST_F(ChatWindowTest, WithoutThePersonalSettingsLibraryTheEmoticonButtonGoesOff)
{
    // No other case of this program binds the library, so its failed binding harms none.
    SetParaLibraryPath(QStringToGbk(store.home.file(QStringLiteral("missing/libVorpara.so"))));
    ClusterChatDlg* window = Open();
    ASSERT_NE(window, nullptr);
    auto* button = static_cast<QPushButton*>(window->InputBar()->ButtonOf(CClusterInputBar::kEmoticon));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(window->InputBox()->toPlainText().isEmpty());
}

// The host's group web page, switched on for one case and off again after it.
class ChatWindowWebTest : public ChatWindowTest {
protected:
    void TearDown() override
    {
        // The window goes first. The page setting belongs to the whole program and outlives the
        // fixture, so it is switched off for the cases that follow.
        ChatWindowTest::TearDown();
        SetClusterChatWebPage(0, "");
    }

    vortest::Fixture site{QStringLiteral("web_site.py")};
};

TEST_F(ChatWindowWebTest, TheToolbarsWebPaneLoadsTheHostsPageOnceAMomentAfterTheWindowOpens)
{
    ASSERT_TRUE(site.started());
    const std::string address = "http://127.0.0.1:" + std::to_string(site.port()) + "/page/Group%20News";
    // The page is set before the window opens, because the pane is made along with the toolbar.
    SetClusterChatWebPage(1, address.c_str());
    ClusterChatDlg* window = Open();
    ASSERT_NE(window, nullptr);
    CAddWebDlg* pane = window->ToolBar()->WebPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->isVisible());
    // The pane begins 224 pixels from the toolbar's right end and is 222 wide, so 2 stay free
    // there, as many as above it.
    EXPECT_EQ(pane->geometry(), QRect(window->ToolBar()->width() - 224, 2, 222, 53));
    EXPECT_EQ(pane->Browser()->geometry(), pane->rect()) << "the browser covers the pane";
    QSignalSpy done(pane->Browser(), &CWebBrowser2::DownloadComplete);
    ASSERT_TRUE(pane->HasNavigated()) << "Open() let the window's first 150 ms pass";
    // The page may have loaded before this line is reached. QSignalSpy::wait() looks only for a
    // further signal, so the ones already caught are checked first.
    ASSERT_TRUE(!done.isEmpty() || done.wait(20000));
    EXPECT_TRUE(done.first().first().toBool());
    // A second call must load nothing. The loop below counts requests for exactly this page and
    // ignores whatever else the browser asks for.
    pane->Navigate();
    // Every request until the site has been quiet for half a second.
    int pageLoads = 0;
    while (QTest::qWaitFor([&] { return site.process().canReadLine(); }, 500)) {
        if (site.process().readLine().trimmed() == QByteArray("GET /page/Group%20News"))
            ++pageLoads;
    }
    EXPECT_EQ(pageLoads, 1) << "the page loads once";
}

TEST_F(ChatWindowWebTest, OnlyWebAddressesAreShownAndNothingWithoutTheHostsSwitch)
{
    // The address alone is not enough: without the switch no pane is made at all.
    SetClusterChatWebPage(0, "http://127.0.0.1:1/");
    ClusterChatDlg* window = Open();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->ToolBar()->WebPane(), nullptr);
    // The old window must be gone, or Open() would return it with the earlier setting.
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Here the switch is on, so the pane exists and its one attempt is used up. The address is no
    // web address, so the pane hides and no view is created.
    SetClusterChatWebPage(1, "file:///etc/passwd");
    window = Open();
    ASSERT_NE(window, nullptr);
    CAddWebDlg* pane = window->ToolBar()->WebPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(pane->HasNavigated());
    EXPECT_FALSE(pane->isVisible()) << "the pane hides";
    EXPECT_EQ(pane->Browser()->View(), nullptr) << "nothing was loaded";
}

// A picture server that takes every download and never answers, so downloads end only by the client's
// short idle time-out, as failures.
class ChatWindowPictureTest : public ChatWindowTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it starts the manager that is given the picture
        // server here.
        ChatWindowTest::SetUp();
        manager.SetPictureServer("127.0.0.1", pictureServer.port());
        manager.m_pPictureClient->SetTimeouts(5000, 300);
    }

    // Counts the requests for p1.jpg to p5.jpg by the start of their names, whatever order the
    // server got them in.
    int Gets()
    {
        const auto& lines = pictureLog.Lines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                              [](const QByteArray& line) { return line.startsWith("GET p"); }));
    }

    QTemporaryDir pictures;
    vortest::Fixture pictureServer{"picture_server.py", {"--store", pictures.path(), "--script", "silent"}};
    vortest::FixtureLog pictureLog{pictureServer};
};

TEST_F(ChatWindowPictureTest, BeyondThreeDownloadsPicturesWaitAndEachStartsOnce)
{
    ASSERT_TRUE(pictureServer.started());
    ClusterChatDlg* window = Open();
    ASSERT_NE(window, nullptr);
    // The text is an a followed by five blanks, places 1 to 5, and each blank stands for one of
    // the five pictures.
    std::string line = "CLT -tid 'CLT_5' -cmd 'msg' -majorid '700' -minorid '1' -src '10003' -type 'html' "
                       "-timenow '2026-12-14 10:00:00' -content 'a     '";
    for (int i = 1; i <= 5; ++i)
        line += " -img" + std::to_string(i) + " 'p" + std::to_string(i) + ".jpg' -img" + std::to_string(i) + "pos '"
            + std::to_string(i) + "'";
    line += " -imgip '127.0.0.1' -imgport '" + std::to_string(pictureServer.port()) + "'\n";
    ASSERT_EQ(Packet(line), 1);
    {
        // Downloads report while the test reads, so the records are read under the lock. The block
        // ends before the next wait, which takes the lock itself.
        std::lock_guard lock(manager.m_lock);
        ClusterRecord* group = Cluster();
        ASSERT_TRUE(group->pictureWaits && group->pictureWaits->size() == 1u);
        const ClusterMessageRecord* waiting = group->pictureWaits->front();
        std::vector<int> states;
        for (int i = 0; i < waiting->pictureCount; ++i)
            states.push_back(waiting->pictures[i].state);
        // State 0 is a picture being fetched and 3 one that waits for its turn. Five pictures and
        // three places leave the last two waiting.
        EXPECT_EQ(states, (std::vector<int>{0, 0, 0, 3, 3}));
        EXPECT_EQ(group->downloadsRunning, 3u);
    }
    ASSERT_EQ(window->HistoryView()->CountPictures(), 5);
    // The lock is taken anew for each look, so the downloads can finish in between. State 2 marks
    // a failed picture, and all five must reach it before the count is read.
    ASSERT_TRUE(vortest::WaitFor([&] {
        std::lock_guard lock(manager.m_lock);
        const ClusterMessageRecord* waiting = Cluster()->pictureWaits->front();
        return Cluster()->downloadsRunning == 0
            && std::all_of(waiting->pictures, waiting->pictures + 5, [](const auto& p) { return p.state == 2; });
    }));
    // Gives a wrong extra request time to show up in the log before the requests are counted.
    QTest::qWait(100);
    EXPECT_EQ(Gets(), 5) << "each picture is asked for once";
    const std::string shown = FirstPicturePath(*window->HistoryView());
    EXPECT_NE(shown.find("Error.bmp"), std::string::npos) << shown << ": a failed download shows the error picture";
}

// Uses a picture server without a reply script, so a picture put into the folder is really
// delivered.
class ChatWindowFetchTest : public ChatWindowTest {
protected:
    void SetUp() override
    {
        ChatWindowTest::SetUp();
        manager.SetPictureServer("127.0.0.1", pictureServer.port());
    }

    QTemporaryDir pictures;
    vortest::Fixture pictureServer{"picture_server.py", {"--store", pictures.path()}};
};

// A picture fetched for the last message of a conversation shown to its end grows from the small one that
// stood for it into the whole picture, and the view follows it to the end.
TEST_F(ChatWindowFetchTest, AFetchedPictureAtTheEndOfTheConversationIsScrolledIntoView)
{
    ASSERT_TRUE(pictureServer.started());
    QImage tall(60, 200, QImage::Format_RGB32);
    tall.fill(QColor(0, 0, 255));
    ASSERT_TRUE(tall.save(pictures.path() + QStringLiteral("/tall.png")));
    ClusterChatDlg* window = Open();
    ASSERT_NE(window, nullptr);
    window->resize(700, 560);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Forty messages make the conversation longer than the view. Without a scroll range, which is
    // checked next, the end would be in view whatever the window did.
    for (int n = 0; n < 40; ++n)
        ASSERT_EQ(Packet(StoredText(10003, n)), 1);
    CChatRichEd* history = window->HistoryView();
    ASSERT_GT(history->verticalScrollBar()->maximum(), 0);
    // cursorRect() counts from the top of the visible part, so the end is in view while its bottom
    // is no greater than the viewport's height. It is tested before the picture arrives and again
    // after.
    const auto endInView = [history] {
        QTextCursor end(history->document());
        end.movePosition(QTextCursor::End);
        return history->cursorRect(end).bottom() <= history->viewport()->height();
    };
    ASSERT_TRUE(endInView());

    ASSERT_EQ(Packet("CLT -tid 'CLT_99' -cmd 'msg' -majorid '700' -minorid '1' -src '10003' -type 'html' "
                     "-timenow '2026-12-14 11:00:00' -content 'look ' -img1 'tall.png' -img1pos '4' "
                     "-imgip '127.0.0.1' -imgport '"
                     + std::to_string(pictureServer.port()) + "'\n"),
              1);
    ASSERT_TRUE(vortest::WaitFor([&] {
        const std::string path = FirstPicturePath(*history);
        // The name has 8 characters. The length is checked first, so that a shorter path is not
        // cut at a position before its start.
        return path.size() > 8 && path.compare(path.size() - 8, 8, "tall.png") == 0;
    })) << FirstPicturePath(*history);
    // Lets the view finish laying out the larger picture and scrolling before its position is
    // read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(endInView());
    const auto blue = [](const QColor& c) { return c.blue() > 200 && c.red() < 70 && c.green() < 70; };
    // The picture has 60 * 200 = 12000 pixels and 11400 are asked for, so at most ten of its rows
    // may be missing.
    EXPECT_GT(CountPixels(*history->viewport(), blue), 60 * 190) << "the whole picture is in view";
}

// A member who signs in or out later, as the server tells of its own accord, counts at once in the member
// list of the open window and in the host's tree.
TEST_F(ChatWindowTest, AMemberWhoSignsInLaterCountsAtOnceInTheOpenWindow)
{
    ClusterRecord* group = Cluster();
    // One of the four members is signed out at the start, which gives the 3/4 that the later
    // counts are compared with.
    SetRecordText(FindMemberByUid(group->members, 10004)->status, "logout");
    // No query goes when the window opens, so the states sent below are the server's own news and
    // not answers.
    group->onlineRefreshTick = GetTickCount();
    ClusterChatDlg* window = Open();
    ASSERT_NE(window, nullptr);
    CClusterMemberPanel* panel = window->MemberPanel();
    ASSERT_EQ(panel->HeaderText(), QStringLiteral("群成员(3/4)"));
    const auto online = [&](const char* status) {
        return Packet("CLT -tid 'push' -cmd 'online' -majorid '700' -minorid '1' -uid '10004' -status '"
                      + std::string(status) + "'\n");
    };

    host.events.clear();
    ASSERT_EQ(online("online"), 1);
    EXPECT_EQ(panel->HeaderText(), QStringLiteral("群成员(4/4)"));
    // Exactly one event is expected. The list was cleared just before, so nothing from opening the
    // window is in it.
    EXPECT_EQ(host.Codes(), (std::vector<UINT>{CLUSTER_EVT_MEMBER_DETAILS}));
    // The same word again changes nothing and tells nobody.
    ASSERT_EQ(online("online"), 1);
    EXPECT_EQ(host.Codes().size(), 1u);
    ASSERT_EQ(online("logout"), 1);
    EXPECT_EQ(panel->HeaderText(), QStringLiteral("群成员(3/4)"));
    EXPECT_EQ(host.Codes().size(), 2u);

    // The answers to the window's own refresh are shown once the server has acknowledged it.
    manager.SendOnlineQuery(700, 1);
    const std::string tid = LastTid();
    host.events.clear();
    ASSERT_EQ(
        Packet("CLT -tid '" + tid + "' -cmd 'online' -majorid '700' -minorid '1' -uid '10004' -status 'online'\n"), 1);
    EXPECT_FALSE(host.Heard(CLUSTER_EVT_MEMBER_DETAILS));
    ASSERT_EQ(Ack(tid), 1);
    EXPECT_TRUE(host.Heard(CLUSTER_EVT_ONLINE_DONE));
}

// Whoever has the conversation open reads who left the group, by his own hand or removed; the user's own
// leaving is no line of it.
TEST_F(ChatWindowTest, MembersWhoLeaveOrAreRemovedAreToldInTheOpenConversation)
{
    ClusterChatDlg* window = Open();
    ASSERT_NE(window, nullptr);
    // The two words, quit and delete, are the server's for leaving and for being removed. Both
    // lead to the same line in the conversation.
    const auto leaves = [&](const char* how, std::uint32_t uid) {
        return Packet("CLT -tid 'push' -cmd 'brd' -subcmd '" + std::string(how) + "' -majorid '700' -minorid '1' -uid '"
                      + std::to_string(uid) + "'\n");
    };
    ASSERT_EQ(leaves("quit", 10003), 1);
    ASSERT_EQ(leaves("delete", 10004), 1);
    const QString shown = window->HistoryView()->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("用户 10003 退出了群 Weavers(70001)"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("用户 10004 退出了群 Weavers(70001)"))) << shown.toStdString();
    // Two of the four members are left. Only the total is compared, so the case does not depend on
    // who is online.
    EXPECT_EQ(window->MemberPanel()->HeaderText().right(3), QStringLiteral("/2)"));
    // A member the group no longer has leaves no second line.
    ASSERT_EQ(leaves("quit", 10003), 1);
    // Still two lines: the repeated packet is handled, but 10003 is no longer a member and is not
    // told of again.
    EXPECT_EQ(window->HistoryView()->toPlainText().count(QStringLiteral("退出了群")), 2);
}

TEST(MarkPicturePlacesTest, BlanksAtPicturePlacesBecomeMarks)
{
    const int one[] = {1};
    const int two[] = {1, 4};
    // Places count from 0: a is 0 and the blank is 1, so the blank becomes the mark.
    EXPECT_EQ(MarkPicturePlaces("a b", one, 1), Gbk("a[图片]b"));
    // With a count of 0 the position is not looked at and the blank stays.
    EXPECT_EQ(MarkPicturePlaces("a b", one, 0), "a b");
    // An emoticon code and a Chinese character each count as one place; a blank at no picture place is
    // dropped while pictures are still to come, and kept after the last one.
    EXPECT_EQ(MarkPicturePlaces(Gbk("/:a1 中 x"), two, 2), Gbk("/:a1[图片]中x"));
    // The character is place 0, the first blank 1, x is 2 and the last blank 3. The second picture
    // is due at 4, so that last blank is dropped, and since the text ends there no second mark
    // appears.
    EXPECT_EQ(MarkPicturePlaces(Gbk("中 x "), two, 2), Gbk("中[图片]x"));
    const int third[] = {3};
    // The blank at place 1 comes before the picture at 3 and is dropped, while the one at 3
    // becomes the mark.
    EXPECT_EQ(MarkPicturePlaces("a b c", third, 1), Gbk("ab[图片]c"));
    EXPECT_EQ(MarkPicturePlaces("a b c", one, 1), Gbk("a[图片]b c"));
    // The answer is 1 or -1, and both count as true in a condition, so callers have to compare the
    // value.
    EXPECT_EQ(IsEmoticonCode("/:j9"), 1);
    EXPECT_EQ(IsEmoticonCode("/:k9"), -1);
}

} // namespace
