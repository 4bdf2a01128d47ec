// The detail window, the find wizard and the portrait exchange as a signed-in user reaches them, against
// the scripted server.

#include "CTcpSwhFile.h"
#include "DetailsController.h"
#include "HeldSecret.h"
#include "ChatDlg.h"
#include "ContactTreeCtrl.h"
#include "GdiPlusAnimImage.h"
#include "Detail4Dlg.h"
#include "GifWriter.h"
#include "IconComboBox.h"
#include "LoginTestSupport.h"
#include "MainTimers.h"
#include "MenuXP.h"
#include "MainWindowTestSupport.h"
#include "CommandMessage.h"
#include "PortraitController.h"
#include "ContactsArea.h"
#include "SearchController.h"
#include "TreeMenuController.h"
#include "UserOptions.h"
#include "UserSettings.h"
#include "PortraitCtrl.h"
#include "PortraitManager.h"
#include "SearchAddDlg.h"
#include "SearchResultDlg.h"
#include "SearchSheet.h"
#include "SortListCtrl.h"
#include "TypedText.h"
#include "Detail1Dlg.h"
#include "GbkText.h"
#include "UserInfoDlg.h"
#include "VorparaBinding.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>

#include <algorithm>

using namespace shelltest;

namespace {

// kOwn is the account the tests sign in with, and kAnn must match the first contact that Lists
// writes.
constexpr std::uint32_t kOwn = 10001;
constexpr std::uint32_t kAnn = 20001;

// Two contacts; twenty-five users online and three away for the search.
QByteArray Lists()
{
    // The entries run from uid 30000 to 30027. The first 25 are online and the last three away, so
    // a search for online users that let an away user through would show more than five rows on
    // its third page.
    QByteArray search;
    for (int i = 0; i < 28; ++i) {
        if (i)
            search += ",";
        // Each arg call replaces the lowest numbered placeholder left, in all its places. For i =
        // 5 this gives uid 30005, nick "u5", city "c5" and status "online".
        search += QStringLiteral(R"({"uid": %1, "nick": "u%2", "city": "c%2", "status": "%3"})")
                      .arg(30000 + i)
                      .arg(i)
                      .arg(i < 25 ? "online" : "away")
                      .toLatin1();
    }
    return R"({"contacts": [{"uid": 20001, "nick": "ann", "group": ""}, {"uid": 20002, "nick": "bob", "group": ""}],
  "search": [)" + search + "]}";
}

