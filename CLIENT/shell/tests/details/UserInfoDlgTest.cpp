// The user detail window on its own: what the pages show of a record, what the editor checks and sends,
// and that an edit waits for the server's answer.

#include "Detail1Dlg.h"
#include "Detail2Dlg.h"
#include "Detail3Dlg.h"
#include "Detail4Dlg.h"
#include "FakeTimerSource.h"
#include "GbkText.h"
#include "ProfileRequests.h"
#include "ScriptedPrompter.h"
#include "UserInfoDlg.h"
#include "UserInfoHost.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <optional>
#include <string>
#include <vector>

namespace {

// FakeHost reports kOwn as the signed-in user. The editor tests open their records under it, while
// the viewer test and the screenshot use kOther.
constexpr std::uint32_t kOwn = 10001;
constexpr std::uint32_t kOther = 20002;

// The main window's side, written down.
class FakeHost : public IUserInfoHost {
public:
    std::uint32_t LoginUid() const override { return kOwn; }
    int RequestUserDetails(std::uint32_t uid) override
    {
        requested.push_back(uid);
        return 1;
    }
    // The profile arrives as plain char pointers, so the texts are copied into strings that a test
    // can read after the call. A null text becomes empty, but a null password is kept apart as
    // nullopt, which lets a test tell "no password change" from an empty password.
    int SendOwnProfile(const ProfileValues& profile) override
    {
        Sent copy;
        copy.nick = profile.nick ? profile.nick : "";
        copy.password = profile.password ? std::optional<std::string>(profile.password) : std::nullopt;
        copy.birth = profile.birth ? profile.birth : "";
        copy.phone = profile.phone ? profile.phone : "";
        copy.gender = profile.gender;
        copy.netsec = profile.netsec;
        copy.infosec = profile.infosec;
        copy.zip = profile.zip ? profile.zip : "";
        sent.push_back(copy);
        return sendResult;
    }
    // The whole text is compared, so "old-secret" matches and "guess" does not. AdoptNewPassword
    // only notes the new password and leaves this one as it was, so the old text still matches
    // afterwards.
    bool IsLoginPassword(const char* typed) const override { return password == typed; }
    void AdoptNewPassword(const char* newPassword) override { adopted.push_back(newPassword); }
    void UserWindowClosed(std::uint32_t uid) override { closed.push_back(uid); }

