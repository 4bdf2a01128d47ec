/*
 * Runs the options sheet as a user does and checks where each change ends up. RunSheet opens the
 * sheet from the main window and hands it to a test's function, which sets fields and presses OK
 * or Cancel; once it has closed, the test reads the global settings and, through Stored, the
 * stored values. There are two stores: the signed-in user's, and store 0 for the automatic login,
 * server and proxy. Some boxes act at the click, so Cancel does not undo them.
 */
#include "AutoStart.h"
#include "BitmapRgnButton.h"
#include "MainWindowTestSupport.h"
#include "OptionsController.h"
#include "OptionsSheetTestSupport.h"
#include "PanelTestSupport.h"
#include "ServerFields.h"
#include "ServerParameters.h"
#include "SetSheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

using namespace shelltest;

namespace {

constexpr std::uint32_t kUid = 10001;

class OptionsSheetTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The menu button is as big as its pictures.
        ASSERT_TRUE(CopyProgramPictures(m_home.path()));
        MakeWindow();
        // The bottom buttons show once the user is signed in.
        dlg().ShowMainPanels(true);
        g_dwLoginUid = kUid;
        ASSERT_TRUE(InitUserStore(kUid));
        // Store 0 holds the values that belong to no user, such as the server and the proxy.
        ASSERT_TRUE(InitUserStore(0));
        // The server in use, as the program's start hands it to the protocol layer.
        g_Settings.nTcpPort = 6218;
        g_wSrvPort = 6218;
        g_wSrvUdpPort = 6238;
        g_dwSmsSerial = 100046;
        // Holds pointers to the globals, so a server change made through it shows up in g_wSrvPort
        // and the others.
        g_ProtocolServerFields = ProtocolServerFields{&g_wSrvPort, &g_wSrvUdpPort, &g_dwSmsSerial};
    }

    void TearDown() override
    {
        // Dropped before the base fixture ends, so that no later test finds these pointers set.
        g_ProtocolServerFields = {};
        MainWindowTest::TearDown();
    }

    // Gives a marker for a key that was not stored, which lets tests tell "never written" from an
    // empty value.
    static std::string Stored(std::uint32_t uid, const char* key)
    {
        char text[512];
        return GetTextParam(uid, key, text, sizeof text) ? std::string(text) : std::string("<missing>");
    }

    // Opens the sheet the way a user does (menu button, "系统参数"), lets act work on it while it runs
    // and returns once it has closed.
    void RunSheet(const std::function<void(CSetSheet&)>& act) { RunOptionsSheet(dlg(), act); }

    template <typename W>
    static W* Child(CSetSheet& sheet, const char* name)
    {
        W* widget = sheet.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    static void ClickOk(CSetSheet& sheet) { QTest::mouseClick(Child<QPushButton>(sheet, "sheetOk"), Qt::LeftButton); }
    static void ClickCancel(CSetSheet& sheet)
    {
        QTest::mouseClick(Child<QPushButton>(sheet, "sheetCancel"), Qt::LeftButton);
    }
    // Clicks only when the state differs, as a click on a box that is already right would turn it
    // over. A real click is used because setChecked() does not send the clicked signal. It lands
    // four pixels from the left, on the box itself.
    static void SetBox(CSetSheet& sheet, const char* name, bool on)
    {
        QCheckBox* box = Child<QCheckBox>(sheet, name);
        if (box->isChecked() != on)
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
        EXPECT_EQ(box->isChecked(), on) << name;
    }
    // The net page is the second tab.
    static void ShowNetPage(CSetSheet& sheet) { sheet.findChild<QTabWidget*>()->setCurrentIndex(1); }
};