// The fixture prepares the list file but starts no server. Each test starts its own, because the
// options differ, and signs in afterwards.
class UserWindowsServerTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        // The base class goes first, since the list file is written into its home folder.
        MainWindowTest::SetUp();
        QFile file(m_home.path() + "/lists.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Lists());
        m_listsPath = file.fileName();
    }

    void TearDown() override
    {
        MainWindowTest::TearDown();
        // Windows closed during the test or by the base class may still wait for their posted
        // deletion, so it is carried out here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The function returns a reference, so it uses EXPECT; the ASSERT macros need a function that
    // returns nothing. A failed sign-in is therefore recorded, but the test goes on.
    CMainDlg& SignIn(vortest::Fixture& server)
    {
        EXPECT_TRUE(server.started());
        CMainDlg& main = MakeWindow();
        LoginThroughPanel(main, server.port());
        // Both conditions are awaited because the tests go on to use the result of
        // FindContact(kAnn) without a null check.
        EXPECT_TRUE(WaitFor([&] { return g_bContactsLoaded == 1 && main.FindContact(kAnn) != nullptr; }));
        // Relayed messages wait until the held ones are released.
        timers.Advance(TIMER_RELEASE_HELD_DELAY_ALL_INFO);
        return main;
    }

    // The messages of a command the server received so far.
    static std::vector<std::string> Received(ServerLog& log, const char* command)
    {
        return ReceivedStarting(log, command);
    }

    static void Click(QAbstractButton* button)
    {
        // This assertion leaves Click alone, not the calling test, so a disabled button shows up
        // as a failure and the missing effect as another one later.
        ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
    }

    std::string Remembered()
    {
        // The buffer starts zeroed, so the result is an empty text when no value is written to it.
        char value[256] = {};
        GetTextParam(kOwn, "verify_password", value, sizeof value);
        return value;
    }

    // The stored form of the password is returned so that a test can compare it with a later
    // reading. "secret" must be the login password, as ChangePasswordFromMenu types the same text
    // as the old one.
    std::string RememberPassword()
    {
        EXPECT_TRUE(SavePasswordOptions(kOwn, "secret"));
        const std::string stored = Remembered();
        EXPECT_FALSE(stored.empty());
        return stored;
    }

    // The own details from the main menu, a new password on the security page, the button; back once the
    // server has answered.
    QPointer<CUserInfoDlg> ChangePasswordFromMenu(CMainDlg& main, ServerLog& serverLog)
    {
        // A button without a size has no area that a click could hit, so it is given 24 by 24
        // pixels.
        CBitmapRgnButton* button = main.ContactsArea().BottomButton(1234);
        if (button->size().isEmpty())
            button->resize(24, 24);
        ChooseFromMainMenu(main, QStringLiteral("修改详细资料"));
        // The window opens some time after the menu choice, so it is awaited. The early return
        // below gives the caller a null pointer if it does not come.
        EXPECT_TRUE(WaitFor([&] { return main.Details().UserWindow(kOwn) != nullptr; }));
        QPointer<CUserInfoDlg> dlg = main.Details().UserWindow(kOwn);
        if (dlg.isNull())
            return dlg;
        EXPECT_EQ(dlg->Mode(), CUserInfoDlg::kEdit);
        CDetail4Dlg& security = *dlg->Page4();
        // The box is ticked before any typing, since keys sent to a disabled edit are lost.
        security.ChangeBox()->click();
        QTest::keyClicks(security.OldEdit(), QStringLiteral("secret"));
        QTest::keyClicks(security.NewEdit(), QStringLiteral("n3w"));
        QTest::keyClicks(security.ConfirmEdit(), QStringLiteral("n3w"));
        Click(dlg->ActionButton());
        EXPECT_TRUE(WaitFor([&] { return !Received(serverLog, "MOD").empty(); }));
        // After an acceptance the window may be deleted during the wait, so the pointer is tested
        // before it is used. After a refusal it survives and merely stops waiting. Either outcome
        // ends the wait, and the caller tells them apart by the returned pointer.
        EXPECT_TRUE(WaitFor([&] { return dlg.isNull() || !dlg->IsWaitingForAnswer(); }));
        const std::vector<std::string> sent = Received(serverLog, "MOD");
        // One click must produce one message, and that message carries the new password.
        EXPECT_EQ(sent.size(), 1u);
        if (!sent.empty())
            EXPECT_NE(sent[0].find("-passwd 'n3w'"), std::string::npos);
        return dlg;
    }

    // A right click on the contact and a click on the menu entry, as the user gives a tree command.
    static void ChooseOnContact(CMainDlg& main, std::uint32_t uid, const QString& entry)
    {
        CContactTreeCtrl& tree = *main.Tree();
        // The contact keeps its tree item as an untyped handle, so it is cast back before the
        // model can find its index.
        const auto item = static_cast<HTREEITEM>(main.FindContact(uid)->treeItem);
        // The row is scrolled into view before its rectangle is taken; otherwise the point could
        // lie outside the viewport and the click would miss the contact.
        tree.scrollTo(tree.Model().IndexOf(item));
        const QPoint at = tree.GetItemRect(item, true).center();
        QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, at);
        // QTest sends just the mouse press and release. The context menu event that the platform
        // would add is sent by hand, with the same point in viewport and in screen coordinates.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree.viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree.viewport(), &event);
        CMenuXP* menu = main.TreeMenus().ContactTreeMenu();
        ASSERT_NE(menu, nullptr);
        // The entry is found by its visible text. The function returns right after triggering it,
        // because the command may change the menu and the loop must not go on over it. An unknown
        // text is reported as a failure below.
        for (QAction* action : menu->actions()) {
            if (action->text() == entry) {
                action->trigger();
                menu->close();
                RunQueued();
                return;
            }
        }
        FAIL() << "no entry " << entry.toStdString();
    }

    // Portraits on, with three system heads in the program home.
    void EnablePortraits()
    {
        // The tests call this before SignIn, so the option and the head files are in place when
        // the main window starts up.
        g_ClientSettings.bCardOptionA = 1;
        QDir().mkpath(m_home.file("UserHead"));
        QFile ini(m_home.file("UserHead/system_userhead.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The count and the names must agree with the files written in the loop below, h0.bmp to
        // h2.bmp. Head number 2 is thus h2.bmp.
        ini.write("[system_userhead]\r\ncount=3\r\nuserhead0=h0.bmp\r\nuserhead1=h1.bmp\r\nuserhead2=h2.bmp\r\n");
        ini.close();
        for (int i = 0; i < 3; ++i) {
            QImage picture(8, 8, QImage::Format_RGB32);
            picture.fill(Qt::gray);
            ASSERT_TRUE(picture.save(m_home.file(QStringLiteral("UserHead/h%1.bmp").arg(i)), "BMP"));
        }
    }

    // The portrait requests the server passed on so far.
    // Ann signs in, and the user opens the chat with her; its first requests go out half a second later.
    CChatDlg* OpenChatWithOnlineAnn(CMainDlg& main, ServerLog& serverLog)
    {
        // A details answer asked for at the login may come after the scripted change and carry the server's own
        // presence of Ann: the change is told again until it holds.
        const auto online = [&] { return main.FindContact(kAnn)->presenceClass == kPresenceAvailable; };
        // One round sends the status, waits up to five seconds for Ann to be online, and then
        // watches one second for a fall back. The inner WaitFor must fail, as it waits for her to
        // go offline. After five rounds without a stable status the test records a failure.
        bool held = false;
        for (int attempt = 0; attempt < 5 && !held; ++attempt) {
            serverLog.Control("SEND CHG -uid '20001' -status 'online' -uip '127.0.0.1'");
            held = WaitFor(online, 5000) && !WaitFor([&] { return !online(); }, 1000);
        }
        EXPECT_TRUE(held);
        CChatDlg* chat = main.OpenChatWindow(main.FindContact(kAnn), nullptr);
        // The half second passes on the fake timers, so the portrait request goes out without a
        // real delay.
        timers.Advance(500);
        return chat;
    }

    // SWH messages also carry other subcommands, such as PUT for an answer, so the requests are
    // picked out by their GET.
    static std::vector<std::string> PortraitRequests(ServerLog& log)
    {
        std::vector<std::string> requests;
        for (const std::string& message : Received(log, "SWH")) {
            if (message.find("-subcmd 'GET'") != std::string::npos)
                requests.push_back(message);
        }
        return requests;
    }

    QString m_listsPath;
};

// The uids come in row order, so front and back are the first and last visible rows of the page.
std::vector<std::uint32_t> Shown(CSearchResultDlg& page)
{
    std::vector<std::uint32_t> uids;
    for (int row = 0; row < page.List()->RowCount(); ++row)
        uids.push_back(page.List()->GetRowData(row));
    return uids;
}

} // namespace

