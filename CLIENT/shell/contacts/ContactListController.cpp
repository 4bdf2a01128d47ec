/*
 * Takes the server's list entries, user details and query answers and passes them on to the
 * contact tree, the stored lists and, through the hooks, the windows. Contact and blacklist
 * entries gather in the tree's lists until both lists are whole; only then is the tree filled,
 * held presence flushed and the waiting links run, once for this object. User details are routed
 * by their tid, which tells what they were asked for. When the connection drops before both lists
 * are whole, ResumeLists has to ask again, because half a list is never applied.
 */
#include "ContactListController.h"

#include "ClientSettings.h"
#include "CommandMessage.h"
#include "ContactRequests.h"
#include "ContactTreeHost.h"
#include "GbkText.h"
#include "InfoRequestWorker.h"
#include "ListRecordText.h"
#include "LoginList.h"
#include "MainRequests.h"
#include "MainTimers.h"
#include "MainWindowEffects.h"
#include "MessageRecords.h"
#include "NeighbourServices.h"
#include "PresenceController.h"
#include "PresenceStatus.h"
#include "ServerDispatch.h"
#include "SessionState.h"
#include "StoredLists.h"
#include "TidPrefix.h"
#include "UserSettings.h"
#include "VorgrpApi.h"
#include "Vormmng.h"

#include <QLoggingCategory>

#include <cstring>
#include <string>
#include <utility>

Q_LOGGING_CATEGORY(lcContacts, "vorlan.main.contacts")

namespace {

// Where a known user is kept, as the list store names it.
constexpr int kKindContact = 0;
constexpr int kKindBlack = 1;
constexpr int kKindStranger = 2;
// The details worker tries a failed send this often again for a contact and for a blacklisted user.
constexpr int kContactInfoRetries = 16;
constexpr int kBlackInfoRetries = 6;
// Users below this uid are never made strangers by a query answer.
constexpr std::uint32_t kFirstQueryUid = 10000;

std::unique_ptr<UserRecord> NewUser(std::uint32_t uid, std::string_view nick, std::string_view group)
{
    auto record = std::make_unique<UserRecord>();
    record->uid = uid;
    SetRecordText(record->nick, nick);
    SetRecordText(record->group, group);
    return record;
}

// A user-information answer into a listed record: the answered details, the group when the answer
// names one (an answer without it leaves the contact in its group) and the account kind.
void CopyUserProfile(UserRecord& target, const UserRecord& source)
{
    CopyUserRecordDetails(&target, &source);
    if (!RecordText(source.group).empty())
        SetRecordText(target.group, RecordText(source.group));
    target.utype = source.utype;
    target.netsec = source.netsec;
    target.infosec = source.infosec;
}

} // namespace

// Only references are kept, so everything passed in must outlive the controller. The hooks are
// called without a test for an empty function, so every one of them has to be set.
CContactListController::CContactListController(CContactTreeHost& tree, CStoredLists& stored,
                                               CPresenceController& presence, IPeerServices& peers,
                                               IGroupLibrary& groups, IMainTray& tray, QObject& context,
                                               ContactListHooks hooks)
    : m_tree(tree), m_stored(stored), m_presence(presence), m_peers(peers), m_groups(groups), m_tray(tray),
      m_context(context), m_hooks(std::move(hooks))
{
}

// Defined here because the header only declares CInfoRequestWorker, and the unique_ptr needs the
// whole type to delete it.
CContactListController::~CContactListController() = default;

// A worker still running is ended first, so there is one at a time. The worker gets its own list
// of uids and retry counts, contacts first, and so does not depend on the lists staying as they
// are. A send counts as done only when SendInfoRequest returns 1.
void CContactListController::StartRequestAllInfo()
{
    StopRequestAllInfo();
    std::vector<InfoRequestTarget> targets;
    for (const auto& contact : m_tree.m_listContacts)
        targets.push_back({contact->uid, kContactInfoRetries});
    for (const auto& black : m_tree.m_listBlack)
        targets.push_back({black->uid, kBlackInfoRetries});
    m_infoWorker = std::make_unique<CInfoRequestWorker>(m_context, std::move(targets), [](std::uint32_t uid) {
        return MainRequests().SendInfoRequest(uid, INFO_KIND_INIT) == 1;
    });
}

