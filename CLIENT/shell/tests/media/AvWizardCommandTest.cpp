/*
 * Opens the audio and video wizard through the main window's command and through OpenAvWizard, and
 * checks when it runs, when it is refused and when the user is asked first. The call does not
 * return while the wizard is open, so a test that expects it first posts a zero timer; the
 * callback runs inside the wizard's own loop, finds it among the top-level windows and cancels it.
 */
#include "AvWizardCommand.h"
#include "HubFakes.h"
#include "MainWindowTestSupport.h"
#include "TestVoiceDevices.h"
#include "VoiceKit.h"
#include "VoravconfBinding.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

using namespace shelltest;

namespace {

// Knows the wizard by its title and visibility alone. Null means none is on screen, which the
// tests also use to check that it has closed.
QWidget* ShownWizard()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowTitle() == QString::fromUtf8("音视频调节向导对话框"))
            return window;
    }
    return nullptr;
}

void PressCancel(QWidget* wizard)
{
    for (QPushButton* button : wizard->findChildren<QPushButton*>()) {
        if (button->text() == QString::fromUtf8("取消"))
            button->click();
    }
}

class AvWizardCommandTest : public MainWindowTest {};

TEST_F(AvWizardCommandTest, TheMainWindowsCommandRunsTheWizardOverItOnceAtATime)
{
    SetAvWizardLibraryPath(std::string(VOR_BIN_DIR) + "/libVoravconf.so");
    CMainDlg& main = MakeWindow();
    main.show();
    // No timer is posted to cancel a wizard here, so this call has to return by itself: without a
    // parent window the result is 0.
    EXPECT_EQ(OpenAvWizard(nullptr), 0);

    QWidget* seen = nullptr;
    QWidget* seenParent = nullptr;
    QTimer::singleShot(0, &main, [&] {
        seen = ShownWizard();
        seenParent = seen ? seen->parentWidget() : nullptr;
        // The same command again, from the tray say, while the wizard runs.
        main.OnCommand(40014);
        if (seen)
            PressCancel(seen);
    });
    main.OnCommand(40014);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seenParent, &main);
    // One question for two commands: the nested one was refused with a message while the first
    // wizard stayed open.
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].text, QString::fromUtf8("您正在进行音视频调节，无法同时进行另外一个音视频调节。"));
    EXPECT_EQ(prompter.Questions()[0].caption, QString::fromUtf8("提示"));
    EXPECT_EQ(ShownWizard(), nullptr);

    // Closed, it runs again.
    QTimer::singleShot(0, &main, [&] {
        if (QWidget* wizard = ShownWizard())
            PressCancel(wizard);
    });
    EXPECT_EQ(OpenAvWizard(&main), 1);
    EXPECT_EQ(prompter.Questions().size(), 1u);
}

// The local camera runs for a sending stream: the hub is busy.
struct BusyHub {
    // The hub is handed pointers to the owner, the engine and the kit. It is declared after them,
    // so it is destroyed first, while they still exist.
    BusyHub() : owner(10001), hub([](int) {})
    {
        hub.Init(&owner, &engine, &kit);
        auto entry = std::make_unique<AvVideoEntry>();
        entry->peerUid = 10002;
        entry->local = 1;
        entry->send = 1;
        hub.AddVideoReceiver(std::move(entry));
    }
    std::shared_ptr<CTestVoiceDevices> devices = std::make_shared<CTestVoiceDevices>(440.0, 8000);
    CVoiceKit kit{devices, CVoiceKit::Clock::Stepped};
    FakeVideoEngine engine;
    FakeHubOwner owner;
    CAvRelay hub;
};

TEST_F(AvWizardCommandTest, WhileMediaRunTheUserDecidesWhetherTheDevicesCloseForTheWizard)
{
    SetAvWizardLibraryPath(std::string(VOR_BIN_DIR) + "/libVoravconf.so");
    CMainDlg& main = MakeWindow();
    main.show();
    BusyHub busy;
    ASSERT_TRUE(busy.hub.IsBusy());
    ASSERT_EQ(busy.engine.starts, 1);

    prompter.AnswerMessageBox(IDNO);
    // The answer No also returns 1, so the result does not tell whether the wizard ran. The
    // untouched stop count does.
    EXPECT_EQ(OpenAvWizard(&main, &busy.hub), 1);
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].text,
              QString::fromUtf8("您正在进行视音频交互或者本地视音频设备已经被打开，    \r\n\r\n是否关闭已经打开的视音频，进行音视频调节？"));
    EXPECT_EQ(prompter.Questions()[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(busy.engine.stops, 0) << "the devices stay as they were";

    // Starts at -1 so that a callback that never ran cannot pass for a count of 0.
    int stopsWhileShown = -1;
    QTimer::singleShot(0, &main, [&] {
        stopsWhileShown = busy.engine.stops;
        if (QWidget* wizard = ShownWizard())
            PressCancel(wizard);
    });
    prompter.AnswerMessageBox(IDYES);
    EXPECT_EQ(OpenAvWizard(&main, &busy.hub), 1);
    EXPECT_EQ(stopsWhileShown, 1) << "the camera is closed while the wizard runs";
    EXPECT_EQ(busy.engine.starts, 2) << "and opened again after it";
    busy.hub.RemoveVideoReceiver(0, 10002, 1);
}

} // namespace
