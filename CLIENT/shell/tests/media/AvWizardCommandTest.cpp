#include "AvWizardCommand.h"
#include "MainWindowTestSupport.h"
#include "VoravconfBinding.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

using namespace shelltest;

namespace {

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

} // namespace
