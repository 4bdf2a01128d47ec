/*
 * Takes the server's contact, blacklist and group entries, user details and query answers into the
 * main window's user lists, the tree, open windows and the list store. Once the contact list and
 * the blacklist are both complete, the tree is filled, held presence and pending commands are
 * released, and details come either from the store or from a worker that asks the server. Answers
 * about users arrive in OnUserInfo, which picks what to update by the start of the tid. The lists
 * own their records while chat windows hold plain pointers to them, so a departing record must be
 * replaced there first.
 */
#include "MainDlg.h"

#include "AddFriendNoticeDlg.h"
#include "CallController.h"
#include "CallDialDlg.h"
#include "CallPage.h"
#include "CallRecord.h"
#include "ChatDlg.h"
#include "ClientSettings.h"
#include "CommandMessage.h"
#include "ContactRequests.h"
#include "ContactTreeCtrl.h"
#include "DetailsController.h"
#include "DialPadController.h"
#include "DisplayNameController.h"
#include "GbkText.h"
#include "InfoRequestWorker.h"
#include "ListRecordText.h"
#include "LoginList.h"
#include "MainRequests.h"
#include "MediaController.h"
#include "MeetingController.h"
#include "MessageBoxes.h"
#include "MessageRecords.h"
#include "NoticeController.h"
#include "PresenceController.h"
#include "PresenceStatus.h"
#include "RemarkBackupController.h"
#include "SearchController.h"
#include "ServerConnection.h"
#include "ServerDispatch.h"
#include "SessionState.h"
#include "TrayController.h"
#include "UserInfoDlg.h"
#include "UserSettings.h"
#include "Vormmng.h"
#include "WebLinkController.h"

#include <QLoggingCategory>

#include <cstdio>
#include <cstdlib>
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

// Only the prefix is compared, so a tid such as "inf_new7" still matches "inf_new". The tid must
// not be null.
bool TidIs(const char* tid, const char* prefix)
{
    return std::strncmp(tid, prefix, std::strlen(prefix)) == 0;
}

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

void CMainDlg::StartRequestAllInfo()
{
    // Destroys the worker of an earlier call first. Without this, make_unique below would build
    // the new worker while the old one still exists.
    StopRequestAllInfo();
    std::vector<InfoRequestTarget> targets;
    for (const auto& contact : m_listContacts)
        targets.push_back({contact->uid, kContactInfoRetries});
    for (const auto& black : m_listBlack)
        targets.push_back({black->uid, kBlackInfoRetries});
    // Targets carry uids and no record pointers, so a contact deleted while the worker runs leaves
    // nothing dangling in them. A send result other than 1 is reported to the worker as a failed
    // send.
    m_infoWorker = std::make_unique<CInfoRequestWorker>(*this, std::move(targets), [](std::uint32_t uid) {
        return MainRequests().SendInfoRequest(uid, INFO_KIND_INIT) == 1;
    });
}

void CMainDlg::StopRequestAllInfo()
{
    m_infoWorker.reset();
}

// The returned pointer is to a record the list owns. It stays valid while the list grows, because
// the list holds unique pointers. NotifyUsersChanged runs only for a new record, not for a
// refreshed one.
UserRecord* CMainDlg::AddListEntry(UserList& list, const ContactListRecord& record)
{
    // A list sent again after a relogin refreshes the entries it already has.
    if (UserRecord* known = FindUserInList(&list, record.uid)) {
        SetRecordText(known->nick, RecordText(record.nick));
        SetRecordText(known->group, RecordText(record.group));
        return known;
    }
    UserRecord* added = list.emplace_back(NewUser(record.uid, RecordText(record.nick), RecordText(record.group))).get();
    NotifyUsersChanged();
    return added;
}

int CMainDlg::OnContactListEntry(const ContactListRecord& record)
{
    // The first entry of either list opens the store, and it stays open until both lists are
    // complete.
    if (m_nListEntries++ == 0)
        m_bListStoreOpen = VormmngOpenLists(LoginUid());
    // With a total of 3, entries 1 and 2 only add their users and entry 3 completes the list. A
    // total of 0 is an empty list: complete at once, with no user to add.
    const bool complete = record.total == 0 || record.total == record.number;
    const bool contacts = record.kind == CONTACT_LIST_KIND_CONTACTS;
    if (record.total != 0)
        AddListEntry(contacts ? m_listContacts : m_listBlack, record);
    if (!complete)
        return 1;
    (contacts ? m_bContactListDone : m_bBlackListDone) = 1;
    // The two lists may finish in either order; the one that finishes second goes on. While
    // m_bListsApplied is set, a list sent again has refreshed its records above and stops here.
    if (!m_bContactListDone || !m_bBlackListDone || m_bListsApplied)
        return 1;
    if (m_bListStoreOpen) {
        VormmngCloseLists(LoginUid(), 0);
        m_bListStoreOpen = false;
    }
    m_storedLists.ApplySignTexts();
    // The tree has to be filled before the held presence and the pending commands are let through,
    // since both may concern users who are only now in it.
    OnUserListMessage();
    g_bContactsLoaded = 1;
    m_bListsApplied = 1;
    FlushHeldPresence();
    m_presence->FlushPresenceBurst();
    RunPendingCommands();
    return 1;
}

