// The quick-reply window as a chat window's quick phrase menu opens it, and the audio mode window whose
// choice the main window stores and hands to the media hub.

#include "AudioModeDlg.h"
#include "AudioModePage.h"
#include "ChatDlg.h"
#include "ContactListController.h"
#include "ChatWindowController.h"
#include "MainWindowTestSupport.h"
#include "QuickReplyDlg.h"
#include "UserSettings.h"

#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace shelltest;

namespace {

constexpr std::uint32_t kUid = 10001;

// Each test starts with a main window and an opened store for kUid. The audio tests read the
// stored choice back from that store.
class RepliesAndAudioModeTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        MakeWindow();
        g_dwLoginUid = kUid;
        ASSERT_TRUE(InitUserStore(kUid));
    }
    void TearDown() override
    {
        // The quick-reply window goes before the main window is torn down. If none is open the
        // pointer is null and delete does nothing.
        delete dlg().Chats().QuickReplies();
        MainWindowTest::TearDown();
        g_dwLoginUid = 0;
    }

    // Runs the audio mode window from the main window and answers it with act from its own event loop.
    void RunAudioMode(const std::function<void(CAudioModeDlg&)>& act)
    {
        // OpenAudioSettings does not return while the modal window is open, so a timer inside that
        // window's event loop has to answer it. The flag keeps later ticks from running act a
        // second time.
        bool seen = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<CAudioModeDlg*>(QApplication::activeModalWidget());
            if (!dialog || seen)
                return;
            seen = true;
            // act must close the window, or the call below would not return.
            act(*dialog);
        });
        poll.start();
        dlg().Chats().OpenAudioSettings(&dlg());
        EXPECT_TRUE(seen);
    }

    static std::string StoredMode()
    {
        char text[16] = {};
        return GetTextParam(kUid, "audio_set_AEC", text, sizeof text) ? text : "<none>";
    }
};

} // namespace

TEST_F(RepliesAndAudioModeTest, TheQuickPhraseMenuOpensTheOneQuickReplyWindow)
{
    UserRecord* peer = dlg().ContactLists().FindOrAddStranger(10002);
    CChatDlg* chat = dlg().OpenChatWindow(peer, nullptr);
    ASSERT_NE(chat, nullptr);
    // Two rounds, so the second request meets a window that is already open.
    for (int i = 0; i < 2; ++i) {
        const std::unique_ptr<QMenu> menu = chat->BuildQuickPhraseMenu();
        QAction* settings = menu->actions().last();
        ASSERT_EQ(settings->text(), QStringLiteral("快速回复设置..."));
        // Passes on the command number kept in the menu entry, as choosing the entry would,
        // without showing a menu that waits for input.
        chat->OnCommand(settings->data().toInt());
    }
    auto* window = qobject_cast<CQuickReplyDlg*>(dlg().Chats().QuickReplies());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(QApplication::topLevelWidgets().count(window), 1);
    QTest::mouseClick(window->CloseButton(), Qt::LeftButton);
    // The closed window is destroyed by deferred deletion, which is forced here before the pointer
    // is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dlg().Chats().QuickReplies(), nullptr) << "the main window forgets the closed window";
}

TEST_F(RepliesAndAudioModeTest, TheChosenAudioModeIsStoredAndSwitchesEchoCancellation)
{
    // Echo cancellation off shows as earphones. Choosing speakers turns it on and stores "true".
    g_ClientSettings.bEchoCancel = 0;
    RunAudioMode([](CAudioModeDlg& dialog) {
        EXPECT_TRUE(dialog.Page()->EarphonesButton()->isChecked());
        dialog.Page()->SpeakersButton()->click();
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(g_ClientSettings.bEchoCancel, 1);
    EXPECT_EQ(StoredMode(), "true");
    EXPECT_TRUE(Contains(log, "peers echo on"));

    // Empties the log so that the last check sees only what the cancelled run wrote.
    log.clear();
    RunAudioMode([](CAudioModeDlg& dialog) {
        dialog.Page()->EarphonesButton()->click();
        QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
    });
    EXPECT_EQ(g_ClientSettings.bEchoCancel, 1) << "Cancel changes nothing";
    EXPECT_EQ(StoredMode(), "true");
    EXPECT_FALSE(Contains(log, "peers echo off"));
}
