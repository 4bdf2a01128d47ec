/*
 * Opens the settings sheet on a record owned by the fixture, works its pages with simulated clicks
 * and keys, and then checks the record and the notices that reached a recording host. The two are
 * separate: a check box writes to the record at once, while the host hears of changes through
 * Apply or OK. Typed text is checked in the record after one of those buttons. Tests that set
 * starting values in the record do so before opening the sheet, since the pages are filled from
 * it.
 */
#include "FriendAuthPage.h"
#include "GeneralSettingsPage.h"
#include "HotKeyEdit.h"
#include "HotKeyPage.h"
#include "ParaCheckBox.h"
#include "ParaListBox.h"
#include "ParaState.h"
#include "PersonalInfoPage.h"
#include "PersonalSettingsRecord.h"
#include "PersonalSettingsSheet.h"
#include "PersonalTestSupport.h"
#include "ProxySettingsPage.h"
#include "TypedText.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cstring>

using namespace paratest;

namespace {

class PersonalSettingsSheetTest : public ParaTest {
protected:
    void SetUp() override
    {
        ParaTest::SetUp();
        record.uid = kUid;
        std::strcpy(record.userName, "ann");
        std::strcpy(record.nickname, "Ann");
    }
    // Opens the sheet through the library's exported call and then fetches the window it made. An
    // index from 0 to 4 picks the first page, in the order of the page list.
    CPersonalSettingsSheet& Open(int firstPage = 0)
    {
        para::ShowPersonalSettings(&record, 0, firstPage, host.hwnd());
        EXPECT_NE(OpenSettingsSheet(), nullptr);
        return *OpenSettingsSheet();
    }
    // Clicks near the top left corner, because a check box or radio button reacts on its mark and
    // text, and the centre of a wide one may lie beyond them.
    static void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, 4)); }
    // Counts the notices of every kind, since the host adds one entry to kinds for each.
    std::size_t Notices() const { return host.kinds.size(); }

    // The sheet writes into this record and reports to this host, so both must outlive it. The
    // base TearDown closes the windows while these members still exist.
    PersonalSettingsRecord record;
    RecordingHost host;
};

TEST_F(PersonalSettingsSheetTest, OpensOnTheAskedPageWithApplyOff)
{
    CPersonalSettingsSheet& sheet = Open(4);
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("个人设置"));
    ASSERT_EQ(sheet.PageList()->count(), 5);
    const QStringList names = {"个人资料", "身份验证", "常规设置", "热键设置", "网络设置"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(GbkToQString(sheet.PageList()->ItemText(i)), names[i]);
    EXPECT_EQ(sheet.PageList()->currentRow(), 4);
    EXPECT_TRUE(sheet.ProxyPage()->isVisible());
    EXPECT_FALSE(sheet.PersonalInfoPage()->isVisible());
    EXPECT_FALSE(sheet.ApplyButton()->isEnabled()) << "filling the pages is no change";
    EXPECT_EQ(sheet.ProxyPage()->geometry(), QRect(130, 5, sheet.width() - 133, 382));

    // An item view takes mouse input on its viewport, so the click goes there, at the middle of
    // the third row.
    QTest::mouseClick(sheet.PageList()->viewport(), Qt::LeftButton, {},
                      sheet.PageList()->visualItemRect(sheet.PageList()->item(2)).center());
    EXPECT_TRUE(sheet.GeneralPage()->isVisible());
    EXPECT_FALSE(sheet.ProxyPage()->isVisible());
}

TEST_F(PersonalSettingsSheetTest, ACheckBoxChangesTheRecordAtOnceButCloseTellsTheHostNothing)
{
    CPersonalSettingsSheet& sheet = Open(2);
    Click(sheet.GeneralPage()->Box(QStringLiteral("声音提示")));
    EXPECT_EQ(record.soundTips, 1u);
    EXPECT_TRUE(sheet.ApplyButton()->isEnabled());
    Click(sheet.CloseButton());
    EXPECT_EQ(OpenSettingsSheet(), nullptr);
    // Closing does not roll back: the click already changed the record, and the change stays
    // although no notice was sent.
    EXPECT_EQ(record.soundTips, 1u);
    EXPECT_EQ(Notices(), 0u);
}