int CMainDlg::OnGroupListEntry(const ContactListRecord& record)
{
    if (record.total == 0)
        return 1;
    // A group list sent again after a relogin names the groups that are there already.
    if (FindRecordByNick(&m_listGroups, RecordText(record.group)) == nullptr) {
        // A group's id comes from a local counter, not from the server's record.
        const std::uint32_t id = m_nNextEntryId++;
        m_listGroups.push_back(NewUser(id, RecordText(record.group), ""));
        char text[sizeof record.message];
        // The record is const and the uid field is added in place, so a copy is edited. The last
        // byte is forced to zero so that a message filling the whole buffer still ends inside it.
        std::memcpy(text, record.message, sizeof text);
        text[sizeof text - 1] = '\0';
        CommandMessageAddField(text, sizeof text, "uid", std::to_string(id).c_str());
        StoreListRecord(LoginUid(), id, kContactListName, text);
    }
    // Groups that come after the contact lists were applied take their members into the tree.
    if (m_bListsApplied && record.number == record.total)
        FillContactTree();
    return 1;
}

void CMainDlg::OnUserListMessage()
{
    FillContactTree();
    ShowWaitingPage(false);
    // The call page lists only the calls of contacts, so it is filled once they are known.
    if (m_calls->Page()) {
        m_calls->Page()->DeleteAllRows();
        if (m_calls->Page()->View() == kCallViewSent)
            m_calls->Page()->LoadSentRecords();
        else
            m_calls->Page()->LoadRecords();
    }
    QueryFirstStrangerStatus();
    // With the flag clear, the stored details are loaded and no worker starts. With it set, the
    // server is asked about every contact and blacklisted user, and the release timer gets the
    // delay meant for that longer run.
    if (!g_first_open_list_store) {
        m_storedLists.LoadStoredListDetails();
        SetTimer(TIMER_RELEASE_HELD, TIMER_RELEASE_HELD_DELAY);
        return;
    }
    StartRequestAllInfo();
    SetTimer(TIMER_RELEASE_HELD, TIMER_RELEASE_HELD_DELAY_ALL_INFO);
    m_remarkBackups->QueryAllRemarkBackups();
}

// Looks in the contacts, then the strangers, then the blacklist, and a uid found in two of them is
// reported from the first. Without a match kind is left as it was, so a caller that reads it must
// preset it or test the result for null.
UserRecord* CMainDlg::FindListedUser(std::uint32_t uid, int& kind)
{
    const std::pair<UserList*, int> lists[] = {
        {&m_listContacts, kKindContact}, {&m_listStrangers, kKindStranger}, {&m_listBlack, kKindBlack}};
    for (const auto& [list, listKind] : lists) {
        if (UserRecord* record = FindUserInList(list, uid)) {
            kind = listKind;
            return record;
        }
    }
    return nullptr;
}

void CMainDlg::RefreshListedUser(UserRecord& record, const UserRecord& details, int kind)
{
    CopyUserProfile(record, details);
    m_pPeers->RemoveUserLink(record.uid);
    ForgetUserLink(record.uid);
    // A blacklisted user matches neither branch: the tree is not updated here, but the shown
    // details and the stored record still are.
    if (kind == kKindContact) {
        UpdateTreeUser(record.uid, record.status, "no uip");
        m_displayNames->RequestDisplayName(record.uid);
    } else if (kind == kKindStranger)
        UpdateStrangerStatus(record.uid, record.status, PresenceInfoOf(RecordText(record.status)).presenceClass);
    ShowUserDetailsOutsideConferences(record);
    m_storedLists.UpdateStoredUserRecord(&record, kind, 0);
}

int CMainDlg::OnUserInfo(const UserInfoRecord& record)
{
    const UserRecord& details = record.user;
    // Details the group library asked for are its own.
    if (TidIs(record.tid, "CLT"))
        return m_pGroups->OnMemberDetails(record);
    // Tested before the other tids, so an answer about the own account never reaches the branches
    // below, whichever request it answers.
    if (details.uid == LoginUid()) {
        OnOwnUserInfo(record);
        return 1;
    }
    int kind = -1;
    UserRecord* listed = FindListedUser(details.uid, kind);
    if (TidIs(record.tid, "inf_new")) {
        // A blacklisted user is left as is for this tid, while "inf_fre" below refreshes that list
        // too.
        if (listed != nullptr && kind != kKindBlack)
            RefreshListedUser(*listed, details, kind);
    } else if (TidIs(record.tid, "inf_fre")) {
        m_meetings->UpdateMember(details);
        if (listed != nullptr)
            RefreshListedUser(*listed, details, kind);
        // This list can hold a separate record for the same uid, such as the copy
        // UserRecordLeaving makes for an open chat window, so it is updated besides the listed
        // one.
        if (UserRecord* other = FindUserInList(&m_listOtherUsers, details.uid))
            CopyUserProfile(*other, details);
        if (CUserInfoDlg* window = m_details->UserWindow(details.uid))
            window->ShowRecord(details);
        // The listed record is preferred because it keeps the user's group even when the answer
        // names none.
        PassDetailsToUserInfoViewer(listed ? *listed : details);
    } else if (TidIs(record.tid, "inf_init")) {
        if (listed == nullptr)
            return 1;
        if (kind == kKindBlack)
            m_storedLists.CloseListStore(1);
        CopyUserProfile(*listed, details);
        if (kind == kKindContact)
            UpdateTreeUser(listed->uid, listed->status, RecordText(listed->uip).data());
        RedrawTreeUser(*listed);
        m_storedLists.StoreRecordText(listed, record.message, kind);
    } else if (TidIs(record.tid, "inf_see")) {
        m_search->OnSearchDetails(details);
    } else if (TidIs(record.tid, "inf_msg")) {
        if (CAddFriendNoticeDlg* notice = m_notices->FindAddFriendNotice(details.uid))
            notice->SetUserInfo(details);
        else
            m_details->OpenUserWindow(&details, 0);
    } else {
        qCInfo(lcContacts) << "details of" << details.uid << "for" << record.tid << "not shown: no window asks for them";
    }
    return 1;
}

