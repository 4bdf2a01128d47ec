#include "ContactListController.h"

#include "AddFriendNoticeDlg.h"
#include "CallController.h"
#include "CallDialDlg.h"
#include "CallPage.h"
#include "CallRecord.h"
#include "ChatDlg.h"
#include "ChatWindowController.h"
#include "ClientSettings.h"
#include "CommandLinkController.h"
#include "CommandMessage.h"
#include "ContactRequests.h"
#include "ContactTreeCtrl.h"
#include "ContactViewerController.h"
#include "DetailsController.h"
#include "DialPadController.h"
#include "DisplayNameController.h"
#include "GbkText.h"
#include "InfoRequestWorker.h"
#include "ListRecordText.h"
#include "LoginList.h"
#include "MainDlg.h"
#include "MainRequests.h"
#include "MainTimers.h"
#include "MeetingController.h"
#include "MessageRecords.h"
#include "NoticeController.h"
#include "PresenceController.h"
#include "PresenceStatus.h"
#include "RemarkBackupController.h"
#include "SearchController.h"
#include "ServerDispatch.h"
#include "SessionState.h"
#include "TidPrefix.h"
#include "TrayController.h"
#include "UserCardController.h"
#include "UserCardDlg.h"
#include "UserInfoDlg.h"
#include "UserLinkController.h"
#include "UserSettings.h"
#include "VorgrpApi.h"
#include "Vormmng.h"
#include "WaitingQueue.h"
#include "WebLinkController.h"

#include <QLoggingCategory>

#include <cstring>
#include <string>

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

CContactListController::CContactListController(CMainDlg& main) : m_main(main)
{
}

CContactListController::~CContactListController() = default;

