#pragma once

#include "ContactGroups.h"
#include "ContactTreeCtrl.h"
#include "TreeUserStatus.h"
#include "UserLists.h"

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CStoredLists;
class QWidget;

// The server requests of the contact groups; each returns 1 when it was written to the server.
class IGroupRequests {
public:
    virtual ~IGroupRequests() = default;
    virtual int SendGroupAdd(const char* name) = 0;
    virtual int SendGroupDelete(const char* name) = 0;
    virtual int SendGroupRename(const char* oldName, const char* newName) = 0;
    virtual int SendGroupMove(const char* name, std::uint32_t uid) = 0;
};

// One contact's reported presence.
struct PresenceChange {
    std::uint32_t uid = 0;
    std::string status;
    std::string uip;
};

// Commands of the contact groups.
constexpr unsigned ID_CREATE_GROUP = 32797;
constexpr unsigned ID_DELETE_GROUP = 32835;
constexpr unsigned ID_RENAME_GROUP = 32836;
constexpr unsigned ID_MOVE_TO_GROUP_BASE = 6274;
constexpr unsigned ID_MOVE_TO_GROUP_FIRST = 6524;
constexpr unsigned ID_MOVE_TO_GROUP_LAST = 6624;

// Tree images of the roots and groups (closed, open) and of users by presence.
constexpr int kGroupImage = 12;
constexpr int kGroupOpenImage = 13;

// The main window's side of the contact tree: it owns the user lists, places every user's item, keeps
// the members of a group ordered by presence and the group counters current, and carries out the
// group operations that go through the server. The main window derives from it and attaches its
// tree, its stored lists and its requests.
class CContactTreeHost : public CUserLists, public IContactTreeOwner, public ITreeUserStatus {
public:
    CContactTreeHost();
    ~CContactTreeHost() override;
    CContactTreeHost(const CContactTreeHost&) = delete;
    CContactTreeHost& operator=(const CContactTreeHost&) = delete;

    // dialogParent owns the questions asked before a group is deleted.
    void AttachContactTree(CContactTreeCtrl* tree, CStoredLists* storedLists, IGroupRequests* requests,
                           QWidget* dialogParent);
    CContactTreeCtrl* ContactTree() const { return m_pTree; }

    // The three roots, made once after the login.
    void InitContactTreeRoots();
    // Fills the tree from the lists: the groups, the contacts in their groups, the blacklist and the
    // strangers that are in no other list; then the group counters.
    void FillContactTree();

    // Appends the record to the list and places its item under the root of where (0 contacts,
    // 1 blacklist, any other the strangers).
    UserRecord* AddTreeUser(UserList* list, std::unique_ptr<UserRecord> record, int where);
    // Takes the user out of the list and its item out of the tree; whoever holds the record is told
    // first (successor: the user's record from now on, null for none). Every removal of a user goes
    // through here.
    std::unique_ptr<UserRecord> ReleaseUser(UserList& list, std::uint32_t uid, UserRecord* successor);
    // Deletes the record's tree item.
    void DropTreeItem(UserRecord& record);
    // A change that comes while a burst is under way waits behind it.
    void UpdateTreeUser(std::uint32_t uid, const char* status, const char* uip) override;
    // Applies a burst of presence changes in the order given, a slice per turn of the event loop: each
    // slice settles the order of its groups once and the view hears of it once, so that no turn holds
    // the window for long. Changes given while a burst is under way wait behind it.
    void UpdateTreeUsers(std::vector<PresenceChange> changes);
    // Bursts up to this size are applied change by change.
    static constexpr std::size_t kLoneChanges = 16;
    // Most changes one turn applies, and the time after which it leaves the rest to the next turn.
    static constexpr std::size_t kSliceChanges = 4096;
    static constexpr std::uint32_t kSliceMs = 8;
    // The changes given and not yet applied, oldest first.
    std::span<const PresenceChange> PendingPresence() const;
    // Runs the next slice of a burst; by default a queued call, so that input and painting come between.
    using TurnPoster = std::function<void(std::function<void()>)>;
    void SetTurnPoster(TurnPoster poster) { m_postTurn = std::move(poster); }
    int RepositionTreeUser(UserRecord* record);
    HTREEITEM FindGroupItem(const char* name, int onlineDelta, int totalDelta, int relabel);
    void RecountGroup(const char* name);
    void ExpandUserGroup(std::uint32_t uid);
    // The record's item: display name with the presence suffix (users only), icon by presence and
    // gender; sets the record's presence class from its keyword.
    void ApplyUserStatus(UserRecord& record);
    // Redraws the user's tree item, when it has one.
    void RedrawTreeUser(UserRecord& record);
    int UpdateStrangerStatus(std::uint32_t uid, const char* status, std::uint32_t presenceClass);
    void RepositionStranger(UserRecord& record);

