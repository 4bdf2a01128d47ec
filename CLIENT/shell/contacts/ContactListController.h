#pragma once

#include "ServerEvents.h"
#include "UserList.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class CContactTreeHost;
class CInfoRequestWorker;
class CPresenceController;
class CStoredLists;
class IGroupLibrary;
class IMainTray;
class IPeerServices;
class QObject;

// What the lists ask of the windows around them, each when they need it.
struct ContactListHooks {
    // The lists were applied: the program links that waited for them run.
    std::function<void()> runWaitingLinks;
    std::function<void()> hideWaitingPage;
    // The call page, when there is one, fills anew with the calls of the contacts now known.
    std::function<void()> refillCallPage;
    std::function<void()> queryFirstStrangerStatus;
    // The timer that releases the messages held until the lists came, after this many milliseconds.
    std::function<void(unsigned)> releaseHeldAfter;
    std::function<void()> queryAllRemarkBackups;
    std::function<void(std::uint32_t)> forgetUserLink;
    std::function<void(std::uint32_t)> requestDisplayName;
    // Fresh details of a user: in the conference windows, in the user's detail window when one is open, in
    // the contact viewer, in the find-user wizard.
    std::function<void(const UserRecord&)> updateConferenceMember;
    std::function<void(const UserRecord&)> showInDetailWindow;
    std::function<void(const UserRecord&)> passToContactViewer;
    std::function<void(const UserRecord&)> passToSearch;
    // The details asked for a contact request: its open notice takes them (false when none is open), else
    // a detail window shows them.
    std::function<bool(const UserRecord&)> passToRequestNotice;
    std::function<void(const UserRecord&)> openDetailWindow;
    // The chat and the user card show the user's record anew.
    std::function<void(std::uint32_t)> refreshChatPeer;
    std::function<void(std::uint32_t)> refreshCard;
    std::function<QString()> trayTip;
    // The count of the site messages: asked for once, and its answer.
    std::function<void()> queryWebMessageCount;
    std::function<void(int)> webMessageCount;
    std::function<void(UserRecord*)> openChat;
    // A call from the find-user answer: an open dial pad closes and the user's call window opens.
    std::function<void(UserRecord*)> openCallWindow;
    // Whether a query answer's serial is the find-user wizard's current search.
    std::function<bool(std::int32_t)> takesSearchRow;
};

// The lists, groups and user details from the server and the users' queries: the contact and black lists
// fill the tree once both are complete; the details of every listed user are asked for on a worker at the
// first login; fresh details go wherever the user shows; a user in no list becomes a stranger.
class CContactListController {
public:
    // context owns the details worker's notifications.
    CContactListController(CContactTreeHost& tree, CStoredLists& stored, CPresenceController& presence,
                           IPeerServices& peers, IGroupLibrary& groups, IMainTray& tray, QObject& context,
                           ContactListHooks hooks);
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

    CContactTreeHost& m_tree;
    CStoredLists& m_stored;
    CPresenceController& m_presence;
    IPeerServices& m_peers;
    IGroupLibrary& m_groups;
    IMainTray& m_tray;
    QObject& m_context;
    ContactListHooks m_hooks;
    std::unique_ptr<CInfoRequestWorker> m_infoWorker;
    std::uint32_t m_nNextEntryId = 250;
    // List entries received in this run; the contact and black lists are complete; they were applied.
    int m_nListEntries = 0;
    int m_bContactListDone = 0;
    int m_bBlackListDone = 0;
    int m_bListsApplied = 0;
    bool m_bListStoreOpen = false;
};