    struct Sent {
        std::string nick;
        std::optional<std::string> password;
        std::string birth;
        std::string phone;
        int gender = 0;
        int netsec = 0;
        int infosec = 0;
        std::string zip;
    };
    std::string password = "old-secret";
    // This is what SendOwnProfile returns to the window: 1 counts as sent, and 0 makes the window
    // report a failed connection. The profile is noted in the sent list in both cases.
    int sendResult = 1;
    std::vector<std::uint32_t> requested;
    std::vector<Sent> sent;
    std::vector<std::string> adopted;
    std::vector<std::uint32_t> closed;
};

// The birth text goes in unchecked, so a test can hand the window a malformed date. The numbers
// matter to the assertions: gender 1 is shown as "女", and infosec 2 is the privacy button expected
// to be checked. The zip is not set here, and the editor sends it as "-".
UserRecord Record(std::uint32_t uid, const char* birth)
{
    UserRecord record;
    record.uid = uid;
    SetRecordText(record.nick, "bob");
    SetRecordText(record.city, "Hangzhou");
    SetRecordText(record.birth, birth);
    SetRecordText(record.phone, "0571-1234");
    record.gender = 1;
    record.province = 12;
    record.netsec = 1;
    record.infosec = 2;
    return record;
}

// The window is given a pointer to the host member and reports its closing there. It must
// therefore be closed and deleted in TearDown, while the members still exist.
class UserInfoDlgTest : public ::testing::Test {
protected:
    // The window closes itself; a test that leaves one open closes it here.
    void TearDown() override
    {
        // The pointer is null when the window has already closed and been deleted during the test.
        if (m_dlg)
            m_dlg->close();
        // A closed window is deleted through a posted event, and no event loop runs at this point.
        // Sending those events by hand deletes the windows now, before the host goes away.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Nothing here deletes the window; closing it does. Each call overwrites m_dlg, so a test that
    // opens several windows must close one before opening the next, because TearDown knows just
    // the last.
    CUserInfoDlg& Open(int mode, const UserRecord& record)
    {
        m_dlg = new CUserInfoDlg(mode, &host);
        m_dlg->Open(record);
        return *m_dlg;
    }

    // Types into an edit the way a user does, so the page hears it.
    static void Type(QLineEdit* edit, const QString& text)
    {
        // Selecting the text and pressing Delete empties the edit first. An empty argument
        // therefore leaves an empty edit, which the "empty new password" case needs.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    static void Choose(QComboBox* list, int index)
    {
        // QComboBox emits activated for a choice by the user and not for setCurrentIndex. The
        // signal is emitted by hand so that the page writes the selection back.
        list->setCurrentIndex(index);
        Q_EMIT list->activated(index);
    }

    // The password edits are disabled until the box is ticked, so the click has to come before the
    // typing.
    void StartPasswordChange(CUserInfoDlg& dlg, const QString& old, const QString& fresh, const QString& confirm)
    {
        CDetail4Dlg& page = *dlg.Page4();
        // A check box reacts to clicks on its mark and its label, not on the blank space beside
        // them. A point 5 pixels from the left edge at half height hits the mark even when the box
        // is much wider than its text.
        QTest::mouseClick(page.ChangeBox(), Qt::LeftButton, {}, QPoint(5, page.ChangeBox()->height() / 2));
        Type(page.OldEdit(), old);
        Type(page.NewEdit(), fresh);
        Type(page.ConfirmEdit(), confirm);
    }

    CFakeTimerSource timers;
    CScriptedPrompter prompter;
    FakeHost host;
    // Being a QPointer, it turns null once the window is deleted, which is how a test sees that
    // the window is really gone.
    QPointer<CUserInfoDlg> m_dlg;
};

} // namespace

// The day and month lists hold an extra entry at index 0 for "no valid value", so day 1 is index
// 1. The year index counts from 1930: 1980 gives 50, 1975 gives 45 and 1992 gives 62.
TEST_F(UserInfoDlgTest, TheBirthDateShowsInTheListsAndSelectionsWriteItBack)
{
    struct Case {
        const char* birth;
        int day;
        int month;
        int year;
    };
    // Each part of the date is judged by itself. Month 13 or day 32 falls to index 0 while the
    // other parts stay, and the year 1800 falls back to index 50, which is 1980. An empty text or
    // one of letters shows the same as 19800101.
    const Case cases[] = {
        {"19800101", 1, 1, 50},
        {"19801301", 1, 0, 50},
        {"19751232", 0, 12, 45},
        {"18000505", 5, 5, 50},
        {"", 1, 1, 50},
        {"abcdefgh", 1, 1, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.birth);
        CUserInfoDlg& dlg = Open(CUserInfoDlg::kEdit, Record(kOwn, c.birth));
        EXPECT_EQ(dlg.Page1()->DayList()->currentIndex(), c.day);
        EXPECT_EQ(dlg.Page1()->MonthList()->currentIndex(), c.month);
        EXPECT_EQ(dlg.Page1()->YearList()->currentIndex(), c.year);
        // The window is closed before the next round opens another, since m_dlg remembers one
        // window at a time.
        dlg.close();
    }
    CUserInfoDlg& dlg = Open(CUserInfoDlg::kEdit, Record(kOwn, "19800101"));
    Choose(dlg.Page1()->DayList(), 5);
    EXPECT_EQ(dlg.Page1()->BirthDate(), QStringLiteral("19800105"));
    // Index 0 is written back as "00", so the date keeps its eight characters even without a day.
    // The next two choices leave that day alone: month 11 and year index 62 turn 19800100 into
    // 19921100.
    Choose(dlg.Page1()->DayList(), 0);
    EXPECT_EQ(dlg.Page1()->BirthDate(), QStringLiteral("19800100"));
    Choose(dlg.Page1()->MonthList(), 11);
    Choose(dlg.Page1()->YearList(), 62);
    EXPECT_EQ(dlg.Page1()->BirthDate(), QStringLiteral("19921100"));
}

// In view mode there is no security page, so three tabs remain and Page4 is null. Code that
// reaches for Page4 has to know the mode first.
TEST_F(UserInfoDlgTest, AViewerShowsEverythingReadOnlyAndOnlyAsksAgain)
{
    CUserInfoDlg& dlg = Open(CUserInfoDlg::kView, Record(kOther, "19800101"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("查看用户信息"));
    EXPECT_EQ(dlg.ActionButton()->text(), QStringLiteral("更新"));
    EXPECT_EQ(dlg.Tabs()->count(), 3);
    EXPECT_EQ(dlg.Page4(), nullptr);
    EXPECT_TRUE(dlg.Page1()->NickEdit()->isReadOnly());
    EXPECT_EQ(dlg.Page1()->NickEdit()->text(), QStringLiteral("bob"));
    EXPECT_FALSE(dlg.Page1()->GenderList()->isEnabled());
    EXPECT_EQ(dlg.Page1()->GenderList()->currentText(), QStringLiteral("女"));
    EXPECT_TRUE(dlg.Page2()->IntroEdit()->isReadOnly());
    EXPECT_FALSE(dlg.Page2()->ProfessionList()->isEnabled());
    EXPECT_TRUE(dlg.Page3()->PhoneEdit()->isReadOnly());
    // Record sets infosec to 2, and that button is shown checked although the buttons take no
    // clicks.
    EXPECT_TRUE(dlg.Page3()->PrivacyButtons()->button(2)->isChecked());
    EXPECT_FALSE(dlg.Page3()->PrivacyButtons()->button(0)->isEnabled());

    QTest::mouseClick(dlg.ActionButton(), Qt::LeftButton);
    // The action button asks the host once for this user's details and sends no profile. The
    // window stays open for the answer, which arrives through ShowRecord.
    EXPECT_EQ(host.requested, std::vector<std::uint32_t>{kOther});
    EXPECT_TRUE(host.sent.empty());
    EXPECT_TRUE(dlg.isVisible());

    // Fresh data show at once.
    UserRecord fresh = Record(kOther, "19800101");
    SetRecordText(fresh.nick, "robert");
    // The open window is filled again in place, so its pages and their widgets remain the same
    // objects.
    dlg.ShowRecord(fresh);
    EXPECT_EQ(dlg.Page1()->NickEdit()->text(), QStringLiteral("robert"));

    QTest::mouseClick(dlg.CloseButton(), Qt::LeftButton);
    // The host hears of the closing during the click itself, before the posted deletion of the
    // window has been run.
    EXPECT_EQ(host.closed, std::vector<std::uint32_t>{kOther});
}

// Each row breaks one rule and satisfies the others, so the single expected message names the
// check that fired. A refused row must leave the sent list empty.
TEST_F(UserInfoDlgTest, TheEditorChecksPasswordsAndPhonesBeforeSending)
{
    struct Case {
        const char* what;
        bool change;
        QString old;
        QString fresh;
        QString confirm;
        QString phone;
        QString error; // empty: sent
    };
    // For the empty password the old one is right and both new ones are equal, which leaves
    // emptiness as the one reason to refuse. In rows without a change the three password texts are
    // not typed; there the test looks for disabled edits and a profile without a password.
    const Case cases[] = {
        {"wrong old password", true, "guess", "new1", "new1", "", QStringLiteral("旧密码输入错误。")},
        {"confirmation differs", true, "old-secret", "new1", "new2", "", QStringLiteral("两次新密码不一致,请重新输入.")},
        {"empty new password", true, "old-secret", "", "", "", QStringLiteral("    密码不能为空。")},
        {"a slash in the phone", false, "", "", "", "0571/1234", QStringLiteral("电话号码必须是数字或者空格以及'+'和'-'")},
        {"letters in the phone", false, "", "", "", "call me", QStringLiteral("电话号码必须是数字或者空格以及'+'和'-'")},
        {"plus, digits, blanks and hyphens", false, "", "", "", "+86 571-1234", QString()},
        {"no password change: nothing compared", false, "wrong", "x", "y", "", QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The host is shared by the rows, so the profile sent in an earlier row is removed before
        // this one is counted.
        host.sent.clear();
        // A prompter made for this row receives the questions of this row, so one error means
        // exactly one question.
        CScriptedPrompter boxes;
        CUserInfoDlg& dlg = Open(CUserInfoDlg::kEdit, Record(kOwn, "19800101"));
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("更改用户资料"));
        if (c.change)
            StartPasswordChange(dlg, c.old, c.fresh, c.confirm);
        else
            for (QLineEdit* edit : {dlg.Page4()->OldEdit(), dlg.Page4()->NewEdit()})
                EXPECT_FALSE(edit->isEnabled());
        // Without a phone in the row the edit keeps "0571-1234" from the record. That text passes
        // the phone check, so it cannot disturb the password rows.
        if (!c.phone.isEmpty())
            Type(dlg.Page3()->PhoneEdit(), c.phone);
        QTest::mouseClick(dlg.ActionButton(), Qt::LeftButton);
        if (c.error.isEmpty()) {
            ASSERT_EQ(host.sent.size(), 1u);
            EXPECT_FALSE(host.sent.front().password.has_value());
            EXPECT_TRUE(boxes.Questions().empty());
        } else {
            EXPECT_TRUE(host.sent.empty());
            ASSERT_EQ(boxes.Questions().size(), 1u);
            EXPECT_EQ(boxes.Questions().front().text, c.error);
            EXPECT_EQ(boxes.Questions().front().caption, QStringLiteral("错误"));
        }
        EXPECT_TRUE(dlg.isVisible()) << "the window stays until the server answers";
        dlg.close();
    }
}

// The new password is held by the window between sending and answer. A refusal must not hand it to
// the host, and an acceptance hands it over once.
TEST_F(UserInfoDlgTest, TheProfileWaitsForTheServerAndOnlyAnAcceptanceChangesThePassword)
{
    CUserInfoDlg& dlg = Open(CUserInfoDlg::kEdit, Record(kOwn, "19800101"));
    Type(dlg.Page1()->NickEdit(), QStringLiteral("bobby"));
    StartPasswordChange(dlg, "old-secret", "n3w", "n3w");
    QTest::mouseClick(dlg.ActionButton(), Qt::LeftButton);
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0].nick, "bobby");
    EXPECT_EQ(host.sent[0].password, std::optional<std::string>("n3w"));
    EXPECT_EQ(host.sent[0].birth, "19800101");
    EXPECT_EQ(host.sent[0].gender, 1);
    EXPECT_EQ(host.sent[0].netsec, 1);
    EXPECT_EQ(host.sent[0].infosec, 2);
    EXPECT_EQ(host.sent[0].zip, "-");
    // While an answer is awaited the button is disabled, which prevents a second profile from
    // going out before the first is settled.
    EXPECT_TRUE(dlg.IsWaitingForAnswer());
    EXPECT_FALSE(dlg.ActionButton()->isEnabled());
    EXPECT_TRUE(host.adopted.empty());

