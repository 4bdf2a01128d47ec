/*
 * Drives a main window through screen captures and checks where the picture ends up. The tests
 * that capture sign in first, because the capture object exists only after login, then put a plain
 * coloured screen in place of the real one so that sizes and pixels are known. Mouse events sent
 * straight to the capture window draw the rectangle, and deferred deletions are flushed by hand
 * because the tests run no event loop of their own.
 */
#include "ChatDlg.h"
#include "ChatRichEd.h"
#include "GbkText.h"
#include "GlobalHotKeys.h"
#include "MainTrayIcon.h"
#include "MainWindowTestSupport.h"
#include "MediaController.h"
#include "PictureControlClass.h"
#include "ScreenCaptureCtrl.h"
#include "ScreenCaptureDlg.h"
#include "ScreenSource.h"

#include <QDir>
#include <QMouseEvent>
#include <QPointer>

using namespace shelltest;

namespace {

class PlainScreen : public IScreenSource {
public:
    QImage GrabScreen() override
    {
        QImage screen(800, 600, QImage::Format_RGB32);
        screen.fill(qRgb(30, 90, 150));
        return screen;
    }
};

// Delivery is synchronous, so the event can live on the stack. The button argument is the one that
// changed and held is what stays down: a move passes NoButton with the left held, a release passes
// the left with nothing held.
void SendMouse(QWidget* w, QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

class MainDlgScreenCaptureTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        for (std::uint32_t i = 0; i < 2; ++i) {
            m_peers[i].uid = 20001 + i;
            SetRecordText(m_peers[i].nick, Utf8ToGbk("乙").c_str());
            SetRecordText(m_peers[i].status, "online");
        }
    }

    void TearDown() override
    {
        // A QPointer turns null once its window is gone, so a chat window that was already
        // destroyed is not deleted twice.
        for (auto& chat : m_chats)
            delete chat.data();
        MainWindowTest::TearDown();
    }

    CMainDlg& SignedIn()
    {
        CMainDlg& main = MakeWindow();
        // Set before OnLoginSuccess, since the capture folder made at login carries this uid.
        g_dwLoginUid = 10001;
        main.OnLoginSuccess();
        return main;
    }

    CChatDlg* Chat(CMainDlg& main, int index)
    {
        CChatDlg* chat = main.OpenChatWindow(&m_peers[index], nullptr);
        m_chats.emplace_back(chat);
        return chat;
    }

    // The hot key's way in: the capture comes back to the main window.
    void CaptureRectangle(CMainDlg& main)
    {
        SendMessage(main.GetSafeHwnd(), WM_HOTKEY, HOTKEY_CAPTURE_FIRST, 0);
        CScreenCaptureDlg* window = main.Media().ScreenCapture()->CaptureWindow();
        // A failed ASSERT leaves only this helper; the calling test still goes on to its own
        // checks.
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(main.Media().ScreenCapture()->TargetWindow(), main.GetSafeHwnd());
        SendMouse(window, QEvent::MouseButtonPress, QPoint(20, 20), Qt::LeftButton, Qt::LeftButton);
        // The drag runs 36 pixels across and 26 down, and the picture is expected to measure 40 by
        // 30, so moving these points means changing that size too.
        SendMouse(window, QEvent::MouseMove, QPoint(56, 46), Qt::NoButton, Qt::LeftButton);
        SendMouse(window, QEvent::MouseButtonRelease, QPoint(56, 46), Qt::LeftButton, Qt::NoButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    PictureControlClass m_pictureClass;
    PlainScreen m_screen;
    UserRecord m_peers[2];
    std::vector<QPointer<CChatDlg>> m_chats;
};

} // namespace

TEST_F(MainDlgScreenCaptureTest, TheOwnerIsMadeAtLoginWithTheUsersCacheFolder)
{
    CMainDlg& main = MakeWindow();
    EXPECT_EQ(main.Media().ScreenCapture(), nullptr);
    // There is no capture object yet, so this call has to come back without one.
    main.Media().StartScreenCapture();
    g_dwLoginUid = 10001;
    main.OnLoginSuccess();
    ASSERT_NE(main.Media().ScreenCapture(), nullptr);
    EXPECT_TRUE(
        GbkToQString(main.Media().ScreenCapture()->PictureFolder()).endsWith(QStringLiteral("Users/10001/ScrCache/")));
}

TEST_F(MainDlgScreenCaptureTest, AHotKeyCaptureGoesToTheFirstChatWindowThatIsNotMinimised)
{
    CMainDlg& main = SignedIn();
    main.Media().ScreenCapture()->SetScreenSource(&m_screen);
    CChatDlg* first = Chat(main, 0);
    CChatDlg* second = Chat(main, 1);
    ASSERT_TRUE(first && second);
    first->showMinimized();

    CaptureRectangle(main);
    EXPECT_EQ(first->InputEdit()->CountPictures(), 0);
    ASSERT_EQ(second->InputEdit()->CountPictures(), 1);
    int index = -1;
    int position = -1;
    const ChatPictureRecord* record = second->InputEdit()->FindFirstPicture(&index, &position);
    ASSERT_NE(record, nullptr);
    // Reading the recorded path also proves that the file was written: a missing one would load as
    // a null image of size 0 by 0.
    const QImage picture(GbkToQString(record->path));
    EXPECT_EQ(picture.size(), QSize(40, 30));
    EXPECT_EQ(picture.pixel(5, 5), qRgb(30, 90, 150));
}

TEST_F(MainDlgScreenCaptureTest, WithoutAChatWindowTheCaptureIsOnlyKept)
{
    CMainDlg& main = SignedIn();
    main.Media().ScreenCapture()->SetScreenSource(&m_screen);
    CaptureRectangle(main);
    EXPECT_EQ(QDir(GbkToQString(main.Media().ScreenCapture()->PictureFolder())).entryList(QDir::Files).size(), 1);
}

TEST_F(MainDlgScreenCaptureTest, AnOpenCaptureWindowGoesWithTheMainWindow)
{
    CMainDlg& main = SignedIn();
    main.Media().ScreenCapture()->SetScreenSource(&m_screen);
    main.Media().StartScreenCapture();
    QPointer<CScreenCaptureDlg> window = main.Media().ScreenCapture()->CaptureWindow();
    ASSERT_FALSE(window.isNull());
    // From here on only the QPointer is consulted, as it clears itself when the capture window is
    // deleted.
    m_dlg.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
}
