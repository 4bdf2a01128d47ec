#include "AvWizardCommand.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "VoravconfBinding.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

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

TEST(AvWizardCommand, RunsTheLibrarysWizardOverTheMainWindowOnceAtATime)
{
    vortest::TempHome home;
    SetAvWizardLibraryPath(std::string(VOR_BIN_DIR) + "/libVoravconf.so");
    CScriptedPrompter prompter;
    QWidget mainWindow;
    mainWindow.show();
    EXPECT_EQ(OpenAvWizard(nullptr), 0);

    QWidget* seen = nullptr;
    QWidget* seenParent = nullptr;
    int second = -1;
    QTimer::singleShot(0, &mainWindow, [&] {
        seen = ShownWizard();
        seenParent = seen ? seen->parentWidget() : nullptr;
        second = OpenAvWizard(&mainWindow);
        if (seen)
            PressCancel(seen);
    });
    EXPECT_EQ(OpenAvWizard(&mainWindow), 1);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seenParent, &mainWindow);
    EXPECT_EQ(second, 0);
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].text, QString::fromUtf8("您正在进行音视频调节，无法同时进行另外一个音视频调节。"));
    EXPECT_EQ(prompter.Questions()[0].caption, QString::fromUtf8("提示"));
    EXPECT_EQ(ShownWizard(), nullptr);
}

} // namespace