// The server is told to refuse the profile. The held password and the remembered one must both
// stay as they were, or the next login would use a password the server does not know.
TEST_F(UserWindowsServerTest, ARefusedProfileKeepsTheWindowAndTheOldPassword)
{
    vortest::Fixture server("main_server.py", {"--lists", m_listsPath, "--mod-nak"});
    ServerLog serverLog(server);
    CMainDlg& main = SignIn(server);
    const std::string before = RememberPassword();
    QPointer<CUserInfoDlg> dlg = ChangePasswordFromMenu(main, serverLog);
    // A null pointer would mean that the window had closed, which is the outcome of an acceptance.
    ASSERT_FALSE(dlg.isNull());
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(dlg->ActionButton()->isEnabled());
    EXPECT_TRUE(LoginPassword().Matches("secret"));
    EXPECT_EQ(Remembered(), before);
    ASSERT_FALSE(prompter.Questions().empty());
    EXPECT_EQ(prompter.Questions().back().caption, QStringLiteral("错误"));
}

// An acceptance must reach both places where the password lives: the one held for this session and
// the stored one for the next login.
TEST_F(UserWindowsServerTest, AnAcceptedProfileChangesTheHeldAndRememberedPassword)
{
    vortest::Fixture server("main_server.py", {"--lists", m_listsPath});
    ServerLog serverLog(server);
    CMainDlg& main = SignIn(server);
    const std::string before = RememberPassword();
    QPointer<CUserInfoDlg> dlg = ChangePasswordFromMenu(main, serverLog);
    // The window may be closed but not yet deleted, so either a null pointer or a hidden window
    // counts as closed.
    EXPECT_TRUE(dlg.isNull() || !dlg->isVisible());
    EXPECT_TRUE(LoginPassword().Matches("n3w"));
    // The stored form is compared with the earlier one, not with "n3w", because the test makes no
    // assumption on how it is encoded. The next check rules out that it was simply removed.
    EXPECT_NE(Remembered(), before);
    EXPECT_FALSE(Remembered().empty());
    EXPECT_EQ(main.Details().UserWindow(kOwn), nullptr);
}