TEST_F(PersonalSettingsSheetTest, ApplyTellsTheHostOnceAndOkCollectsEveryPage)
{
    CPersonalSettingsSheet& sheet = Open(0);
    // The typed letters land after the existing "Ann", which gives "Annie".
    QTest::keyClicks(sheet.PersonalInfoPage()->NicknameEdit(), QStringLiteral("ie"));
    Click(sheet.ApplyButton());
    EXPECT_STREQ(record.nickname, "Annie");
    ASSERT_EQ(Notices(), 1u);
    EXPECT_EQ(host.kinds[0], PARA_NOTIFY_SETTINGS);
    EXPECT_EQ(host.values[0], 0);
    EXPECT_FALSE(sheet.ApplyButton()->isEnabled());
    // Apply switched itself off after the first click, so this click does nothing and the count
    // stays at 1.
    Click(sheet.ApplyButton());
    EXPECT_EQ(Notices(), 1u) << "nothing changed since";

    sheet.PageList()->setCurrentRow(1);
    Click(sheet.FriendAuthPage()->Choice(2));
    Click(sheet.OkButton());
    EXPECT_EQ(record.friendAuth, 2u);
    EXPECT_EQ(Notices(), 2u);
    EXPECT_EQ(OpenSettingsSheet(), nullptr);
}

TEST_F(PersonalSettingsSheetTest, IdleMinutesAreEditableOnlyWithTheAwaySwitch)
{
    record.idleMinutes = 5;
    CPersonalSettingsSheet& sheet = Open(2);
    QLineEdit* minutes = sheet.GeneralPage()->MinutesEdit();
    EXPECT_EQ(minutes->text(), QStringLiteral("5"));
    EXPECT_TRUE(minutes->isReadOnly());
    // Turning the switch on unlocks the edit at once, without Apply.
    Click(sheet.GeneralPage()->Box(QStringLiteral("自动转换状态")));
    EXPECT_FALSE(minutes->isReadOnly());
    minutes->selectAll();
    // The edit holds two digits, so the third key is dropped and "123" becomes 12.
    QTest::keyClicks(minutes, QStringLiteral("123"));
    EXPECT_EQ(minutes->text(), QStringLiteral("12"));
    Click(sheet.OkButton());
    EXPECT_EQ(record.idleMinutes, 12u);
    EXPECT_EQ(record.awayWhenIdle, 1u);
    EXPECT_FALSE(sheet.GeneralPage()->Box(QStringLiteral("登录时弹出迷你首页"))->isVisible());
}

TEST_F(PersonalSettingsSheetTest, ProxyEditsTakeTextOnlyWithAProxyChosen)
{
    CPersonalSettingsSheet& sheet = Open(4);
    CProxySettingsPage& page = *sheet.ProxyPage();
    EXPECT_EQ(page.KindList()->currentText(), QStringLiteral("不使用代理服务器"));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(page.Edit(i)->isReadOnly()) << i;
    // Typing into a read-only edit must leave it empty. The same text goes in below once a proxy
    // kind is chosen.
    vortest::TypeText(page.Edit(0), QStringLiteral("proxy.example"));
    EXPECT_TRUE(page.Edit(0)->text().isEmpty());

    page.KindList()->setCurrentIndex(1);
    // QComboBox emits activated when the user picks an entry but not for setCurrentIndex, so the
    // test sends it by hand to make the page react.
    Q_EMIT page.KindList()->activated(1);
    EXPECT_FALSE(page.Edit(0)->isReadOnly());
    vortest::TypeText(page.Edit(0), QStringLiteral("proxy.example"));
    page.Edit(1)->selectAll();
    // The port edit drops the letter, which leaves 8080. Selecting everything first makes the
    // typed digits replace the old content.
    QTest::keyClicks(page.Edit(1), QStringLiteral("80a80"));
    QTest::keyClicks(page.Edit(3), QStringLiteral("pw"));
    EXPECT_EQ(page.Edit(3)->echoMode(), QLineEdit::Password);
    Click(sheet.OkButton());
    EXPECT_EQ(record.proxyKind, 1u);
    EXPECT_STREQ(record.proxyHost, "proxy.example");
    EXPECT_EQ(record.proxyPort, 8080u);
    EXPECT_STREQ(record.proxyPassword, "pw");
    EXPECT_EQ(Notices(), 1u);
}

