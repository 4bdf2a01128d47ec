#pragma once

#include "SectionPages.h"
#include "WinTypes.h"

#include <cstdint>
#include <list>
#include <vector>

class CHoverLabel;
class CRecentContactsPanel;
class CTreeCtrlEx;
class ClusterManager;
class IGroupPanelHost;
class QTreeWidgetItem;
struct ClusterNotice;
struct ClusterRecord;
struct UserRecord;
struct VorgrpEntries;

// One tree item of the panel. Records of the library can be freed by it at any time (a group destroyed
// or gone), so an entry keeps ids only and the record is looked up again at each use.
struct ClusterTreeEntry {
    QTreeWidgetItem* item = nullptr;
    int kind = 0; // 0 group, 1 member
    std::uint32_t uid = 0;
    std::uint32_t majorid = 0;
    std::uint32_t minorid = 0;
};

// Where the online block and the busy block of a group's members end (null when a block is empty).
struct ClusterTreeMarks {
    QTreeWidgetItem* lastOnline = nullptr;
    QTreeWidgetItem* lastBusy = nullptr;
    std::uint32_t majorid = 0;
    std::uint32_t minorid = 0;
};

// The section "服装行业群" (dialog 776): the user's groups and their members in one tree, online members
// first, then the otherwise present ones, then the offline ones. The group library reports to it; every
// operation does nothing while the library object is missing.
class CClusterListPanel : public CSectionPage {
    Q_OBJECT

public:
    static constexpr int kTemplateId = 776;
    static constexpr int kTreeId = 1524;
    static constexpr int kFindLinkId = 1526;
    static constexpr int kCreateLinkId = 1527;
    // Once after creation every group's members are shown again; the current group's presence is asked for
    // at the period.
    static constexpr UINT kRefreshAllDelay = 10000;
    static constexpr UINT kOnlineRefreshPeriod = 60000;

    explicit CClusterListPanel(QWidget* parent = nullptr);
    ~CClusterListPanel() override;

    // The window around the panel, called before Create; without it nothing reaches beyond the panel.
    void SetHost(IGroupPanelHost* host) { m_host = host; }
    // The library object and its exports, both null while there is none.
    void SetClusterManager(ClusterManager* manager, const VorgrpEntries* entries);
    ClusterManager* Manager() const { return m_manager; }
    CTreeCtrlEx* Tree() const { return m_tree; }
    std::uint32_t CurrentMajor() const { return m_currentMajor; }
    std::uint32_t CurrentMinor() const { return m_currentMinor; }

    void AddGroupItem(const ClusterRecord& group);
    void UpdateGroupItem(const ClusterRecord& group);
    void AddMemberItem(const ClusterRecord& group, const UserRecord& member);
    void RemoveMemberItem(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid);
    void RemoveGroupItem(std::uint32_t majorid, std::uint32_t minorid);
    void RefreshGroupMembers(const ClusterRecord& group);
    void ReinsertMember(const ClusterRecord& group, const UserRecord& member);
    void UpdateMemberText(const ClusterRecord& group, const UserRecord& member);
    UserRecord* FindMemberInGroups(std::uint32_t uid) const;

    void OpenGroupChatById(std::uint32_t majorid, std::uint32_t minorid);
    void OpenGroupChat();
    // The store's window of the group's messages.
    void ShowGroupHistory(std::uint32_t majorid, std::uint32_t minorid);

    // The library's notifications (WM_CLUSTER_EVENT); see ClusterListEvents.cpp.
    LRESULT OnClusterEvent(WPARAM code, LPARAM data);

    // The panel's menu commands and link clicks.
    void OnCommand(unsigned id);

    QTreeWidgetItem* GroupItem(std::uint32_t majorid, std::uint32_t minorid) const;
    QTreeWidgetItem* MemberItem(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    ClusterRecord* FindGroup(std::uint32_t majorid, std::uint32_t minorid) const;
    UserRecord* FindMember(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid) const;
    ClusterTreeMarks& MarksOf(std::uint32_t majorid, std::uint32_t minorid);
    const ClusterTreeEntry* EntryOf(const QTreeWidgetItem* item) const;
    void ForgetEntry(const QTreeWidgetItem* item);
    void ShowTreeMenu(const QPoint& position);
    void OnTreeDoubleClick(QTreeWidgetItem* item);
    void OnTreeClick(QTreeWidgetItem* item, const QPoint& position);
    void BlinkWaitingGroups();
    void QueueNotice(std::uint32_t kind, std::uint32_t uid, std::uint32_t majorid, std::uint32_t minorid,
                     const UserRecord* user, const ClusterRecord* group);
    void OnMemberLeft(const ClusterNotice& notice, bool queueWhenOwner, bool queueWhenSelfNotOwner);
    bool OwnsGroup(const ClusterRecord& group) const;
    CRecentContactsPanel* RecentPanel() const;
    void ViewMemberDetails(std::uint32_t uid);
    // The user picks contacts with the address book's chooser and the library invites each into the group.
    void InviteContacts(std::uint32_t majorid, std::uint32_t minorid);

    IGroupPanelHost* m_host = nullptr;
    ClusterManager* m_manager = nullptr;
    const VorgrpEntries* m_entries = nullptr;
    CTreeCtrlEx* m_tree = nullptr;
    CHoverLabel* m_findLink = nullptr;
    CHoverLabel* m_createLink = nullptr;
    int m_bandHeight = 25;
    std::list<ClusterTreeEntry> m_treeEntries;
    std::list<ClusterTreeMarks> m_marks;
    std::uint32_t m_currentMajor = 0;
    std::uint32_t m_currentMinor = 0;
    std::uint32_t m_currentUid = 0;
    QTreeWidgetItem* m_clickedItem = nullptr;
    int m_blinkTimer = 0;
    int m_refreshAllTimer = 0;
    int m_onlineTimer = 0;
};

// The group text "title(online/members)"; the signed-in user always counts as online.
QString ClusterItemText(const ClusterRecord& group, std::uint32_t ownUid);
// The member text "name(presence)"; the signed-in user always shows "在线".
QString ClusterMemberText(const UserRecord& member, std::uint32_t ownUid);