// The 25 online users fill pages of 10, 10 and 5. Pages already fetched are kept, so the whole
// walk to the end, back and forth again costs three queries.
TEST_F(UserWindowsServerTest, TwentyFiveOnlineUsersPageTenTenFiveAndTheCacheServesGoingBack)
{
    vortest::Fixture server("main_server.py", {"--lists", m_listsPath, "--add-code", "33"});
    ServerLog serverLog(server);
    CMainDlg& main = SignIn(server);
    CBitmapRgnButton* find = main.ContactsArea().BottomButton(1206);
    if (find->size().isEmpty())
        find->resize(24, 24);
    QTest::mouseClick(find, Qt::LeftButton);
    QPointer<CSearchSheet> sheet = main.Search().SearchSheet();
    ASSERT_FALSE(sheet.isNull());
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("查找/添加用户"));
    CSearchResultDlg& results = *sheet->ResultPage();

    // The first page of the sheet is left as it opens, and its search asks for online users, as
    // the first query shows further down.
    Click(sheet->NextButton());
    ASSERT_TRUE(WaitFor([&] { return results.List()->RowCount() == 10; }));
    EXPECT_EQ(Shown(results).front(), 30000u);
    Click(results.NextButton());
    // The first page also has ten rows, so the row count alone would be true at once. The page
    // number shows that the second answer has arrived.
    ASSERT_TRUE(WaitFor([&] { return results.CurrentPage() == 2 && results.List()->RowCount() == 10; }));
    EXPECT_EQ(Shown(results).front(), 30010u);
    Click(results.NextButton());
    ASSERT_TRUE(WaitFor([&] { return results.CurrentPage() == 3; }));
    EXPECT_EQ(results.List()->RowCount(), 5);
    EXPECT_TRUE(results.AtEnd());
    // From here on there is no waiting between the clicks and the checks. The rows have to come
    // from the kept pages at once, as an answer from the server could not arrive in between.
    Click(results.PreviousButton());
    Click(results.PreviousButton());
    EXPECT_EQ(Shown(results).front(), 30000u);
    Click(results.NextButton());
    Click(results.NextButton());
    // The last row of the third page is the 25th online user, 30000 + 24.
    EXPECT_EQ(Shown(results).back(), 30024u);
    // A query sent by mistake would get a chance to go out here, before the messages are counted.
    QCoreApplication::processEvents();
    const std::vector<std::string> queries = Received(serverLog, "QRY");
    ASSERT_EQ(queries.size(), 3u) << "going back and forth asks nothing";
    EXPECT_NE(queries[0].find("-cond 'status' -status 'online'"), std::string::npos);

    // The add: the user demands a verification, and the text goes out as "AUT".
    results.List()->setCurrentItem(results.List()->topLevelItem(2));
    // The third page starts at 30020, so its row 2 is user 30022, the uid expected in the AUT
    // message below. The sheet's own button now moves on to the add page for that user.
    Click(sheet->NextButton());
    CSearchAddDlg& add = *sheet->AddPage();
    // The edit appears after the server has answered the request to add with the code given on its
    // command line, so its visibility marks the arrival of that answer.
    ASSERT_TRUE(WaitFor([&] { return add.VerificationEdit()->isVisible(); }));
    EXPECT_EQ(add.StatusLine()->text(), QStringLiteral("对方需要您进行身份验证"));
    QTest::keyClicks(add.VerificationEdit(), QStringLiteral("from the fair"));
    Click(add.SendButton());
    ASSERT_TRUE(WaitFor([&] { return !Received(serverLog, "AUT").empty(); }));
    const std::string aut = Received(serverLog, "AUT").front();
    EXPECT_NE(aut.find("30022"), std::string::npos);
    EXPECT_NE(aut.find("from the fair"), std::string::npos);
    // Sending the verification ends the search. The sheet is deleted through a posted event, and
    // afterwards the controller holds no pointer to it either.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull());
    EXPECT_EQ(main.Search().SearchSheet(), nullptr);
}

