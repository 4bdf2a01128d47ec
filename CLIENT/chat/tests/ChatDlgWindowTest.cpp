/*
 * Opens chat windows through the ChatDlgTest fixture and checks how they look and what they tell
 * their surroundings. Open() builds a window for one peer and leaves it in m_dlg, while the host,
 * transport and prompter objects of the fixture record what the window asks of them. Timers run on
 * m_clock, so delayed work happens when a test advances it. Tests that need a second window delete
 * the first through m_dlg, or close it and deliver its deferred deletion, before opening again.
 */
#include "ChatDlgTestSupport.h"
#include "ChatOutbox.h"

#include "AddChannel.h"
#include "ChatPresence.h"

#include "MyButton.h"
#include "PortraitCtrl.h"
#include "SplitterStatic.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>

using namespace chattest;

TEST_F(ChatDlgTest, TheWindowCannotShrinkBelowItsFirstSizeAndLaysOutOnResize)
{
    CChatDlg& dlg = Open();
    const QSize first = dlg.size();
    EXPECT_EQ(dlg.minimumSize(), first);
    // Qt holds resize() to the minimum size, so asking for 100 pixels less in both directions has
    // to leave the size as it was.
    dlg.resize(first.width() - 100, first.height() - 100);
    EXPECT_EQ(dlg.size(), first);

    const QRect history = dlg.HistoryRect();
    const QRect input = dlg.InputRect();
    dlg.resize(first.width() + 60, first.height() + 80);
    EXPECT_EQ(dlg.HistoryRect().width(), history.width() + 60);
    EXPECT_EQ(dlg.HistoryRect().height(), history.height() + 80) << "the history takes the new height";
    EXPECT_EQ(dlg.InputRect().height(), input.height()) << "the input box keeps its height";
    // QRect::bottom() is top + height - 1. The one pixel is missing on both sides of the
    // comparison, so the gap below the input box still compares correctly.
    EXPECT_EQ(dlg.height() - dlg.InputRect().bottom(), first.height() - input.bottom()) << "it stays at the bottom";
}

TEST_F(ChatDlgTest, TheRightEdgeWidensTheWindowAndTheNextChatOpensAsTheUserLeftIt)
{
    CChatDlg& dlg = Open();
    const QSize first = dlg.size();
    const QRect history = dlg.HistoryRect();
    // A point three pixels in from the right, halfway down. A child widget lying there would
    // receive the press in place of the window, and the drag would never begin.
    const QPoint edge(dlg.width() - 3, dlg.height() / 2);
    EXPECT_EQ(dlg.childAt(edge), nullptr) << "nothing covers the edge";
    QTest::mousePress(&dlg, Qt::LeftButton, {}, edge);
    // During a drag Qt reports no changed button and the left one as held. The move is counted
    // from the press point, so 120 pixels of travel must give exactly 120 of width, without the
    // three pixels of the edge.
    SendMouse(&dlg, QEvent::MouseMove, edge + QPoint(120, 0), Qt::NoButton, Qt::LeftButton);
    QTest::mouseRelease(&dlg, Qt::LeftButton, {}, edge + QPoint(120, 0));
    ASSERT_EQ(dlg.width(), first.width() + 120);
    EXPECT_EQ(dlg.HistoryRect().width(), history.width() + 120) << "laid out again";
    // The window is moved as well as widened, so that position and size both have to come back.
    // The geometry is read afterwards because move() counts the window frame and geometry() does
    // not.
    dlg.move(10, 30);
    const QRect left = dlg.geometry();

    CMyButton* close = nullptr;
    for (CMyButton* button : dlg.findChildren<CMyButton*>()) {
        if (button->text() == QStringLiteral("关闭(C)"))
            close = button;
    }
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    // A deferred deletion waits in the event queue and no event loop runs here. Without delivering
    // it by hand m_dlg would not yet be null, and the next Open() would meet the old window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(m_dlg.isNull());

    Open();
    EXPECT_EQ(m_dlg->geometry(), left);
}