void CContactListController::StopRequestAllInfo()
{
    m_infoWorker.reset();
}

UserRecord* CContactListController::AddListEntry(UserList& list, const ContactListRecord& record)
{
    // A list sent again after a relogin refreshes the entries it already has.
    if (UserRecord* known = FindUserInList(&list, record.uid)) {
        SetRecordText(known->nick, RecordText(record.nick));
        SetRecordText(known->group, RecordText(record.group));
        return known;
    }
    // The list holds pointers to records, so the returned record stays where it is when the list
    // grows.
    UserRecord* added = list.emplace_back(NewUser(record.uid, RecordText(record.nick), RecordText(record.group))).get();
    m_tree.NotifyUsersChanged();
    return added;
}

// The rows of a list carry number and total: with a total of 3, rows 1 and 2 only add their entry
// and row 3 marks the list as done. A total of 0 is an empty list, which is done at once and adds
// nothing. A kind other than contacts counts as the blacklist.
int CContactListController::OnContactListEntry(const ContactListRecord& record)
{
    // Only the very first entry of the run opens the list store; it stays open until both lists
    // are complete.
    if (m_nListEntries++ == 0)
        m_bListStoreOpen = VormmngOpenLists(m_tree.LoginUid());
    const bool complete = record.total == 0 || record.total == record.number;
    const bool contacts = record.kind == CONTACT_LIST_KIND_CONTACTS;
    if (record.total != 0)
        AddListEntry(contacts ? m_tree.m_listContacts : m_tree.m_listBlack, record);
    if (!complete)
        return 1;
    (contacts ? m_bContactListDone : m_bBlackListDone) = 1;
    // The two lists may finish in either order, so whichever comes last goes on from here. Once
    // the lists have been applied, a list sent again only refreshes its records.
    if (!m_bContactListDone || !m_bBlackListDone || m_bListsApplied)
        return 1;
    if (m_bListStoreOpen) {
        VormmngCloseLists(m_tree.LoginUid(), 0);
        m_bListStoreOpen = false;
    }
    m_stored.ApplySignTexts();
    OnUserListMessage();
    g_bContactsLoaded = 1;
    m_bListsApplied = 1;
    // Presence is flushed only after OnUserListMessage has filled the tree, so that the updates
    // find the users' items in place.
    FlushHeldPresence();
    m_presence.FlushPresenceBurst();
    m_hooks.runWaitingLinks();
    return 1;
}

void CContactListController::ResumeLists()
{
    if (m_bListsApplied)
        return;
    qCInfo(lcContacts) << "the lists did not come whole before the connection dropped: asked for again";
    // Each list comes again whole; entries known already are refreshed, not doubled.
    m_bContactListDone = 0;
    m_bBlackListDone = 0;
    MainRequests().SendListRequest();
    MainRequests().SendGroupListRequest(m_tree.LoginUid());
}

// Groups get their ids here in order of arrival: the first new name becomes 250, the next 251. A
// name already listed uses up no id. A total of 0 means there are no groups.
int CContactListController::OnGroupListEntry(const ContactListRecord& record)
{
    if (record.total == 0)
        return 1;
    // A group list sent again after a relogin names the groups that are there already.
    if (FindRecordByNick(&m_tree.m_listGroups, RecordText(record.group)) == nullptr) {
        const std::uint32_t id = m_nNextEntryId++;
        m_tree.m_listGroups.push_back(NewUser(id, RecordText(record.group), ""));
        // The id is added to a copy because the record is const. The last byte is set to zero so
        // that the text is terminated even when the message fills the whole buffer.
        char text[sizeof record.message];
        std::memcpy(text, record.message, sizeof text);
        text[sizeof text - 1] = '\0';
        CommandMessageAddField(text, sizeof text, "uid", std::to_string(id).c_str());
        StoreListRecord(m_tree.LoginUid(), id, kContactListName, text);
    }
    // Groups that come after the contact lists were applied take their members into the tree.
    if (m_bListsApplied && record.number == record.total)
        m_tree.FillContactTree();
    return 1;
}

