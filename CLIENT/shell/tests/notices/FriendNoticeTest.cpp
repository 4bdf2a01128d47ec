// A friend notice on its own: what it asks of the windows around it goes through its hooks, nowhere else.

#include "AddFriendNoticeDlg.h"
#include "AnimatedIconButton.h"
#include "ContactRequests.h"
#include "FakeTimerSource.h"
#include "HoverLabel.h"
#include "SettingsTestSupport.h"
#include "UserRecord.h"
#include "WaitingItem.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <ostream>
#include <string>
#include <vector>

namespace {

// Opens friend notices whose hooks write text lines into one shared list, clicks their buttons and
// links, and compares the whole list with the lines expected. Two user records held by the fixture
// answer the lookups, so the uid alone decides whether a notice finds a contact, a stranger or
// nobody. The parameterized test takes one button per row and then closes the notice. The last
// test follows the request for details, including one that has to wait for the user's record.
constexpr std::uint32_t kNoticeContact = 40001;
constexpr std::uint32_t kNoticeStranger = 40002;
// Matches neither lookup, so a notice opened for it starts without a user record.
constexpr std::uint32_t kNoticeUnknown = 40003;

class FriendNoticeTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        m_ann.uid = kNoticeContact;
        SetRecordText(m_ann.nick, "ann");
        m_stranger.uid = kNoticeStranger;
        SetRecordText(m_stranger.nick, "newbie");
    }

    void TearDown() override
    {
        // Delivers pending deletions while calls and the two records still exist, since the hooks
        // reach both through the fixture pointer they captured.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SettingsTest::TearDown();
    }

    // Every hook writes one line into calls.
    FriendNoticeHooks Hooks()
    {
        FriendNoticeHooks hooks;
        // The lookups hand out pointers to fixture members, so a notice must not outlive the
        // fixture and must not free what it gets.
        hooks.findContact = [this](std::uint32_t uid) { return uid == kNoticeContact ? &m_ann : nullptr; };
        hooks.findStranger = [this](std::uint32_t uid) { return uid == kNoticeStranger ? &m_stranger : nullptr; };
        hooks.openDetails = [this](const UserRecord& user) {
            calls.push_back("details " + std::to_string(user.uid) + " " + std::string(RecordText(user.nick)));
        };
        hooks.sendAuthAnswer = [this](std::uint32_t uid, const char* item, const char* result) {
            // Item and result go in as they come: uid 40002 with "contact" and "ok" gives "auth
            // 40002 contact ok".
            calls.push_back("auth " + std::to_string(uid) + " " + item + " " + result);
            return 1;
        };
        hooks.addContact = [this](std::uint32_t uid, int kind) {
            calls.push_back("add " + std::to_string(uid) + " " + std::to_string(kind));
            return 1;
        };
        hooks.sendVerification = [this](std::uint32_t uid, const char* text) {
            calls.push_back("verify " + std::to_string(uid) + " " + text);
            return 1;
        };
        hooks.forget = [this](std::uint32_t uid) { calls.push_back("forget " + std::to_string(uid)); };
        return hooks;
    }

    // The test closes the notice itself and should not touch the pointer after deferred deletions
    // have been delivered.
    CAddFriendNoticeDlg* Open(int kind, std::uint32_t uid)
    {
        auto* notice = new CAddFriendNoticeDlg(kind, uid, "", Hooks());
        notice->Create();
        notice->show();
        return notice;
    }

    CFakeTimerSource timers;
    // Kept in call order and compared as a whole, so an extra or repeated call fails a test just
    // as a wrong one does.
    std::vector<std::string> calls;

private:
    UserRecord m_ann;
    UserRecord m_stranger;
};

struct FriendNoticeButton {
    const char* name;
    int kind;
    int button;
    std::string call;
};

// GoogleTest finds this by argument type and prints the row's name instead of the bytes of the
// struct.
void PrintTo(const FriendNoticeButton& c, std::ostream* out)
{
    *out << c.name;
}

class FriendNoticeButtonTest : public FriendNoticeTest, public ::testing::WithParamInterface<FriendNoticeButton> {};