    // A refusal shows one message and enables the button again. The typed texts stay, so the next
    // click sends a second profile without any retyping.
    dlg.OnModifyAnswer(false, 1);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_TRUE(host.adopted.empty());
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_TRUE(dlg.ActionButton()->isEnabled());

    QTest::mouseClick(dlg.ActionButton(), Qt::LeftButton);
    ASSERT_EQ(host.sent.size(), 2u);
    dlg.OnModifyAnswer(true, 0);
    EXPECT_EQ(host.adopted, std::vector<std::string>{"n3w"});
    // The window closes on acceptance, but its deletion is a posted event. m_dlg turns null only
    // after that event has been sent.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_dlg, nullptr) << "closed on acceptance";
    EXPECT_EQ(host.closed, std::vector<std::uint32_t>{kOwn});
}

// Waiting ends in two more ways than an answer: the send fails at once, or kAnswerTimeout passes.
// Both show a message and leave the window usable.
TEST_F(UserInfoDlgTest, NoAnswerOrNoConnectionGivesTheWindowBack)
{
    CUserInfoDlg& dlg = Open(CUserInfoDlg::kEdit, Record(kOwn, "19800101"));
    StartPasswordChange(dlg, "old-secret", "n3w", "n3w");
    host.sendResult = 0;
    QTest::mouseClick(dlg.ActionButton(), Qt::LeftButton);
    EXPECT_FALSE(dlg.IsWaitingForAnswer());
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].text, QStringLiteral("发送数据失败，请检查网络连接是否正常。"));

    host.sendResult = 1;
    QTest::mouseClick(dlg.ActionButton(), Qt::LeftButton);
    EXPECT_TRUE(dlg.IsWaitingForAnswer());
    // The wait is measured on the fake timers, so the time-out arrives without real time passing.
    // The count of 2 below includes the earlier message about the failed send.
    timers.Advance(CUserInfoDlg::kAnswerTimeout);
    EXPECT_FALSE(dlg.IsWaitingForAnswer());
    EXPECT_TRUE(dlg.ActionButton()->isEnabled());
    EXPECT_EQ(prompter.Questions().size(), 2u);
    // The time-out has dropped the held password, so an acceptance arriving now neither adopts it
    // nor closes the window.
    dlg.OnModifyAnswer(true, 0);
    EXPECT_TRUE(host.adopted.empty()) << "a late answer finds nothing held";
    EXPECT_TRUE(dlg.isVisible());
}