TEST_F(ChatDlgTest, AKeptPlaceThatNoLongerFitsTheScreenIsPulledOntoIt)
{
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    // The first entry starts 5000 pixels past the right end of the usable screen, the second asks
    // for 50 by 50, and the third cannot be read as numbers. All three must still end in a window
    // lying wholly on the screen and no smaller than its minimum.
    const struct {
        const char* name;
        std::string stored;
    } cases[] = {
        {"far off to the right", std::to_string(room.right() + 5000) + " 20 700 520"},
        {"smaller than the window may be", "10 10 50 50"},
        {"not numbers", "a b c d"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The text is stored before Open(), since the kept place is applied while the window
        // opens.
        ASSERT_TRUE(SetTextParam(kOwnUid, "chat_window_place", c.stored.c_str()));
        Open();
        EXPECT_TRUE(room.contains(m_dlg->geometry())) << m_dlg->geometry().x();
        EXPECT_GE(m_dlg->width(), m_dlg->minimumWidth());
        EXPECT_GE(m_dlg->height(), m_dlg->minimumHeight());
        delete m_dlg.data();
    }
}

TEST_F(ChatDlgTest, DraggingTheSplitterMovesHeightFromTheInputToTheHistory)
{
    CChatDlg& dlg = Open();
    const QRect history = dlg.HistoryRect();
    const QRect input = dlg.InputRect();
    auto* splitter = dlg.findChild<CSplitterStatic*>();
    ASSERT_NE(splitter, nullptr);
    QTest::mousePress(splitter, Qt::LeftButton, {}, QPoint(10, 1));
    // The move is built by hand to carry the held left button. It goes from y = 1 to y = 31 in the
    // splitter's own coordinates, which makes the 30 pixels of the drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 31), splitter->mapToGlobal(QPointF(10, 31)), Qt::LeftButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(splitter, &move);
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(10, 31));

    // The drag goes 30 pixels down but the bar may move only 20 that way.
    EXPECT_EQ(dlg.HistoryRect().height(), history.height() + 20);
    // With its top 20 lower and its bottom unchanged, the input box loses exactly the height that
    // the history gains.
    EXPECT_EQ(dlg.InputRect().top(), input.top() + 20);
    EXPECT_EQ(dlg.InputRect().bottom(), input.bottom());
}

TEST_F(ChatDlgTest, ClosingTakesTheWindowOutOfTheListAndSaysSoToThePeer)
{
    Open();
    m_dlg->OnCommand(CChatDlg::IDC_CLOSE);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m_dlg.isNull());
    ASSERT_FALSE(m_host.removed.empty());
    EXPECT_EQ(m_host.removed.front(), kPeerUid);
    // The whole list is compared, so the closing word must be the one typing message sent, not
    // just one among others.
    EXPECT_EQ(m_transport.typing, std::vector<std::string>{"10002 close"});
}