TEST_F(OptionsSheetTest, EveryOptionBoxIsStoredAsTrueOrFalseAtOk)
{
    struct Case {
        const char* box;
        const char* key;
        std::uint32_t store;
    };
    // The automatic login is kept in store 0; the other options here belong to the user.
    const Case cases[] = {
        {"option1115", "auto_popup_user_message", kUid},
        {"option1118", "enable_hot_key", kUid},
        {"option1112", "enable_sound", kUid},
        {"option1405", "is_set_leave_idle", kUid},
        {"option1502", "is_show_qsearch", kUid},
        {"option1509", "is_save_msg", kUid},
        {"option1514", "online_card_tip", kUid},
        {"option1537", "auto_hide_window", kUid},
        {"option1481", "enable_auto_login", 0},
        {"optionWebAds", "enable_web_ad", kUid},
    };
    // On first and then off, so that each value is seen written by the sheet and not merely left
    // as it was.
    for (const bool on : {true, false}) {
        RunSheet([&](CSetSheet& sheet) {
            for (const Case& c : cases)
                SetBox(sheet, c.box, on);
            // Set apart from the table because it has no stored key; its effect is checked by the
            // autostart file below.
            SetBox(sheet, "option1045", on);
            ClickOk(sheet);
        });
        for (const Case& c : cases)
            EXPECT_EQ(Stored(c.store, c.key), on ? "true" : "false") << c.key;
        // The start with the session is the desktop's autostart entry, not a stored option.
        EXPECT_EQ(QFile::exists(QString::fromStdString(AutoStartEntryPath(g_ClientSettings.szRunValueName))), on);
    }
    // The last pass switched everything off, and the settings in memory have followed the stored
    // ones.
    EXPECT_EQ(g_ClientSettings.bAutoHideWindow, 0);
    EXPECT_EQ(g_Settings.bSoundOn, 0);
}

TEST_F(OptionsSheetTest, TheStartWithTheSystemBoxNamesTheSystemRight)
{
    RunSheet([&](CSetSheet& sheet) {
        EXPECT_EQ(Child<QCheckBox>(sheet, "option1045")->text(), QStringLiteral("随Windows启动自动运行"));
    });
}

TEST_F(OptionsSheetTest, OptionsWithoutABoxPassThroughAndAreStoredWhenChanged)
{
    // Ties a field of the page to its setting and its stored key. The sheet has no box for these
    // four, so the page is filled in by hand.
    struct Case {
        int COptionGeneralDlg::*field;
        int GlobalSettings::*setting;
        const char* key;
    };
    const Case cases[] = {
        {&COptionGeneralDlg::m_bAlwaysOnTop, &GlobalSettings::bAlwaysOnTop, "enable_always_top"},
        {&COptionGeneralDlg::m_bShowPicture, &GlobalSettings::bShowPicture, "enable_show_picture"},
        {&COptionGeneralDlg::m_bRefuseUnknown, &GlobalSettings::bRefuseUnknown, "enable_refuse_unknown_message"},
        {&COptionGeneralDlg::m_bHideLogin, &GlobalSettings::bHideLogin, "enable_hide_login"},
    };
    for (const Case& c : cases) {
        COptionGeneralDlg page;
        // Each round starts with a new page. Without this copy, the rounds after the first could
        // turn the topmost state off again, and the last check of the test needs it on.
        page.m_bAlwaysOnTop = g_Settings.bAlwaysOnTop;
        // Within the allowed range of 1 to 60.
        page.m_nIdleMinutes = 5;
        page.*c.field = 1;
        dlg().Options().ApplyGeneralOptions(page);
        EXPECT_EQ(g_Settings.*c.setting, 1) << c.key;
        EXPECT_EQ(Stored(kUid, c.key), "true") << c.key;
    }
    EXPECT_TRUE(dlg().IsTopMost());
}

TEST_F(OptionsSheetTest, IdleMinutesOutsideOneToSixtyKeepTheSheetOpen)
{
    RunSheet([&](CSetSheet& sheet) {
        QLineEdit* minutes = Child<QLineEdit>(sheet, "option1406");
        // Just below the range, just above it, and no number at all.
        for (const char* wrong : {"0", "61", ""}) {
            minutes->setText(QString::fromLatin1(wrong));
            ClickOk(sheet);
            EXPECT_TRUE(sheet.isVisible()) << wrong;
        }
        // The upper limit itself is allowed, and the sheet closes.
        minutes->setText(QStringLiteral("60"));
        ClickOk(sheet);
        EXPECT_FALSE(sheet.isVisible());
    });
    int refusals = 0;
    for (const auto& question : prompter.Questions())
        refusals += question.text.contains(QStringLiteral("1 和 60")) ? 1 : 0;
    // One message for each wrong value, and none for 60.
    EXPECT_EQ(refusals, 3);
    EXPECT_EQ(Stored(kUid, "tm_of_leave_idle"), "60");
    EXPECT_EQ(g_Settings.nIdleMinutes, 60);
}