void CContactListController::StartRequestAllInfo()
{
    StopRequestAllInfo();
    std::vector<InfoRequestTarget> targets;
    for (const auto& contact : m_main.m_listContacts)
        targets.push_back({contact->uid, kContactInfoRetries});
    for (const auto& black : m_main.m_listBlack)
        targets.push_back({black->uid, kBlackInfoRetries});
    m_infoWorker = std::make_unique<CInfoRequestWorker>(m_main, std::move(targets), [](std::uint32_t uid) {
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
    UserRecord* added = list.emplace_back(NewUser(record.uid, RecordText(record.nick), RecordText(record.group))).get();
    m_main.NotifyUsersChanged();
    return added;
}

int CContactListController::OnContactListEntry(const ContactListRecord& record)
{
    if (m_nListEntries++ == 0)
        m_bListStoreOpen = VormmngOpenLists(m_main.LoginUid());
    const bool complete = record.total == 0 || record.total == record.number;
    const bool contacts = record.kind == CONTACT_LIST_KIND_CONTACTS;
    if (record.total != 0)
        AddListEntry(contacts ? m_main.m_listContacts : m_main.m_listBlack, record);
    if (!complete)
        return 1;
    (contacts ? m_bContactListDone : m_bBlackListDone) = 1;
    if (!m_bContactListDone || !m_bBlackListDone || m_bListsApplied)
        return 1;
    if (m_bListStoreOpen) {
        VormmngCloseLists(m_main.LoginUid(), 0);
        m_bListStoreOpen = false;
    }
    m_main.StoredLists().ApplySignTexts();
    OnUserListMessage();
    g_bContactsLoaded = 1;
    m_bListsApplied = 1;
    FlushHeldPresence();
    m_main.Presence().FlushPresenceBurst();
    m_main.CommandLinks().RunPending();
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
    MainRequests().SendGroupListRequest(m_main.LoginUid());
}

int CContactListController::OnGroupListEntry(const ContactListRecord& record)
{
    if (record.total == 0)
        return 1;
    // A group list sent again after a relogin names the groups that are there already.
    if (FindRecordByNick(&m_main.m_listGroups, RecordText(record.group)) == nullptr) {
        const std::uint32_t id = m_nNextEntryId++;
        m_main.m_listGroups.push_back(NewUser(id, RecordText(record.group), ""));
        char text[sizeof record.message];
        std::memcpy(text, record.message, sizeof text);
        text[sizeof text - 1] = '\0';
        CommandMessageAddField(text, sizeof text, "uid", std::to_string(id).c_str());
        StoreListRecord(m_main.LoginUid(), id, kContactListName, text);
    }
    // Groups that come after the contact lists were applied take their members into the tree.
    if (m_bListsApplied && record.number == record.total)
        m_main.FillContactTree();
    return 1;
}

void CContactListController::OnUserListMessage()
{
    m_main.FillContactTree();
    m_main.ShowWaitingPage(false);
    // The call page lists only the calls of contacts, so it is filled once they are known.
    if (CCallPage* page = m_main.Calls().Page()) {
        page->DeleteAllRows();
        if (page->View() == kCallViewSent)
            page->LoadSentRecords();
        else
            page->LoadRecords();
    }
    m_main.UserLinks().QueryFirstStrangerStatus();
    if (!g_first_open_list_store) {
        m_main.StoredLists().LoadStoredListDetails();
        m_main.SetTimer(TIMER_RELEASE_HELD, TIMER_RELEASE_HELD_DELAY);
        return;
    }
    StartRequestAllInfo();
    m_main.SetTimer(TIMER_RELEASE_HELD, TIMER_RELEASE_HELD_DELAY_ALL_INFO);
    m_main.RemarkBackups().QueryAllRemarkBackups();
}

UserRecord* CContactListController::FindListedUser(std::uint32_t uid, int& kind)
{
    const std::pair<UserList*, int> lists[] = {{&m_main.m_listContacts, kKindContact},
                                               {&m_main.m_listStrangers, kKindStranger},
                                               {&m_main.m_listBlack, kKindBlack}};
    for (const auto& [list, listKind] : lists) {
        if (UserRecord* record = FindUserInList(list, uid)) {
            kind = listKind;
            return record;
        }
    }
    return nullptr;
}

void CContactListController::RefreshListedUser(UserRecord& record, const UserRecord& details, int kind)
{
    CopyUserProfile(record, details);
    m_main.Peers().RemoveUserLink(record.uid);
    m_main.UserLinks().ForgetUserLink(record.uid);
    if (kind == kKindContact) {
        m_main.UpdateTreeUser(record.uid, record.status, "no uip");
        m_main.DisplayNames().RequestDisplayName(record.uid);
    } else if (kind == kKindStranger)
        m_main.UpdateStrangerStatus(record.uid, record.status, PresenceInfoOf(RecordText(record.status)).presenceClass);
    ShowUserDetailsOutsideConferences(record);
    m_main.StoredLists().UpdateStoredUserRecord(&record, kind, 0);
}

int CContactListController::OnUserInfo(const UserInfoRecord& record)
{
    const UserRecord& details = record.user;
    // Details the group library asked for are its own.
    if (TidIs(record.tid, "CLT"))
        return m_main.Groups().OnMemberDetails(record);
    if (details.uid == m_main.LoginUid()) {
        OnOwnUserInfo(record);
        return 1;
    }
    int kind = -1;
    UserRecord* listed = FindListedUser(details.uid, kind);
    if (TidIs(record.tid, "inf_new")) {
        if (listed != nullptr && kind != kKindBlack)
            RefreshListedUser(*listed, details, kind);
    } else if (TidIs(record.tid, "inf_fre")) {
        m_main.Meetings().UpdateMember(details);
        if (listed != nullptr)
            RefreshListedUser(*listed, details, kind);
        if (UserRecord* other = FindUserInList(&m_main.m_listOtherUsers, details.uid))
            CopyUserProfile(*other, details);
        if (CUserInfoDlg* window = m_main.Details().UserWindow(details.uid))
            window->ShowRecord(details);
        m_main.ContactViewer().PassDetails(listed ? *listed : details);
    } else if (TidIs(record.tid, "inf_init")) {
        if (listed == nullptr)
            return 1;
        if (kind == kKindBlack)
            m_main.StoredLists().CloseListStore(1);
        CopyUserProfile(*listed, details);
        if (kind == kKindContact)
            m_main.UpdateTreeUser(listed->uid, listed->status, RecordText(listed->uip).data());
        m_main.RedrawTreeUser(*listed);
        m_main.StoredLists().StoreRecordText(listed, record.message, kind);
    } else if (TidIs(record.tid, "inf_see")) {
        m_main.Search().OnSearchDetails(details);
    } else if (TidIs(record.tid, "inf_msg")) {
        if (CAddFriendNoticeDlg* notice = m_main.Notices().FindAddFriendNotice(details.uid))
            notice->SetUserInfo(details);
        else
            m_main.Details().OpenUserWindow(&details, 0);
    } else {
        qCInfo(lcContacts) << "details of" << details.uid << "for" << record.tid
                           << "not shown: no window asks for them";
    }
    return 1;
}

void CContactListController::OnOwnUserInfo(const UserInfoRecord& record)
{
    StoreLoginListEntry(m_main.LoginUid(), record.message);
    m_main.m_ownUser = record.user;
    SetRecordText(m_main.m_ownUser.status, g_szLoginStatus);
    m_main.Tray().SetIcon(std::strcmp(g_szLoginStatus, "online") == 0 ? TrayIconKind::Online : TrayIconKind::Offline);
    m_main.Tray().SetTip(m_main.TrayControl().TipText());
    const std::string nick(RecordText(m_main.m_ownUser.nick));
    m_main.Presence().UpdateUserStatus(nick.c_str(), g_szLoginStatus);
    if (g_ClientSettings.bWebOption)
        m_main.WebLinkControl().QueryWebMessageCountOnce();
}

int CContactListController::OnQueryResult(const UserQueryRecord& record)
{
    switch (record.kind) {
    case USER_QUERY_KIND_STA:
        m_main.UpdateStrangerStatus(record.user.uid, record.user.status, record.user.presenceClass);
        return 1;
    case USER_QUERY_KIND_BSM:
        if (record.user.uid >= kFirstQueryUid)
            m_main.OpenChatWindow(FindOrAddStranger(record.user.uid), nullptr);
        return 1;
    case USER_QUERY_KIND_QTC:
        if (record.user.uid >= kFirstQueryUid) {
            UserRecord* user = FindOrAddStranger(record.user.uid);
            if (CCallDialDlg* pad = m_main.DialPad().DialPad())
                pad->Close();
            m_main.Chats().OpenCallWindow(user);
        }
        return 1;
    case USER_QUERY_KIND_WEB_MESSAGES:
        m_main.WebLinkControl().OnWebMessageCount(record.count);
        return 1;
    default:
        if (!m_main.Search().TakesSearchRow(record.serial))
            return 0;
        m_main.m_listSearchResults.push_back(std::make_unique<UserRecord>(record.user));
        return 1;
    }
}

UserRecord* CContactListController::FindOrAddStranger(std::uint32_t uid)
{
    if (UserRecord* known = m_main.FindUser(uid))
        return known;
    UserRecord* stranger =
        m_main.AddTreeUser(&m_main.m_listStrangers, NewUser(uid, std::to_string(uid), ""), kKindStranger);
    m_main.StoredLists().SaveStrangerRecord(uid);
    return stranger;
}

int CContactListController::ApplyUserInfoUpdate(UserRecord* record)
{
    if (record == nullptr)
        return 0;
    ShowUserDetailsOutsideConferences(*record);
    m_main.Meetings().UpdateMember(*record);
    return 1;
}

void CContactListController::ShowUserDetailsOutsideConferences(UserRecord& record)
{
    m_main.RedrawTreeUser(record);
    m_main.RefreshChatPeer(record.uid);
    if (CUserCardDlg* card = m_main.UserCards().CardOf(record.uid))
        card->UpdateStatus();
    GroupPanelUpdateMember(record);
}

void CContactListController::GroupPanelUpdateMember(const UserRecord& record)
{
    IGroupLibrary& groups = m_main.Groups();
    if (ClusterManager* manager = groups.Manager(); manager && groups.Entries())
        groups.Entries()->ClusterManager_UpdateMemberRecord(manager, &record);
}