TEST_F(ChatDlgTest, AddContactAsksOnceAndNeverForAContact)
{
    struct Case {
        const char* name;
        std::uint32_t contact;
        std::uint32_t black;
        std::vector<std::string> adds;
        bool warned;
    };
    // The second part of an expected request is 0 for a stranger and 1 for a blacklisted peer. In
    // the host's fields a zero means that nobody is in that list.
    const Case cases[] = {
        {"stranger", 0, 0, {"10002 0"}, false},
        {"blacklisted", 0, kPeerUid, {"10002 1"}, false},
        {"contact", kPeerUid, 0, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_host.contact = c.contact;
        m_host.black = c.black;
        m_transport.adds.clear();
        // The prompter keeps its questions from case to case, so each case counts from the number
        // it found.
        const std::size_t questions = m_prompter.Questions().size();
        CChatDlg& dlg = Open();
        dlg.OnCommand(CChatDlg::IDC_ADD_CONTACT);
        // The command is given twice on purpose. A stranger must yield one request and no
        // question, while a contact gets no request and a warning for each command, hence the 2
        // below.
        dlg.OnCommand(CChatDlg::IDC_ADD_CONTACT);
        EXPECT_EQ(m_transport.adds, c.adds);
        EXPECT_EQ(m_prompter.Questions().size(), questions + (c.warned ? 2 : 0));
        if (c.warned) {
            EXPECT_EQ(m_prompter.Questions().back().text, QStringLiteral("您已经添加了这个用户"));
        }
        delete m_dlg.data();
    }
}

TEST_F(ChatDlgTest, TheTitleIconFollowsThePeersPresenceAndAContactIsNotOfferedAsAFriend)
{
    m_host.contact = kPeerUid;
    CChatDlg& dlg = Open();
    // The expected icons come from the same lookup by keyword, so the checks that follow first
    // make sure the icons differ. If they were equal, a title icon that never changed would pass
    // too.
    const auto icon = [](const char* keyword) { return PresenceIconId(0, keyword, false); };
    ASSERT_NE(icon("online"), icon("offline"));
    ASSERT_NE(icon("online"), icon("busy"));
    EXPECT_EQ(dlg.TitleIcon(), icon("online"));
    for (const char* keyword : {"busy", "offline"}) {
        // The record is changed first and the window told afterwards, because the notification
        // carries no status of its own.
        SetRecordText(m_peer.status, keyword);
        dlg.OnPeerStatusChanged();
        EXPECT_EQ(dlg.TitleIcon(), icon(keyword)) << keyword;
    }
    for (auto* button : dlg.findChildren<QAbstractButton*>())
        EXPECT_FALSE(button->isVisible() && button->text() == QStringLiteral("加为好友"));

    delete m_dlg.data();
    m_host.contact = 0;
    // The opposite case also proves that the search by caption can find the button. Otherwise a
    // changed caption would let the check for a contact pass for the wrong reason.
    CChatDlg& stranger = Open();
    bool offered = false;
    for (auto* button : stranger.findChildren<QAbstractButton*>())
        offered = offered || (button->isVisible() && button->text() == QStringLiteral("加为好友"));
    EXPECT_TRUE(offered);
}

TEST_F(ChatDlgTest, TheNameLabelShowsTheCardOrTheDetailsAsTheSwitchesSay)
{
    struct Case {
        int firstSwitch;
        int shopLinkMode;
        bool card;
    };
    // Only a first switch of 0 together with mode 2 leads to the card. The other rows change one
    // of the two values and must open the details.
    for (const Case& c : {Case{0, 2, true}, Case{1, 2, false}, Case{0, 0, false}, Case{0, 1, false}}) {
        SCOPED_TRACE(testing::Message() << c.firstSwitch << " " << c.shopLinkMode);
        g_ClientSettings.bMenuOptionB = c.firstSwitch;
        g_ClientSettings.nShopLinkMode = c.shopLinkMode;
        m_host.opened.clear();
        m_host.cards.clear();
        CChatDlg& dlg = Open();
        QWidget* label = dlg.childAt(dlg.HeaderRect().center());
        ASSERT_NE(label, nullptr);
        QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
        // The second click separates the two ways: the details are opened once per click, the card
        // is asked for once in all.
        QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
        if (!c.card) {
            EXPECT_EQ(m_host.opened, (std::vector<UserRecord*>{&m_peer, &m_peer}));
            EXPECT_EQ(dlg.PeerCard(), nullptr);
        } else {
            // Made once, then shown again; minimising the window ends it.
            EXPECT_TRUE(m_host.opened.empty());
            EXPECT_EQ(m_host.cards, std::vector<UserRecord*>{&m_peer});
            QPointer<QWidget> card = dlg.PeerCard();
            ASSERT_NE(card, nullptr);
            EXPECT_TRUE(card->isVisible());
            EXPECT_EQ(card->pos(), QCursor::pos());
            dlg.showMinimized();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            // The card may be deleted or merely hidden. The QPointer turns null on deletion, so
            // isVisible() is not called on a dead widget.
            EXPECT_TRUE(card.isNull() || !card->isVisible());
        }
        delete m_dlg.data();
    }
}

TEST_F(ChatDlgTest, TheGroupPanelHearsOfThePeerWhenTheWindowOpens)
{
    Open();
    EXPECT_EQ(m_host.groupPanelUpdates, std::vector<UserRecord*>{&m_peer});
    delete m_dlg.data();
    m_host.groupPanelUpdates.clear();
    // A broadcast window is put together by hand, as Open() gives one with a peer. The host is set
    // before Create(), so an update sent during opening would be recorded and fail the test.
    auto* broadcast = new CChatDlg;
    broadcast->m_nAddr = 1;
    broadcast->m_nBroadcast = 1;
    broadcast->SetMainWnd(&m_host);
    broadcast->SetTransport(&m_transport);
    m_dlg = broadcast;
    ASSERT_TRUE(broadcast->Create());
    EXPECT_TRUE(m_host.groupPanelUpdates.empty());
}

TEST_F(ChatDlgTest, TheAdvertisementPageStandsInTheTopRightCornerAndLoadsOnce)
{
    EXPECT_EQ(Open().AdPage(), nullptr) << "none without an address";
    delete m_dlg.data();

    m_host.adAddress = "http://127.0.0.1:9/chatad";
    CChatDlg& dlg = Open();
    CAddChannel* page = dlg.AdPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    const QRect client = dlg.contentsRect();
    // Child geometry is counted from the window's corner, frame included. Shifting it by the
    // corner of the contents gives the distances inside the frame.
    const QRect place = page->geometry().translated(-client.topLeft());
    EXPECT_EQ(place.top(), 2);
    EXPECT_EQ(place.height(), 53);
    // QRect::right() names the last column inside the rectangle. In a client area 600 wide the
    // last column is 599, and the page must end at 594.
    EXPECT_EQ(place.right(), client.width() - 1 - 5);
    EXPECT_EQ(page->Url(), QStringLiteral("http://127.0.0.1:9/chatad"));
    EXPECT_FALSE(page->IsLoaded()) << "not before its timer";
    m_clock.Advance(CChatDlg::kAdPageDelay);
    EXPECT_TRUE(page->IsLoaded());
    // The peer's portrait stands left of the page.
    dlg.SetPeerPortrait(QString());
    // Even an empty string leaves a portrait widget, whose place can be compared with that of the
    // page.
    ASSERT_NE(dlg.PeerPortrait(), nullptr);
    EXPECT_LT(dlg.PeerPortrait()->geometry().right(), page->geometry().left());
}

TEST_F(ChatDlgTest, AskingAgainRaisesAMinimisedWindow)
{
    CChatDlg& dlg = Open();
    dlg.showMinimized();
    dlg.RestartShowTimer();
    m_clock.Advance(10);
    // This is the check that tells: Qt counts a minimised window as visible, so isVisible() alone
    // would also hold before the timer ran.
    EXPECT_FALSE(dlg.isMinimized());
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(ChatDlgTest, TheWindowPaintsItsPresenceIconAndTheStyledHistory)
{
    CChatDlg& dlg = Open();
    ChatTextNotice notice{};
    // The colour is written with red in its last two digits, so #0000ff has to come out as red on
    // the screen, not as blue.
    FillChatTextNotice(notice, "20240506070809", "<font size=\"360\" color=\"#0000ff\"><b>BIG RED</b></font>",
                       0);
    dlg.OnPeerText(notice);
    QCoreApplication::processEvents();
    const QImage shot = dlg.grab().toImage();

    const QRect header = dlg.HeaderRect();
    // The icon's corner lies 18 pixels left of the header and 4 below its top, and the sample is
    // taken 8 pixels further in. For a header at (40, 10) that is the point (30, 22).
    const QColor icon = shot.pixelColor(header.left() - 18 + 8, header.top() + 4 + 8);
    EXPECT_GT(icon.green(), 120) << "the online icon is green";
    EXPECT_LT(icon.red(), 100);

    int red = 0;
    const QRect history = dlg.HistoryRect();
    for (int y = history.top(); y < history.bottom(); ++y) {
        for (int x = history.left(); x < history.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Each matching pixel adds one. The limits are loose because smoothed letter edges
            // blend with the background and are not pure red.
            red += c.red() > 180 && c.green() < 90 && c.blue() < 90;
        }
    }
    EXPECT_GT(red, 50) << "the received text is drawn in its red";
}

TEST_F(ChatDlgTest, Screenshot)
{
    const QByteArray folder = qgetenv("VOR_SCREENSHOT_DIR");
    // Without the folder the test is skipped, not failed, so ordinary runs write no picture.
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    CopyProgramPictures(m_home, QStringLiteral("skins"));
    std::strcpy(g_Settings.szSignName, Gbk("甲方").c_str());
    ASSERT_TRUE(SaveFontSettings(Gbk("宋体").c_str(), 220, static_cast<long>(RGB(0x80, 0, 0x40)), 0, 0, 0));
    CChatDlg& dlg = Open();
    dlg.setWindowTitle(QStringLiteral("与 乙方 交谈中"));
    const std::pair<const char*, const char*> received[] = {
        {"20240506090102", "<font face=\"宋体\" size=\"200\" color=\"#0000c0\"><b>下午三点的样品到了吗？</b></font>"},
        {"20240506090230", "<font face=\"宋体\" size=\"260\" color=\"#008000\"><i>面料的颜色我很满意</i></font>"},
    };
    ChatTextNotice notice{};
    // The literals are UTF-8 and the notice takes GBK bytes, so each text is converted before it
    // is filled in.
    FillChatTextNotice(notice, received[0].first, Gbk(received[0].second).c_str(), 0);
    dlg.OnPeerText(notice);
    Type(QStringLiteral("到了，正在验货。"));
    dlg.OnSend();
    // The acknowledgement names the message by the peer's number and a running number, here the
    // first one sent to 10002.
    dlg.Outbox().OnAck("msg_00010002_00001");
    FillChatTextNotice(notice, received[1].first, Gbk(received[1].second).c_str(), 0);
    dlg.OnPeerText(notice);
    dlg.OnCommand(CChatDlg::ID_PHRASE_2);
    m_clock.Advance(CChatDlg::TIMER_PURGE_PERIOD);
    // This text is typed but not sent, so that the picture also shows a filled input box.
    Type(QStringLiteral("明天寄样衣过去"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(dlg.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/chat-window.png")));
}