TEST_F(OptionsSheetTest, ABadPortKeepsTheServerFieldsAndTakesEveryOtherChange)
{
    g_Settings.bSoundOn = 1;
    RunSheet([&](CSetSheet& sheet) {
        SetBox(sheet, "option1112", false);
        ShowNetPage(sheet);
        Child<QLineEdit>(sheet, "option1034")->setText(QStringLiteral("other.host"));
        // Above 65535, the largest port there is. This one field holds back all server fields, the
        // valid host name included.
        Child<QLineEdit>(sheet, "option1199")->setText(QStringLiteral("70000"));
        // Has to come before the typing: without a proxy the proxy fields are disabled, and a
        // disabled field takes no keys.
        Child<QComboBox>(sheet, "option1035")->setCurrentIndex(1);
        QTest::keyClicks(Child<QLineEdit>(sheet, "option1030"), QStringLiteral("proxy.lan"));
        ClickOk(sheet);
    });
    ASSERT_FALSE(prompter.Questions().empty());
    EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("    端口配置错误，请输入小于65535的整数。"));
    EXPECT_EQ(prompter.Questions().back().caption, QStringLiteral("错误"));
    // The server fields stay as they were.
    EXPECT_EQ(g_wSrvPort, 6218);
    EXPECT_EQ(g_Settings.nTcpPort, 6218);
    // Nothing was written to the store, and the address in use below is the old one too.
    EXPECT_EQ(Stored(0, "more_server_ip"), "<missing>");
    EXPECT_STREQ(g_strSrvIp, "127.0.0.1");
    // Everything else of the sheet is taken.
    EXPECT_EQ(Stored(kUid, "enable_sound"), "false");
    EXPECT_EQ(g_Settings.bSoundOn, 0);
    EXPECT_EQ(Stored(kUid, "is_set_leave_idle"), "true");
    EXPECT_EQ(Stored(0, "proxy_server_type"), "1");
    EXPECT_EQ(Stored(0, "proxy_server_ip"), "proxy.lan");
}

// The good case beside the bad port: the server in use, the settings and store 0 all take the new
// values.
TEST_F(OptionsSheetTest, ChangedServerFieldsAndProxyAreAppliedAndTheProxyPasswordIsProtected)
{
    RunSheet([&](CSetSheet& sheet) {
        ShowNetPage(sheet);
        Child<QLineEdit>(sheet, "option1034")->setText(QStringLiteral("other.host"));
        Child<QLineEdit>(sheet, "option1199")->setText(QStringLiteral("6300"));
        Child<QLineEdit>(sheet, "option1200")->setText(QStringLiteral("6301"));
        Child<QLineEdit>(sheet, "option1221")->setText(QStringLiteral("100099"));
        Child<QComboBox>(sheet, "option1035")->setCurrentIndex(1);
        QTest::keyClicks(Child<QLineEdit>(sheet, "option1030"), QStringLiteral("proxy.lan"));
        Child<QLineEdit>(sheet, "option1202")->setText(QStringLiteral("3128"));
        QTest::keyClicks(Child<QLineEdit>(sheet, "option1204"), QStringLiteral("secret"));
        ClickOk(sheet);
    });
    EXPECT_EQ(g_wSrvPort, 6300);
    EXPECT_EQ(g_wSrvUdpPort, 6301);
    // The next login starts again from the configured port.
    EXPECT_EQ(g_Settings.nTcpPort, 6218);
    // Unlike the port, the serial is changed in the settings as well.
    EXPECT_EQ(g_Settings.dwSmsSerial, 100099u);
    EXPECT_STREQ(g_strSrvIp, "other.host");
    EXPECT_EQ(Stored(0, "more_server_ip"), "other.host");
    EXPECT_EQ(Stored(0, "my_udp_port"), "6301");
    EXPECT_EQ(Stored(0, "sms_srv_sn"), "100099");
    EXPECT_EQ(Stored(0, "proxy_server_type"), "1");
    EXPECT_EQ(Stored(0, "proxy_server_ip"), "proxy.lan");
    EXPECT_EQ(Stored(0, "proxy_server_port"), "3128");
    // What is stored is not the typed word: in this test it is "secret" turned round behind a
    // prefix.
    EXPECT_EQ(Stored(0, "proxy_password"), "sealed:terces");
}