TEST_F(PersonalSettingsSheetTest, RetypingTheSameHotKeyIsNoChange)
{
    record.messageHotKeyOn = 1;
    record.messageHotKeyKind = 2;
    record.messageHotKeyVirtualKey = 'Z';
    record.messageHotKeyModifiers = CHotKeyEdit::kControl | CHotKeyEdit::kAlt;
    CPersonalSettingsSheet& sheet = Open(3);
    const CHotKeyPage::Group& message = sheet.HotKeyPage()->MessageGroup();
    EXPECT_TRUE(message.ownKey->isChecked());
    EXPECT_TRUE(message.key->isEnabled());
    EXPECT_FALSE(sheet.HotKeyPage()->ScreenshotGroup().key->isEnabled()) << "its switch is off";
    // Control, Alt and Z is the combination already in the record, so Apply stays off and the
    // click after it sends no notice. Shift with F5 below differs and counts as a change.
    QTest::keyClick(message.key, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
    Click(sheet.ApplyButton());
    EXPECT_EQ(Notices(), 0u);

    QTest::keyClick(message.key, Qt::Key_F5, Qt::ShiftModifier);
    Click(sheet.OkButton());
    EXPECT_EQ(Notices(), 1u);
    EXPECT_EQ(record.messageHotKeyVirtualKey, 0x74);
    EXPECT_EQ(record.messageHotKeyModifiers, CHotKeyEdit::kShift);
}

TEST_F(PersonalSettingsSheetTest, AHotKeySwitchChangesTheRecordAndItsGroup)
{
    CPersonalSettingsSheet& sheet = Open(3);
    const CHotKeyPage::Group& shot = sheet.HotKeyPage()->ScreenshotGroup();
    EXPECT_TRUE(shot.defaultKey->isChecked());
    Click(shot.on);
    EXPECT_EQ(record.screenshotHotKeyOn, 1u);
    EXPECT_TRUE(shot.ownKey->isEnabled());
    // Choosing an own key sets the kind to 2 for this group. The message group must keep its
    // default choice, so the radio buttons of the two groups must not exclude each other.
    Click(shot.ownKey);
    EXPECT_EQ(record.screenshotHotKeyKind, 2u);
    EXPECT_TRUE(sheet.HotKeyPage()->MessageGroup().defaultKey->isChecked()) << "the groups choose apart";
}

TEST_F(PersonalSettingsSheetTest, NoRecordOpensNothing)
{
    vortest::LogCapture log;
    // A null record is refused with one log line and no window, so a caller has to supply a record
    // to get a sheet.
    para::ShowPersonalSettings(nullptr, 0, 0, host.hwnd());
    EXPECT_EQ(OpenSettingsSheet(), nullptr);
    EXPECT_EQ(log.lines(QStringLiteral("without a settings record")).size(), 1);
}

} // namespace

namespace {

TEST_F(PersonalSettingsSheetTest, Screenshot)
{
    const QByteArray folder = qgetenv("VOR_SCREENSHOT_DIR");
    // Skipped unless a target folder is given in the environment. With one, the general page is
    // saved there as a picture, filled with the values set below.
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    record.soundTips = 1;
    record.popUpMessages = 1;
    record.idleMinutes = 10;
    CPersonalSettingsSheet& sheet = Open(2);
    EXPECT_TRUE(sheet.grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/personal-settings.png")));
}

} // namespace
