#pragma once

#include "ServerEvents.h"
#include "UserList.h"

#include <cstdint>
#include <memory>

class CInfoRequestWorker;
class CMainDlg;

// The lists, groups and user details from the server and the users' queries: the contact and black lists
// fill the tree once both are complete; the details of every listed user are asked for on a worker at the
// first login; fresh details go wherever the user shows; a user in no list becomes a stranger.
class CContactListController {
public:
    explicit CContactListController(CMainDlg& main);
    ~CContactListController();

    int OnContactListEntry(const ContactListRecord& record);
    int OnGroupListEntry(const ContactListRecord& record);
    void OnUserListMessage();
    int OnUserInfo(const UserInfoRecord& record);
    // 0 for a row of an older search.
    int OnQueryResult(const UserQueryRecord& record);
    // The contact and black lists of this run were applied to the tree.
    bool ListsApplied() const { return m_bListsApplied != 0; }
    // After a relogin: lists that had not come whole when the connection dropped are asked for again.
    void ResumeLists();
    // Asks for the details of every contact and blacklisted user on a worker; StopRequestAllInfo ends it.
    void StartRequestAllInfo();
    void StopRequestAllInfo();
    CInfoRequestWorker* InfoRequestWorker() const { return m_infoWorker.get(); }
    // The user's record, made an unknown user (in the tree and the store) when it is in no list.
    UserRecord* FindOrAddStranger(std::uint32_t uid);
    // A user's changed details, shown everywhere the user shows; 0 for a null record.
    int ApplyUserInfoUpdate(UserRecord* record);
    // The same, except in the conference windows.
    void ShowUserDetailsOutsideConferences(UserRecord& record);
    // The user's copies among the group members take the record, and the group panel shows them anew.
    void GroupPanelUpdateMember(const UserRecord& record);

private:
    UserRecord* AddListEntry(UserList& list, const ContactListRecord& record);
    UserRecord* FindListedUser(std::uint32_t uid, int& kind);
    void RefreshListedUser(UserRecord& record, const UserRecord& details, int kind);
    void OnOwnUserInfo(const UserInfoRecord& record);

    CMainDlg& m_main;
    std::unique_ptr<CInfoRequestWorker> m_infoWorker;
    std::uint32_t m_nNextEntryId = 250;
    // List entries received in this run; the contact and black lists are complete; they were applied.
    int m_nListEntries = 0;
    int m_bContactListDone = 0;
    int m_bBlackListDone = 0;
    int m_bListsApplied = 0;
    bool m_bListStoreOpen = false;
};
