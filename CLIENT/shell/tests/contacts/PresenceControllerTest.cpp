/*
 * Feeds status changes of contacts and of the user to the presence controller and checks what
 * follows. Changes arrive one by one, and a flush then ends the burst, after which at most one
 * popup and one sound are expected. Link clean-up, connection steps and sent statuses go to one
 * log, so their order is checked; popups and sounds are read from their fakes. The hooks read
 * settled and online when they are called, so a test can change them after the controller was
 * built.
 */
#include "ClientSettings.h"
#include "ContactHostFixture.h"
#include "MainRequests.h"
#include "MainWindowTestSupport.h"
#include "PresenceController.h"
#include "SessionState.h"
#include "SoundTestSupport.h"

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace {

using contacttest::ContactHostTest;
using contacttest::HostUser;
using shelltest::FakeIdleMonitor;
using shelltest::FakePeers;
using shelltest::FakePopup;
using shelltest::FakeTray;
using shelltest::Log;

// The status changes sent, written into the test's log.
class StatusRequestLog : public shelltest::InstalledRequests {
public:
    explicit StatusRequestLog(Log& log) : m_log(log) {}
    int SendStatusChange(const char* status) override
    {
        // The send always counts as written, so the cases below cover only successful sends.
        m_log.push_back(std::string("sent ") + status);
        return 1;
    }

private:
    Log& m_log;
};

PresenceRecord PresenceChangeOf(std::uint32_t uid, const char* status)
{
    PresenceRecord record;
    record.uid = uid;
    SetRecordText(record.status, status);
    return record;
}

class PresenceControllerTest : public ContactHostTest {
protected:
    void SetUp() override
    {
        ContactHostTest::SetUp();
        // The settings are global to the process. They are saved here and put back in TearDown, so
        // the switches a case flips do not reach other tests.
        m_savedSettings = g_Settings;
        SetRecordText(g_szLoginStatus, "online");
        g_Settings.bOnlineCardTip = 1;
        g_Settings.bSoundOn = 1;
        PresenceHooks hooks;
        hooks.loginSettled = [this] { return settled; };
        hooks.online = [this] { return online; };
        hooks.discussionOpen = [] { return false; };
        hooks.contactSignedOut = [this](std::uint32_t uid) { log.push_back("signed out " + std::to_string(uid)); };
        hooks.forgetUserLink = [this](std::uint32_t uid) { log.push_back("forget link " + std::to_string(uid)); };
        hooks.header = [] { return nullptr; };
        hooks.reconnect = [this] { log.push_back("reconnect"); };
        hooks.leaveByChoice = [this] { log.push_back("leave by choice"); };
        hooks.goOffline = [this] { log.push_back("offline"); };
        hooks.otherCommand = [this](unsigned id) { log.push_back("command " + std::to_string(id)); };
        hooks.idleTimer = [this](bool on) { log.push_back(on ? "idle timer on" : "idle timer off"); };
        presence = std::make_unique<CPresenceController>(*host, host->m_ownUser, peers, tray, popup, idle, &window,
                                                         std::move(hooks));
    }
    void TearDown() override
    {
        // The controller was built on the host and its own user record, so it is released before
        // the base class tears down.
        presence.reset();
        g_Settings = m_savedSettings;
        ContactHostTest::TearDown();
    }

    // The flush comes after the last change, so popup and sound are decided for the burst as a
    // whole and not for each record.
    void Burst(const std::vector<PresenceRecord>& changes)
    {
        for (const PresenceRecord& change : changes)
            presence->OnPresenceChange(change);
        presence->FlushPresenceBurst();
    }

    // Comes before the fakes that are initialised with a reference to it.
    Log log;
    FakePeers peers{log};
    FakeTray tray{log};
    FakePopup popup{log};
    FakeIdleMonitor idle;
    RecordingSoundOutput sound;
    QWidget window;
    bool settled = true;
    bool online = true;
    std::unique_ptr<CPresenceController> presence;

private:
    GlobalSettings m_savedSettings;
};

// How much is undone depends on the new status: logout takes five steps, hide three and online
// two, so the log holds ten lines in the order of the changes.
TEST_F(PresenceControllerTest, EachContactOfABurstLeavesItsLinksAndTheTreeShowsTheChanges)
{
    host->m_listContacts.push_back(HostUser(2001, "n1", "online"));
    host->m_listContacts.push_back(HostUser(2002, "n2"));
    host->m_listContacts.push_back(HostUser(2003, "n3", "away"));
    host->FillContactTree();
    // An unsettled login holds popups back, which leaves the log to the link steps.
    settled = false;

    // User 9999 is in no list: the change must leave no line in the log and must not create a
    // user.
    Burst({PresenceChangeOf(2001, "logout"), PresenceChangeOf(2002, "online"), PresenceChangeOf(9999, "online"),
           PresenceChangeOf(2003, "hide")});

    const Log expected = {"peers stop check 2001",
                          "signed out 2001",
                          "peers clear link 2001",
                          "peers remove user link 2001",
                          "forget link 2001",
                          "peers remove user link 2002",
                          "forget link 2002",
                          "peers clear link 2003",
                          "peers remove user link 2003",
                          "forget link 2003"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(RecordText(host->FindContact(2001)->status), "logout");
    EXPECT_EQ(RecordText(host->FindContact(2002)->status), "online");
    EXPECT_EQ(RecordText(host->FindContact(2003)->status), "hide");
    EXPECT_EQ(host->FindUserAnyList(9999), nullptr);
    // Four changes in one burst still make a single sound.
    EXPECT_EQ(sound.played.size(), 1u);
}

TEST_F(PresenceControllerTest, ABurstEndsWithThePopupOfItsLastDueChangeAndASoundUnlessAllSignedOut)
{
    struct Case {
        const char* name;
        const char* before;
        std::vector<const char*> keywords;
        bool settled;
        int cardTip;
        // Empty when no popup may appear.
        std::optional<int> popupKind;
        bool sound;
    };
    // A contact going offline is announced only if it was visible just before, so leaving from ""
    // or "hide" shows nothing. Going away gives a sound but no popup. The sound is missing only
    // where every change in the burst is a logout.
    const Case cases[] = {
        {"coming online", "", {"online"}, true, 1, POPUP_KIND_CONTACT_ONLINE, true},
        {"leaving after being seen", "online", {"logout"}, true, 1, POPUP_KIND_CONTACT_OFFLINE, false},
        {"hiding after being seen", "away", {"hide"}, true, 1, POPUP_KIND_CONTACT_OFFLINE, true},
        {"leaving unseen", "", {"logout"}, true, 1, std::nullopt, false},
        {"leaving while hidden", "hide", {"logout"}, true, 1, std::nullopt, false},
        {"going away", "online", {"away"}, true, 1, std::nullopt, true},
        {"before the login settled", "", {"online"}, false, 1, std::nullopt, true},
        {"with the card tips off", "", {"online"}, true, 0, std::nullopt, true},
        // Within a burst each change is judged against the one before it.
        {"leaving and back", "online", {"logout", "online"}, true, 1, POPUP_KIND_CONTACT_ONLINE, true},
        {"hiding then leaving", "online", {"hide", "logout"}, true, 1, POPUP_KIND_CONTACT_OFFLINE, true},
        {"away then leaving", "", {"away", "logout"}, true, 1, POPUP_KIND_CONTACT_OFFLINE, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The contact starts with the status the first change is compared with.
        host->AddTreeUser(&host->m_listContacts, HostUser(2001, "n1", c.before), 0);
        settled = c.settled;
        g_Settings.bOnlineCardTip = c.cardTip;
        // Popups and sounds pile up in the fakes, so they are emptied for the counts below to
        // cover this burst alone.
        popup.shown.clear();
        sound.played.clear();
        std::vector<PresenceRecord> burst;
        for (const char* keyword : c.keywords)
            burst.push_back(PresenceChangeOf(2001, keyword));

        Burst(burst);

        if (c.popupKind) {
            // Asserted because the next lines read the first popup.
            ASSERT_EQ(popup.shown.size(), 1u);
            EXPECT_EQ(popup.shown[0].kind, *c.popupKind);
            EXPECT_EQ(popup.shown[0].user, 2001u);
        } else {
            EXPECT_TRUE(popup.shown.empty());
        }
        EXPECT_EQ(sound.played.size(), c.sound ? 1u : 0u);
        // Taken out again so that the next case can add 2001 with another starting status.
        host->ReleaseUser(host->m_listContacts, 2001, nullptr);
    }
}

// When offline, choosing busy only starts a reconnect: nothing is sent, but the own status already
// reads busy. Signing out runs the same three steps online or offline, with the choice noted first
// and the logout sent before going offline. Choosing the current status does nothing.
TEST_F(PresenceControllerTest, AChangeOfTheOwnStatusTakesTheConnectionItNeeds)
{
    struct Case {
        const char* name;
        bool online;
        const char* wanted;
        Log expected;
        const char* status;
    };
    const Case cases[] = {
        {"offline, any status signs in", false, "busy", {"reconnect"}, "busy"},
        {"offline, signing out stays", false, "logout", {"leave by choice", "sent logout", "offline"}, "logout"},
        {"the same status", true, "online", {}, "online"},
        {"another status", true, "away", {"sent away"}, "away"},
        {"signing out by choice", true, "logout", {"leave by choice", "sent logout", "offline"}, "logout"},
    };
    StatusRequestLog requests(log);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case may change the own status, and a leftover one could turn the next command into
        // a choice of the same status.
        SetRecordText(g_szLoginStatus, "online");
        online = c.online;
        log.clear();

        presence->OnStatusCommand(c.wanted);

        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(RecordText(g_szLoginStatus), c.status);
    }
}

} // namespace