void CMainDlg::OnOwnUserInfo(const UserInfoRecord& record)
{
    StoreLoginListEntry(LoginUid(), record.message);
    m_ownUser = record.user;
    // The assignment above overwrites the whole own record, status included. The login status is
    // put back before the tray tip and the presence are built.
    SetRecordText(m_ownUser.status, g_szLoginStatus);
    m_pTray->SetIcon(std::strcmp(g_szLoginStatus, "online") == 0 ? TrayIconKind::Online : TrayIconKind::Offline);
    m_pTray->SetTip(m_trayControl->TipText());
    const std::string nick(RecordText(m_ownUser.nick));
    m_presence->UpdateUserStatus(nick.c_str(), g_szLoginStatus);
    if (g_ClientSettings.bWebOption)
        m_webLinks->QueryWebMessageCountOnce();
}

int CMainDlg::OnQueryResult(const UserQueryRecord& record)
{
    switch (record.kind) {
    case USER_QUERY_KIND_STA:
        UpdateStrangerStatus(record.user.uid, record.user.status, record.user.presenceClass);
        return 1;
    case USER_QUERY_KIND_BSM:
        // Uid 10000 is the first one accepted. For 9999 nothing opens, yet the answer still counts
        // as handled and returns 1.
        if (record.user.uid >= kFirstQueryUid)
            OpenChatWindow(FindOrAddStranger(record.user.uid), nullptr);
        return 1;
    case USER_QUERY_KIND_QTC:
        if (record.user.uid >= kFirstQueryUid) {
            UserRecord* user = FindOrAddStranger(record.user.uid);
            if (CCallDialDlg* pad = m_dialPad->DialPad())
                pad->Close();
            OpenCallWindow(user);
        }
        return 1;
    case USER_QUERY_KIND_WEB_MESSAGES:
        m_webLinks->OnWebMessageCount(record.count);
        return 1;
    default:
        // Other kinds are search rows, taken only when the search recognises the serial. Returning
        // 0 tells the caller that nobody here took the answer.
        if (!m_search->TakesSearchRow(record.serial))
            return 0;
        m_listSearchResults.push_back(std::make_unique<UserRecord>(record.user));
        return 1;
    }
}

// The result need not be a stranger: a user FindUser already knows is returned from wherever it is
// kept, which avoids a second record. A new stranger gets the uid as its nick, so 10023 is shown
// as "10023" until details arrive.
UserRecord* CMainDlg::FindOrAddStranger(std::uint32_t uid)
{
    if (UserRecord* known = FindUser(uid))
        return known;
    UserRecord* stranger = AddTreeUser(&m_listStrangers, NewUser(uid, std::to_string(uid), ""), kKindStranger);
    m_storedLists.SaveStrangerRecord(uid);
    return stranger;
}

// Has to be called while the record is still alive, because a chat window may point to it through
// m_pPeer. A successor is the record that takes over; null means that none does, and a copy is
// made if a window needs one.
void CMainDlg::UserRecordLeaving(UserRecord& record, UserRecord* successor)
{
    CChatDlg* chat = FindChatWindow(record.uid);
    // The media route is forgotten only when neither a window nor a successor record still stands
    // for the user.
    if (chat == nullptr && successor == nullptr)
        m_media->ForgetMediaRoute(record.uid);
    // A window that already points to another record of this uid needs no change.
    if (chat == nullptr || chat->m_pPeer != &record)
        return;
    if (successor == nullptr) {
        // The window keeps talking to the user; the record lives on among the other users.
        auto kept = std::make_unique<UserRecord>(record);
        // The tree item belongs to the leaving record, so the copy must not refer to it.
        kept->treeItem = nullptr;
        successor = m_listOtherUsers.emplace_back(std::move(kept)).get();
    }
    chat->m_pPeer = successor;
    chat->OnPeerStatusChanged();
}
