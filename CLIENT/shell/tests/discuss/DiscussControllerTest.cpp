// The discussions' controller on the session's lists alone: the invitations it puts to the user, the window an
// accepted one opens, and the answers to lines sent, told apart by their tid.

#include "DiscussController.h"
#include "DiscussDlg.h"
#include "DiscussInviteDlg.h"
#include "DiscussMessages.h"
#include "MainRequests.h"
#include "MainWindowTestSupport.h"
#include "UserLists.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The signed-in user, to whom the invitations below are addressed. kTalkId lies inside the range
// of discussion ids, 2000 to 9999.
constexpr std::uint32_t kTalkerUid = 10001;
constexpr std::uint32_t kTalkInviterUid = 10002;
constexpr int kTalkId = 2345;

// The information requests, written down instead of sent.
class RecordedStrangerRequests : public shelltest::InstalledRequests {
public:
    // The returned 1 tells the caller the request went out; the uid and kind are kept for the test
    // to compare.
    int SendInfoRequest(std::uint32_t uid, int kind) override
    {
        sent.emplace_back(uid, kind);
        return 1;
    }
    std::vector<std::pair<std::uint32_t, int>> sent;
};

DiscussMessage InvitationFrom(std::uint32_t inviter)
{
    DiscussMessage msg;
    // The relaying sender and the src named in the message agree here, as they do in an honest
    // invitation.
    msg.sender = inviter;
    msg.src = inviter;
    msg.dst = kTalkerUid;
    msg.meetid = kTalkId;
    std::strcpy(msg.cmd, "invite");
    std::strcpy(msg.emcname, "bob");
    std::strcpy(msg.meetname, "plans");
    return msg;
}

// Runs the controller without a main window or server. The two links stand in for them: one reads
// the online flag, the other files a stranger in the same lists the controller was given.
class DiscussControllerTest : public ::testing::Test {
protected:
    DiscussControllerTest()
    {
        users.SetLoginUid(kTalkerUid);
        DiscussLinks links;
        // Read through this at the time of the call, so a test can change online after the
        // controller was built.
        links.online = [this] { return online; };
        links.addStranger = [this](std::uint32_t uid) {
            strangers.push_back(uid);
            auto stranger = std::make_unique<UserRecord>();
            stranger->uid = uid;
            users.m_listStrangers.push_back(std::move(stranger));
            // The list keeps the record; the controller gets a plain pointer that holds as long as
            // the record stays listed.
            return users.m_listStrangers.back().get();
        };
        discussions = std::make_unique<CDiscussController>(users, window, std::move(links));
    }
    ~DiscussControllerTest() override { discussions->CloseWindows(); }
    // The links hold this fixture's address, so a copy would leave them pointing at the original.
    DiscussControllerTest(const DiscussControllerTest&) = delete;
    DiscussControllerTest& operator=(const DiscussControllerTest&) = delete;

    RecordedStrangerRequests requests;
    CUserLists users;
    QWidget window;
    bool online = true;
    std::vector<std::uint32_t> strangers;
    // Declared last and so destroyed first, while the lists and the parent window passed to it
    // still exist.
    std::unique_ptr<CDiscussController> discussions;
};

TEST_F(DiscussControllerTest, AnUnknownInviterIsListedAndAskedAboutAndASecondInvitationIsIgnored)
{
    EXPECT_EQ(discussions->OnInvitation(InvitationFrom(kTalkInviterUid)), 1);
    EXPECT_EQ(strangers, (std::vector<std::uint32_t>{kTalkInviterUid}));
    EXPECT_EQ(requests.sent, (std::vector<std::pair<std::uint32_t, int>>{{kTalkInviterUid, kInfoRequestNew}}));
    CDiscussInviteDlg* prompt = discussions->Invitation(kTalkId);
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(prompt->isVisible());

    // The first prompt is still unanswered, so the same id gives 0, keeps the same dialog and
    // files no second stranger.
    EXPECT_EQ(discussions->OnInvitation(InvitationFrom(kTalkInviterUid)), 0);
    EXPECT_EQ(discussions->Invitation(kTalkId), prompt);
    EXPECT_EQ(strangers.size(), 1U);
}

TEST_F(DiscussControllerTest, OnlyTheInviterWithdrawsHisInvitationAndNothingOpens)
{
    ASSERT_EQ(discussions->OnInvitation(InvitationFrom(kTalkInviterUid)), 1);
    // 10003 did not invite, so the prompt has to survive this call.
    discussions->WithdrawInvitation(kTalkId, kTalkInviterUid + 1);
    ASSERT_NE(discussions->Invitation(kTalkId), nullptr);
    discussions->WithdrawInvitation(kTalkId, kTalkInviterUid);
    EXPECT_EQ(discussions->Invitation(kTalkId), nullptr);
    EXPECT_TRUE(discussions->Windows().empty());
}

TEST_F(DiscussControllerTest, AnAcceptedInvitationOpensTheMembersWindowOnlyWhileSignedIn)
{
    struct Case {
        bool online;
        bool opens;
    };
    // The offline case comes first because it leaves neither a prompt nor a window behind, so the
    // same id can be invited again. The accepted case leaves its window open.
    for (const Case& c : {Case{false, false}, Case{true, true}}) {
        SCOPED_TRACE(c.online);
        online = c.online;
        ASSERT_EQ(discussions->OnInvitation(InvitationFrom(kTalkInviterUid)), 1);
        discussions->Invitation(kTalkId)->accept();
        EXPECT_EQ(discussions->Invitation(kTalkId), nullptr);
        CDiscussDlg* talk = discussions->Find(kTalkId);
        EXPECT_EQ(talk != nullptr, c.opens);
        if (!talk)
            continue;
        EXPECT_FALSE(talk->IsHost());
        EXPECT_EQ(talk->HostUid(), kTalkInviterUid);
        EXPECT_TRUE(talk->isVisible());
    }
}

TEST_F(DiscussControllerTest, OnlyAnswersToLinesAreTakenByTheirTid)
{
    struct Case {
        const char* tid;
        bool taken;
    };
    // No window is open here, yet both well-formed "NMTmsg" tids are taken, so recognition rests
    // on the tid's form and not on an open discussion. Another word, a missing "_uid" part, a
    // foreign prefix and null are turned down.
    const Case cases[] = {
        {"NMTmsg2345_10002", true}, {"NMTmsg9999_1", true}, {"NMTjoin2345_10002", false},
        {"NMTmsg2345", false},      {"MSG17", false},       {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tid ? c.tid : "null");
        EXPECT_EQ(discussions->OnAnswer(c.tid, true), c.taken);
    }
}

} // namespace