void CContactListController::OnUserListMessage()
{
    m_tree.FillContactTree();
    m_hooks.hideWaitingPage();
    // The call page lists only the calls of contacts, so it is filled once they are known.
    m_hooks.refillCallPage();
    m_hooks.queryFirstStrangerStatus();
    // With the flag unset, the details come from the local store and the worker is not started.
    // Otherwise the details of every listed user are requested from the server, and the held
    // messages are released after the delay meant for that case.
    if (!g_first_open_list_store) {
        m_stored.LoadStoredListDetails();
        m_hooks.releaseHeldAfter(TIMER_RELEASE_HELD_DELAY);
        return;
    }
    StartRequestAllInfo();
    m_hooks.releaseHeldAfter(TIMER_RELEASE_HELD_DELAY_ALL_INFO);
    m_hooks.queryAllRemarkBackups();
}

// Searches contacts, then strangers, then the blacklist, and the first hit decides the kind. When
// the user is in none of them, kind keeps the value the caller gave it.
UserRecord* CContactListController::FindListedUser(std::uint32_t uid, int& kind)
{
    const std::pair<UserList*, int> lists[] = {{&m_tree.m_listContacts, kKindContact},
                                               {&m_tree.m_listStrangers, kKindStranger},
                                               {&m_tree.m_listBlack, kKindBlack}};
    for (const auto& [list, listKind] : lists) {
        if (UserRecord* record = FindUserInList(list, uid)) {
            kind = listKind;
            return record;
        }
    }
    return nullptr;
}

// The profile is copied before anything else, because the tree, the windows and the store all read
// the record afterwards. A blacklisted user gets no status update in the tree, but is still
// redrawn and stored.
void CContactListController::RefreshListedUser(UserRecord& record, const UserRecord& details, int kind)
{
    CopyUserProfile(record, details);
    m_peers.RemoveUserLink(record.uid);
    m_hooks.forgetUserLink(record.uid);
    if (kind == kKindContact) {
        m_tree.UpdateTreeUser(record.uid, record.status, "no uip");
        m_hooks.requestDisplayName(record.uid);
    } else if (kind == kKindStranger)
        m_tree.UpdateStrangerStatus(record.uid, record.status, PresenceInfoOf(RecordText(record.status)).presenceClass);
    ShowUserDetailsOutsideConferences(record);
    m_stored.UpdateStoredUserRecord(&record, kind, 0);
}

int CContactListController::OnUserInfo(const UserInfoRecord& record)
{
    const UserRecord& details = record.user;
    // Details the group library asked for are its own.
    if (TidIs(record.tid, "CLT"))
        return m_groups.OnMemberDetails(record);
    // The own uid is handled before the lists are searched, so the user's own details never go
    // through the tid branches below.
    if (details.uid == m_tree.LoginUid()) {
        OnOwnUserInfo(record);
        return 1;
    }
    int kind = -1;
    UserRecord* listed = FindListedUser(details.uid, kind);
    if (TidIs(record.tid, "inf_new")) {
        if (listed != nullptr && kind != kKindBlack)
            RefreshListedUser(*listed, details, kind);
    } else if (TidIs(record.tid, "inf_fre")) {
        // The conference windows are served here for unlisted users too, which is why
        // RefreshListedUser leaves them out.
        m_hooks.updateConferenceMember(details);
        if (listed != nullptr)
            RefreshListedUser(*listed, details, kind);
        if (UserRecord* other = FindUserInList(&m_tree.m_listOtherUsers, details.uid))
            CopyUserProfile(*other, details);
        m_hooks.showInDetailWindow(details);
        // A listed user is passed on as the refreshed record, which also holds what the answer
        // does not carry, such as the group kept when the answer names none.
        m_hooks.passToContactViewer(listed ? *listed : details);
    } else if (TidIs(record.tid, "inf_init")) {
        // The answer may arrive after the user has left the lists; there is then no record to
        // fill.
        if (listed == nullptr)
            return 1;
        if (kind == kKindBlack)
            m_stored.CloseListStore(1);
        CopyUserProfile(*listed, details);
        if (kind == kKindContact)
            m_tree.UpdateTreeUser(listed->uid, listed->status, RecordText(listed->uip).data());
        m_tree.RedrawTreeUser(*listed);
        m_stored.StoreRecordText(listed, record.message, kind);
    } else if (TidIs(record.tid, "inf_see")) {
        m_hooks.passToSearch(details);
    } else if (TidIs(record.tid, "inf_msg")) {
        if (!m_hooks.passToRequestNotice(details))
            m_hooks.openDetailWindow(details);
    } else {
        qCInfo(lcContacts) << "details of" << details.uid << "for" << record.tid
                           << "not shown: no window asks for them";
    }
    return 1;
}