// An answer that names a system head needs no file transfer: its number picks one of the installed
// pictures. Only a contact whose portrait was asked for may change it this way.
TEST_F(UserWindowsServerTest, AChatAsksForThePortraitAndTheAnswerShowsInIt)
{
    EnablePortraits();
    vortest::Fixture server("main_server.py", {"--lists", m_listsPath});
    ServerLog serverLog(server);
    CMainDlg& main = SignIn(server);
    ASSERT_NE(main.Portraits().Manager(), nullptr);

    CChatDlg* chat = OpenChatWithOnlineAnn(main, serverLog);
    ASSERT_NE(chat, nullptr);
    ASSERT_NE(chat->PeerPortrait(), nullptr);
    // Until an answer comes, Ann is shown with head number 0.
    EXPECT_EQ(QFileInfo(chat->PeerPortrait()->PicturePath()).fileName(), QStringLiteral("h0.bmp"));
    ASSERT_TRUE(WaitFor([&] { return !PortraitRequests(serverLog).empty(); }));
    const std::string get = PortraitRequests(serverLog).front();
    EXPECT_NE(get.find("-cmd 'portrait' -subcmd 'GET'"), std::string::npos);
    EXPECT_NE(get.find("-dst '20001'"), std::string::npos);

    // The answer carries no file: "-istrans" is 'no' and the size is 0. Its "-imgno '2'" selects
    // h2.bmp from the installed heads.
    serverLog.Control("SEND SWH -tid 'portr_20001' -src '20001' -dst '10001' -cmd 'portrait' -subcmd 'PUT' "
                      "-istrans 'no' -fsize '0' -imgtype 'system' -imgno '2' -imgdate '0000-00-00 00:00:00' "
                      "-request 'back'");
    ASSERT_TRUE(WaitFor([&] { return chat->PeerPortrait()->PicturePath().endsWith(QStringLiteral("h2.bmp")); }));
    // The manager has taken over the new picture too, so it is not just the open chat that shows
    // it.
    EXPECT_EQ(QFileInfo(main.Portraits().Manager()->GetContactPortrait(kAnn)).fileName(), QStringLiteral("h2.bmp"));

    // An answer nobody asked for changes nothing.
    vortest::LogCapture logs;
    // No chat with user 20002 was opened, so no portrait was requested from there. The answer
    // names head 1, but the contact must stay at head 0.
    serverLog.Control("SEND SWH -tid 'portr_20002' -src '20002' -dst '10001' -cmd 'portrait' -subcmd 'PUT' "
                      "-istrans 'no' -fsize '0' -imgtype 'system' -imgno '1' -imgdate '0000-00-00 00:00:00' "
                      "-request 'back'");
    ASSERT_TRUE(WaitFor([&] { return !logs.lines(QStringLiteral("not asked")).isEmpty(); }));
    EXPECT_EQ(QFileInfo(main.Portraits().Manager()->GetContactPortrait(20002)).fileName(), QStringLiteral("h0.bmp"));
}