// The text in the SendRequest row must equal what the test types into the request box. The Add row
// builds its number from the constant, so it follows a change of that value.
const FriendNoticeButton kFriendNoticeButtons[] = {
    {"Accept", WAITING_KIND_AUTH_ASKED, CAddFriendNoticeDlg::IDC_ACCEPT, "auth 40002 contact ok"},
    {"Refuse", WAITING_KIND_AUTH_ASKED, CAddFriendNoticeDlg::IDC_REFUSE, "auth 40002 contact no"},
    {"Add", WAITING_KIND_ADDED_BY, CAddFriendNoticeDlg::IDC_ADD, "add 40002 " + std::to_string(ADD_KIND_BACKUP)},
    {"SendRequest", NOTICE_KIND_AUTH_WANTED, CAddFriendNoticeDlg::IDC_SEND_REQUEST, "verify 40002 let me in"},
};

} // namespace

TEST_P(FriendNoticeButtonTest, SendsItsRequestThroughTheHooksAndTheClosedNoticeIsForgottenOnce)
{
    const FriendNoticeButton& c = GetParam();
    CAddFriendNoticeDlg* notice = Open(c.kind, kNoticeStranger);
    EXPECT_TRUE(notice->Button(CAddFriendNoticeDlg::IDC_ADD)->isEnabled()) << "a stranger is no contact";
    // Typed for every row, though only the SendRequest line carries the text.
    notice->RequestEdit().setText(QStringLiteral("let me in"));
    QTest::mouseClick(notice->Button(c.button), Qt::LeftButton);
    EXPECT_EQ(calls, std::vector<std::string>{c.call});

    notice->close();
    // Delivered before the comparison, so that a second forget caused by the deletion would show
    // up as well.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(calls, (std::vector<std::string>{c.call, "forget 40002"}));
}

// GoogleTest accepts only letters, digits and underscores in these suffixes and needs them unique,
// which binds the name column of the table.
INSTANTIATE_TEST_SUITE_P(Each, FriendNoticeButtonTest, ::testing::ValuesIn(kFriendNoticeButtons),
                         [](const ::testing::TestParamInfo<FriendNoticeButton>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(FriendNoticeTest, DetailsOpenForAContactOrAStrangerAndOtherwiseOnceTheyCome)
{
    CAddFriendNoticeDlg* contact = Open(WAITING_KIND_ADDED_BY, kNoticeContact);
    EXPECT_EQ(contact->PeerName(), QStringLiteral("ann"));
    EXPECT_FALSE(contact->Button(CAddFriendNoticeDlg::IDC_ADD)->isEnabled()) << "already a contact";
    QTest::mouseClick(&contact->Portrait(), Qt::LeftButton);
    CAddFriendNoticeDlg* stranger = Open(WAITING_KIND_ADDED_BY, kNoticeStranger);
    QTest::mouseClick(&stranger->DetailsLink(), Qt::LeftButton);
    EXPECT_EQ(calls, (std::vector<std::string>{"details 40001 ann", "details 40002 newbie"}));

    // Drops the two earlier lines, so the emptiness check below speaks for the unknown user alone.
    calls.clear();
    CAddFriendNoticeDlg* unknown = Open(WAITING_KIND_ADDED_BY, kNoticeUnknown);
    // With no record to show, the click opens nothing and is only remembered; the record set below
    // then opens the details without a second click.
    QTest::mouseClick(&unknown->DetailsLink(), Qt::LeftButton);
    EXPECT_TRUE(unknown->DetailsWanted());
    EXPECT_TRUE(calls.empty());
    UserRecord details{};
    details.uid = kNoticeUnknown;
    SetRecordText(details.nick, "late");
    unknown->SetUserInfo(details);
    EXPECT_EQ(unknown->PeerName(), QStringLiteral("late"));
    EXPECT_EQ(calls, std::vector<std::string>{"details 40003 late"});
    for (CAddFriendNoticeDlg* notice : {contact, stranger, unknown})
        notice->close();
}