// OK on an unchanged sheet still writes the general options, but the net page writes only after a
// change.
TEST_F(OptionsSheetTest, AnUntouchedNetPageStoresNoServerOrProxySettings)
{
    RunSheet([&](CSetSheet& sheet) { ClickOk(sheet); });
    EXPECT_EQ(Stored(0, "more_server_ip"), "<missing>");
    EXPECT_EQ(Stored(0, "proxy_server_type"), "<missing>");
    EXPECT_EQ(Stored(kUid, "is_set_leave_idle"), "true");
}

TEST_F(OptionsSheetTest, NoProxyDisablesTheProxyFieldsButKeepsTheirTexts)
{
    // Set before the sheet opens, because the page takes its first state from the settings.
    g_Settings.nProxyType = 1;
    std::snprintf(g_Settings.szProxyHost, sizeof g_Settings.szProxyHost, "proxy.lan");
    RunSheet([&](CSetSheet& sheet) {
        ShowNetPage(sheet);
        QLineEdit* host = Child<QLineEdit>(sheet, "option1030");
        EXPECT_TRUE(host->isEnabled());
        Child<QComboBox>(sheet, "option1035")->setCurrentIndex(0);
        for (const char* name : {"option1030", "option1202", "option1203", "option1204"})
            EXPECT_FALSE(Child<QLineEdit>(sheet, name)->isEnabled()) << name;
        // The text stays in the disabled field, so a user who picks the proxy again need not type
        // it anew.
        EXPECT_EQ(host->text(), QStringLiteral("proxy.lan"));
        // Choosing another entry marks the page as changed, yet Cancel leaves the proxy type at 1.
        EXPECT_EQ(sheet.NetPage().m_bChanged, 1);
        ClickCancel(sheet);
    });
    EXPECT_EQ(g_Settings.nProxyType, 1);
}

// Three boxes act at the click, each in its own way. Hot keys are registered at once, but neither
// stored nor kept in the settings; saving messages is stored and set at once; the quick search
// setting changes at once. Cancel takes none of this back.
TEST_F(OptionsSheetTest, ClickTimeOptionsKeepTheirEffectAfterCancel)
{
    g_Settings.bSaveMessages = 1;
    RunSheet([&](CSetSheet& sheet) {
        SetBox(sheet, "option1118", true);
        SetBox(sheet, "option1509", false);
        SetBox(sheet, "option1502", false);
        ClickCancel(sheet);
    });
    EXPECT_TRUE(Contains(log, "hot keys register"));
    EXPECT_EQ(Stored(kUid, "enable_hot_key"), "<missing>");
    EXPECT_EQ(g_Settings.bHotKey, 0);
    EXPECT_EQ(Stored(kUid, "is_save_msg"), "false");
    EXPECT_EQ(g_Settings.bSaveMessages, 0);
    EXPECT_EQ(g_Settings.bShowQuickSearch, 0);

    // A user whose hot keys are on turns them off: they go at once, even though the sheet is cancelled.
    g_Settings.bHotKey = 1;
    RunSheet([&](CSetSheet& sheet) {
        SetBox(sheet, "option1118", false);
        ClickCancel(sheet);
    });
    EXPECT_TRUE(Contains(log, "hot keys unregister"));
}

// Writes the sheet's picture for the documentation when asked to (VOR_SCREENSHOT_DIR).
TEST_F(OptionsSheetTest, Screenshot)
{
    const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    // The sheet can only be grabbed while it runs; Cancel then ends the run.
    RunSheet([&](CSetSheet& sheet) {
        EXPECT_TRUE(sheet.grab().save(folder + "/options.png"));
        ClickCancel(sheet);
    });
}

} // namespace