// The picture travels once. The first request tells that nothing is held, the file comes through
// the relay, and the second request names the held copy, so there is no need to send it again.
TEST_F(UserWindowsServerTest, AContactsAnimatedPortraitComesThroughTheRelayOnce)
{
    EnablePortraits();
    // The two frames use different palette entries, and the file holds more than one frame, so the
    // portrait treats it as animated.
    const QByteArray gif = vortest::MakeGif(12, 12, {0xffffff, 0xff0000, 0x00ff00, 0x0000ff},
                                            {vortest::SolidGifFrame(12, 12, 1, 5), vortest::SolidGifFrame(12, 12, 2, 5)});
    QFile own(m_home.file("ann-own.gif"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write(gif);
    own.close();
    vortest::Fixture relay("relay_server.py");
    ASSERT_TRUE(relay.started());
    vortest::Fixture server("main_server.py", {"--lists", m_listsPath});
    ServerLog serverLog(server);
    CMainDlg& main = SignIn(server);
    // The file relay the server's configuration names.
    SetRecordText(g_ClientSettings.szEndpointAHost, "127.0.0.1");
    g_ClientSettings.nEndpointAPort = relay.port();

    QPointer<CChatDlg> chat = OpenChatWithOnlineAnn(main, serverLog);
    ASSERT_TRUE(WaitFor([&] { return PortraitRequests(serverLog).size() == 1; }));
    // The date of zeros stands for "no picture held yet". The second request further down carries
    // the real date instead.
    EXPECT_NE(PortraitRequests(serverLog)[0].find("-imgdate '0000-00-00 00:00:00'"), std::string::npos);

    // Ann's client answers with its own picture and sends it through the relay.
    const std::string size = std::to_string(gif.size());
    serverLog.Control(QByteArray::fromStdString(
        "SEND SWH -tid 'portr_20001' -src '20001' -dst '10001' -cmd 'portrait' -subcmd 'PUT' -istrans 'yes' -fsize '" +
        size + "' -imgtype 'user' -imgno '0' -imgdate '2026-03-04 05:06:07' -filename 'ann-own.gif' "
               "-random 'ann-key' -request 'back'"));
    // The upload runs while the test waits, so the object must live until the transfer has
    // finished. Its key "ann-key" is the one the announcement gives as "-random", which ties the
    // two ends of the transfer together.
    CTcpSwhFile upload;
    ASSERT_EQ(upload.StartUpload(kAnn, kOwn, "127.0.0.1", relay.port(), "ann-key",
                                 m_home.file("ann-own.gif").toStdString().c_str(), [](CTcpSwhFile*, void*, int) {},
                                 nullptr),
              1);
    // The kept copy is named after the contact's uid. The transfer uses real sockets, which the
    // fake timers do not speed up, so up to 20 seconds are allowed.
    ASSERT_TRUE(WaitFor([&] { return chat->PeerPortrait()->PicturePath().endsWith(QStringLiteral("/20001.gif")); },
                        20000));
    EXPECT_TRUE(chat->PeerPortrait()->IsAnimated());
    EXPECT_TRUE(chat->PeerPortrait()->IsAnimating());
    // The portrait plays its frames on its own 60 ms timer: the first tick shows frame 0, the next frame 1.
    const CGdiPlusAnimImage* picture = chat->PeerPortrait()->AnimatedPicture();
    // The picture belongs to the portrait of this chat, so the pointer must not be used after the
    // chat is closed below.
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->FrameImage()->FrameCount(), 2u);
    timers.Advance(60);
    EXPECT_EQ(picture->FrameImage()->ActiveFrame(), 0u);
    timers.Advance(60);
    EXPECT_EQ(picture->FrameImage()->ActiveFrame(), 1u);

    // The next chat tells what is held; Ann's client has nothing to send.
    chat->close();
    // The closed chat has to be gone before the next one opens; otherwise the old window could be
    // brought up again without a new request.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(WaitFor([&] { return main.FindChatWindow(kAnn) == nullptr; }));
    chat = main.OpenChatWindow(main.FindContact(kAnn), nullptr);
    timers.Advance(500);
    ASSERT_TRUE(WaitFor([&] { return PortraitRequests(serverLog).size() == 2; }));
    const std::string again = PortraitRequests(serverLog)[1];
    // The request repeats the date and size of the announcement, which shows that both were kept
    // along with the file.
    EXPECT_NE(again.find("-imgdate '2026-03-04 05:06:07' -fsize '" + size + "' -imgtype 'user'"), std::string::npos)
        << again;
    EXPECT_TRUE(chat->PeerPortrait()->IsAnimated()) << "the copy held shows at once";
    vortest::FixtureLog relayLog(relay);
    // The log line of the closed connection is awaited first, so the upload is already on record
    // when the lines are counted.
    EXPECT_FALSE(relayLog.WaitLine("CLOSED").isEmpty());
    int uploads = 0;
    for (const QByteArray& line : relayLog.Lines())
        uploads += line.startsWith("OPEN PUT") ? 1 : 0;
    EXPECT_EQ(uploads, 1);
}

// The controller keeps one window for a user. Choosing the menu entry again fills that window with
// the present record instead of opening a second one.
TEST_F(UserWindowsServerTest, AContactsDetailsOpenOnceFromTheTreeAndAskTheServerAgain)
{
    EnablePortraits();
    vortest::Fixture server("main_server.py", {"--lists", m_listsPath});
    ServerLog serverLog(server);
    CMainDlg& main = SignIn(server);
    // The number is set before the window opens, since the page selects the head from the record
    // when it is filled.
    main.FindContact(kAnn)->portrait = 2;
    ChooseOnContact(main, kAnn, QStringLiteral("查看用户详细资料"));
    QPointer<CUserInfoDlg> dlg = main.Details().UserWindow(kAnn);
    ASSERT_FALSE(dlg.isNull());
    EXPECT_EQ(dlg->Mode(), CUserInfoDlg::kView);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("查看用户信息"));
    // The portrait sits in the page's hidden list of the system heads, selected by its number.
    CLargeIconComboBox* portraits = dlg->Page1()->PortraitList();
    ASSERT_NE(portraits, nullptr);
    EXPECT_TRUE(portraits->isHidden());
    EXPECT_FALSE(portraits->isEnabled()) << "a viewer takes no input";
    // The three entries come from the three heads that EnablePortraits installs, and number 2 is
    // the last of them.
    EXPECT_EQ(portraits->count(), 3);
    EXPECT_EQ(portraits->FieldHeight(), 34);
    EXPECT_EQ(portraits->GetSelectedValue(), 2u);
    EXPECT_FALSE(portraits->itemData(0, Qt::DecorationRole).value<QPixmap>().isNull());

    // Opened again, the one window shows the newer record.
    SetRecordText(main.FindContact(kAnn)->nick, "annie");
    ChooseOnContact(main, kAnn, QStringLiteral("查看用户详细资料"));
    EXPECT_EQ(main.Details().UserWindow(kAnn), dlg.data()) << "one window per user";
    EXPECT_EQ(dlg->Page1()->NickEdit()->text(), GbkToQString(main.FindContact(kAnn)->nick));

    // The button asks the server again; the window stays.
    const std::size_t before = Received(serverLog, "INF").size();
    Click(dlg->ActionButton());
    // Other requests for details may go out meanwhile: look for this one among the new lines.
    const auto askedAgain = [&] {
        const std::vector<std::string> lines = Received(serverLog, "INF");
        // The smaller of the two numbers is used as the start, so the iterator cannot run past the
        // end even if the list were shorter than before.
        return std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(std::min(before, lines.size())), lines.end(),
                           [](const std::string& line) { return line.find("-tid 'inf_fre' -uid '20001'") != std::string::npos; });
    };
    ASSERT_TRUE(WaitFor(askedAgain));
    EXPECT_TRUE(dlg->isVisible());
    QTest::mouseClick(dlg->CloseButton(), Qt::LeftButton);
    EXPECT_EQ(main.Details().UserWindow(kAnn), nullptr);
}