void CContactListController::OnOwnUserInfo(const UserInfoRecord& record)
{
    StoreLoginListEntry(m_tree.LoginUid(), record.message);
    m_tree.m_ownUser = record.user;
    // The assignment above replaced the whole record, including its status, so the login status
    // has to be put back after it.
    SetRecordText(m_tree.m_ownUser.status, g_szLoginStatus);
    // Only the exact text "online" gives the online icon; any other login status shows the offline
    // one.
    m_tray.SetIcon(std::strcmp(g_szLoginStatus, "online") == 0 ? TrayIconKind::Online : TrayIconKind::Offline);
    m_tray.SetTip(m_hooks.trayTip());
    const std::string nick(RecordText(m_tree.m_ownUser.nick));
    m_presence.UpdateUserStatus(nick.c_str(), g_szLoginStatus);
    if (g_ClientSettings.bWebOption)
        m_hooks.queryWebMessageCount();
}

int CContactListController::OnQueryResult(const UserQueryRecord& record)
{
    switch (record.kind) {
    case USER_QUERY_KIND_STA:
        m_tree.UpdateStrangerStatus(record.user.uid, record.user.status, record.user.presenceClass);
        return 1;
    case USER_QUERY_KIND_BSM:
        // A uid below 10000 is still answered with 1, as handled, but opens no chat and creates no
        // stranger.
        if (record.user.uid >= kFirstQueryUid)
            m_hooks.openChat(FindOrAddStranger(record.user.uid));
        return 1;
    case USER_QUERY_KIND_QTC:
        if (record.user.uid >= kFirstQueryUid) {
            m_hooks.openCallWindow(FindOrAddStranger(record.user.uid));
        }
        return 1;
    case USER_QUERY_KIND_WEB_MESSAGES:
        m_hooks.webMessageCount(record.count);
        return 1;
    default:
        // Every kind not named above is taken as a search row. Its serial must match the current
        // search, so that late rows of an earlier search do not mix with the new results.
        if (!m_hooks.takesSearchRow(record.serial))
            return 0;
        m_tree.m_listSearchResults.push_back(std::make_unique<UserRecord>(record.user));
        return 1;
    }
}

// A new stranger is named by its number until details arrive: uid 12345 gets the nick "12345" and
// no group. The tree list takes over the record, and the returned pointer refers to the record
// kept there.
UserRecord* CContactListController::FindOrAddStranger(std::uint32_t uid)
{
    if (UserRecord* known = m_tree.FindUser(uid))
        return known;
    UserRecord* stranger =
        m_tree.AddTreeUser(&m_tree.m_listStrangers, NewUser(uid, std::to_string(uid), ""), kKindStranger);
    m_stored.SaveStrangerRecord(uid);
    return stranger;
}

int CContactListController::ApplyUserInfoUpdate(UserRecord* record)
{
    if (record == nullptr)
        return 0;
    ShowUserDetailsOutsideConferences(*record);
    m_hooks.updateConferenceMember(*record);
    return 1;
}

// Expects the record to hold the new details already: the chat and the card are given only the
// uid.
void CContactListController::ShowUserDetailsOutsideConferences(UserRecord& record)
{
    m_tree.RedrawTreeUser(record);
    m_hooks.refreshChatPeer(record.uid);
    m_hooks.refreshCard(record.uid);
    GroupPanelUpdateMember(record);
}

// Does nothing while the group library has no manager or no entry table, so it can be called
// before the library is there.
void CContactListController::GroupPanelUpdateMember(const UserRecord& record)
{
    IGroupLibrary& groups = m_groups;
    if (ClusterManager* manager = groups.Manager(); manager && groups.Entries())
        groups.Entries()->ClusterManager_UpdateMemberRecord(manager, &record);
}