    // Group commands.
    void OnCreateGroup();
    void OnDeleteGroup();
    void OnRenameGroup();
    void OnMoveToGroup(unsigned command);
    int OnGroupRequestAck(const char* tid);
    int OnGroupRequestRefused(const char* tid);
    // The connection went: a group request in flight is given up, and every group shows no member
    // online (its item under its stored name, as a rename in flight never happened).
    void ShowGroupsOffline();
    void SetGroupOfMembers(HTREEITEM groupItem, const char* name);
    void RemoveGroupMembers(HTREEITEM groupItem);
    // The tree's keys: true when the key was used.
    bool HandleTreeKey(int key);

    // IContactTreeOwner
    void CollapseAllGroups() override;
    void ChangeUserList(int sourceKind, int toBlack, std::uint32_t uid) override;
    int MoveContactToGroup(const char* groupName, std::uint32_t uid) override;
    int IsGroupNameTaken(const char* name, std::uint32_t groupId) override;
    int RequestGroupRename(const char* oldName, const char* newName, std::uint32_t groupId) override;
    bool IsGroupRequestPending() const override { return m_groupRequests.Pending(); }
    void EndGroupRenaming() override { m_bRenamingGroup = 0; }
    UserRecord* FindContactRecord(std::uint32_t uid) override { return FindContact(uid); }
    UserRecord* FindGroupRecord(std::uint32_t groupId) override;

    const CGroupRequests& GroupRequests() const { return m_groupRequests; }

    HTREEITEM m_hContactRoot = nullptr;
    HTREEITEM m_hBlackRoot = nullptr;
    HTREEITEM m_hStrangerRoot = nullptr;
    int m_bRenamingGroup = 0;
    // The item data under the last right-click in the tree.
    std::uint32_t m_dwMenuContactUid = 0;
    // The user among it, else 0.
    std::uint32_t MenuUserUid() const { return m_dwMenuContactUid >= kFirstUserUid ? m_dwMenuContactUid : 0; }

protected:
    // The record's presence is about to be applied (the own uid may be among the lists).
    virtual void UserStatusApplying(const UserRecord& record) { (void)record; }
    // A chat window of the uid and the other views of the user show the user's new presence.
    virtual void RefreshChatPeer(std::uint32_t uid);
    // The record is about to be freed; successor (null when none) is the user's record from now on.
    // Whoever still points to the record lets go of it here.
    virtual void UserRecordLeaving(UserRecord& record, UserRecord* successor);

private:
    HTREEITEM InsertUserItem(UserRecord& record, HTREEITEM parent, bool withSuffix);
    // Moves the record's item among its siblings by presence class; members gives the siblings' classes.
    int RepositionAmong(UserRecord& record, const UserList* members);
    // The move alone, without showing the record again; false where nothing could be placed.
    bool MoveAmong(const UserRecord& record, const UserList* members);
    HTREEITEM InsertGroupItem(UserRecord& group);
    UserRecord* GroupOfItem(HTREEITEM item);
    void Relabel(UserRecord& group);
    void ClearRootChildren();
    std::vector<std::uint32_t> ChildUids(HTREEITEM parent) const;
    struct PresenceBurst;
    // Applies changes from the front until the slice's budget is spent; the number applied.
    std::size_t ApplyPresenceSlice(std::span<const PresenceChange> changes);
    void RunPresenceTurn();
    void PostPresenceTurn();
    void DropPendingPresence();
    // The children of the burst's touched parent at index touched, as their rows before the burst, in
    // their order after it.
    std::vector<int> OrderAfterBurst(const PresenceBurst& burst, std::size_t touched) const;
    void OnGroupAdded();
    void OnGroupDeleted();
    void OnGroupRenamed();
    void OnContactMoved();
    // The user finds the groups he left open open again at his next login.
    void RememberOpenGroups();
    void RestoreOpenGroups();

    CContactTreeCtrl* m_pTree = nullptr;
    CStoredLists* m_pStoredLists = nullptr;
    IGroupRequests* m_pRequests = nullptr;
    QWidget* m_pDialogParent = nullptr;
    CGroupRequests m_groupRequests;
    bool m_bRestoringOpenGroups = false;
    // The burst being applied: the changes from m_nPresenceDone on wait for their turn.
    std::vector<PresenceChange> m_pendingPresence;
    std::size_t m_nPresenceDone = 0;
    bool m_bPresenceTurnPosted = false;
    TurnPoster m_postTurn;
    // Turns posted by default go when the host goes.
    QObject m_turnContext;
};

// The pictures of the contact tree: presence icons for men (0 to 5) and women (6 to 11) and the
// closed and open group folders (12, 13).
std::vector<QPixmap> MakeContactTreeImages();