namespace {

// The personal settings library's viewer of a contact, opened from the tree and driven through its widgets.
class UserInfoViewerServerTest : public UserWindowsServerTest {
protected:
    void SetUp() override
    {
        UserWindowsServerTest::SetUp();
        // The engine of the profile page runs in the web pages' own tests only.
        QFile config(m_home.file(QStringLiteral("VorlanConfig.ini")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // The profile page is given an empty address, and the file is written before any test
        // signs in or opens the viewer.
        config.write("[WebSites]\r\nUserPage=\r\n");
        config.close();
        SetParaLibraryPath(std::string(VOR_BIN_DIR) + "/" + kVorparaLibraryFile);
        // A library that does not load is a fatal failure here, so the test body is not run
        // without it.
        ASSERT_NE(ParaLibrary(), nullptr);
    }
    void TearDown() override
    {
        // The library's windows are closed while the main window and the data they show still
        // exist; the base class takes those down next.
        CloseParaLibraryWindows();
        UserWindowsServerTest::TearDown();
    }

    static QWidget* Viewer()
    {
        // The viewer is recognised by its object name and must be visible, so a closed one that is
        // still waiting for its deletion is passed over. The result is null when there is none.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("userInfoViewer") && widget->isVisible())
                return widget;
        }
        return nullptr;
    }
    static QPushButton* Button(QWidget& viewer, const QString& text)
    {
        // The first button with this text is returned, or null. The text is the whole label, so a
        // changed caption makes the test fail at its null check or click.
        for (QPushButton* button : viewer.findChildren<QPushButton*>()) {
            if (button->text() == text)
                return button;
        }
        return nullptr;
    }
    // Opens Ann's viewer from the tree, goes to the remark tab, types a remark and presses "修改".
    void ChangeRemark(CMainDlg& main, ServerLog& serverLog)
    {
        ChooseOnContact(main, kAnn, QStringLiteral("查看用户信息"));
        QWidget* viewer = Viewer();
        ASSERT_NE(viewer, nullptr);
        auto* tabs = viewer->findChild<QTabBar*>();
        ASSERT_NE(tabs, nullptr);
        // Tab 1 is the remark tab and tab 0 the profile. The click goes to the middle of the tab,
        // as a user would change pages.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        auto* page = viewer->findChild<QWidget*>(QStringLiteral("contactRemarkPage"));
        ASSERT_NE(page, nullptr);
        // The search is limited to direct children, so line edits nested inside other widgets do
        // not count. The six found are then filled by position.
        const QList<QLineEdit*> edits = page->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly);
        ASSERT_EQ(edits.size(), 6);
        // The texts follow the order of the edits: name, mobile, phone, address, zip and mail. In
        // the message the phone comes before the mobile, so a mix-up of the two shows.
        const char* typed[] = {"Annie", "13900000000", "021-5555", "Cotton Road 8", "200031", "ann@example.org"};
        for (int i = 0; i < 6; ++i)
            vortest::TypeText(edits[i], QString::fromLatin1(typed[i]));
        vortest::TypeText(page->findChild<QPlainTextEdit*>(), QStringLiteral("met in Shanghai"));
        QPushButton* modify = Button(*viewer, QStringLiteral("修改"));
        ASSERT_NE(modify, nullptr);
        Click(modify);
        // The button stays disabled while the answer is awaited, so a second click cannot send the
        // remark twice.
        EXPECT_FALSE(modify->isEnabled());
        ASSERT_TRUE(WaitFor([&] { return !Received(serverLog, "BUP -tid 'BUP_mod").empty(); }));
    }
};

// The acknowledgement alone does not change the contact. The remark is fetched again from the
// server, and that answer replaces the one in memory and is written to the settings store.
TEST_F(UserInfoViewerServerTest, TheRemarkGoesToTheServerAndItsAcknowledgementIsShown)
{
    vortest::Fixture server("main_server.py", {"--lists", m_listsPath});
    ServerLog serverLog(server);
    CMainDlg& main = SignIn(server);
    ChangeRemark(main, serverLog);
    const std::string sent = Received(serverLog, "BUP -tid 'BUP_mod").front();
    // The whole message is compared, so the order of the fields, their names and the quoting are
    // fixed along with the values.
    EXPECT_EQ(sent, "BUP -tid 'BUP_mod_20001' -cmd 'mod' -uid '20001' -name 'Annie' -phone '021-5555' "
                    "-mobile '13900000000' -addr 'Cotton Road 8' -zip '200031' -email 'ann@example.org' "
                    "-other 'met in Shanghai'");
    ASSERT_TRUE(WaitFor([&] { return !prompter.Questions().empty(); }));
    EXPECT_EQ(prompter.Questions()[0].text, QStringLiteral("修改备注信息成功!"));
    // The stored remark is asked for again and replaces the contact's.
    ASSERT_TRUE(WaitFor([&] {
        // The contact is looked up anew in each round, and its remark may still be null before the
        // answer arrives, so the pointer is tested before the name is read.
        const UserRecord* ann = main.FindContact(kAnn);
        return ann->remark.get() && std::string(ann->remark->name) == "Annie";
    }));
    EXPECT_STREQ(main.FindContact(kAnn)->remark->other, "met in Shanghai");
    // The answer is kept in the settings store, which it leaves closed.
    char kept[CMD_MSG_BUFFER_SIZE] = {};
    // The store has to be opened for the reading and closed again afterwards, since the code under
    // test leaves it closed and other users of it expect that.
    ASSERT_TRUE(OpenUserStore(main.LoginUid()));
    EXPECT_TRUE(GetBackupInfoParam(main.LoginUid(), kAnn, kept, sizeof kept));
    EXPECT_TRUE(CloseUserStore(main.LoginUid()));
    EXPECT_NE(std::string(kept).find("-cond 'uid' -uid '20001' -name 'Annie'"), std::string::npos) << kept;

    // "更新" on the profile tab asks the server for the contact's details again.
    QWidget* viewer = Viewer();
    ASSERT_NE(viewer, nullptr);
    auto* tabs = viewer->findChild<QTabBar*>();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    // Requests of the same kind may have gone out earlier, so the test waits for the number to
    // grow instead of for the first one.
    const std::size_t before = Received(serverLog, "INF -tid 'inf_fre'").size();
    Click(Button(*viewer, QStringLiteral("更新")));
    ASSERT_TRUE(WaitFor([&] { return Received(serverLog, "INF -tid 'inf_fre'").size() > before; }));
    EXPECT_NE(Received(serverLog, "INF -tid 'inf_fre'").back().find("20001"), std::string::npos);
}

// The server receives the remark but gives no answer to it, so the wait can end only by the time
// limit.
TEST_F(UserInfoViewerServerTest, ASilentServerEndsInTheTimeOut)
{
    vortest::Fixture server("main_server.py", {"--lists", m_listsPath, "--ignore", "BUP"});
    ServerLog serverLog(server);
    CMainDlg& main = SignIn(server);
    ChangeRemark(main, serverLog);
    // The limit is 15000 ms. One millisecond before it there must be no message, and the last
    // millisecond brings it, so both a shorter and a longer limit would be noticed.
    timers.Advance(14999);
    // A message that was already queued would appear here, which gives the check for an empty list
    // its meaning.
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompter.Questions().empty());
    timers.Advance(1);
    ASSERT_TRUE(WaitFor([&] { return !prompter.Questions().empty(); }));
    EXPECT_EQ(prompter.Questions()[0].text, QStringLiteral("修改备注信息超时!"));
}

} // namespace