// An empty text passes, which makes the phone optional. Full-width digits are refused although
// Unicode counts them as digits, so a check built on QChar::isDigit alone would let them through.
TEST(PhoneNumberTextTest, TakesDigitsPlusMinusAndBlanksOnly)
{
    EXPECT_TRUE(IsPhoneNumberText(QStringLiteral("+86 571-1234")));
    EXPECT_TRUE(IsPhoneNumberText(QString()));
    EXPECT_FALSE(IsPhoneNumberText(QStringLiteral("0571/1234")));
    EXPECT_FALSE(IsPhoneNumberText(QStringLiteral("１２３")));
}

// Writes the window's picture for the documentation when asked to (VOR_SCREENSHOT_DIR).
TEST_F(UserInfoDlgTest, Screenshot)
{
    const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    // GTEST_SKIP leaves the test here, so an ordinary run opens no window and writes no file.
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    UserRecord record = Record(kOther, "19780612");
    // Record texts hold GBK bytes, so Chinese text is converted before it is stored. Plain ASCII
    // such as "bob" needs no conversion, being the same in both encodings.
    SetRecordText(record.nick, QStringToGbk(QStringLiteral("王经理")));
    SetRecordText(record.city, QStringToGbk(QStringLiteral("绍兴")));
    record.province = 12;
    CUserInfoDlg& dlg = Open(CUserInfoDlg::kView, record);
    // Pending layout and paint events are handled before the window is grabbed. The folder must
    // already exist, because saving an image does not create it.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dlg.grab().save(folder + "/user-details.png"));
}
