#pragma once

#include "ClusterInviteEntry.h"
#include "ClusterNumberText.h"
#include "SectionPages.h"

#include <QPointer>

#include <cstdint>
#include <list>
#include <vector>

class CMenuXP;
class CTreeCtrlEx;
class IGroupPanelHost;
class QTreeWidgetItem;
struct UserRecord;

// One listed user (kind 1) or group (kind 2) of the recent contacts.
struct RecentEntry {
    std::uint32_t kind = 0;
    std::uint32_t uid = 0;
    std::uint32_t majorid = 0;
    std::uint32_t minorid = 0;
    QTreeWidgetItem* item = nullptr;
    int image = 3;
    bool flashing = false;
};

// Command ids of the panel's own menus, each menu in a range of its own, apart from the invite and
// move-to-group submenus (checked where the menus are built).
enum : unsigned {
    ID_RECENT_USER_FIRST = 3400,
    ID_RECENT_CHAT = ID_RECENT_USER_FIRST,
    ID_RECENT_ADD_FRIEND,
    ID_RECENT_DELETE_CONTACT,
    ID_RECENT_CONTACT_TO_BLACK,
    ID_RECENT_STRANGER_TO_BLACK,
    ID_RECENT_DELETE_STRANGER,
    ID_RECENT_HISTORY,
    ID_RECENT_CARD,
    ID_RECENT_DETAILS,
    ID_RECENT_USER_LAST = ID_RECENT_DETAILS,
    ID_RECENT_GROUP_FIRST = 3420,
    ID_RECENT_GROUP_CHAT = ID_RECENT_GROUP_FIRST,
    ID_RECENT_GROUP_REFRESH,
    ID_RECENT_GROUP_HISTORY,
    ID_RECENT_GROUP_SETTINGS,
    ID_RECENT_GROUP_DESTROY,
    ID_RECENT_GROUP_QUIT,
    ID_RECENT_GROUP_LAST = ID_RECENT_GROUP_QUIT,
};

// The section "最近联系人" (dialog 777): the users and groups dealt with last, newest first, kept across
// runs in the per-user settings.
class CRecentContactsPanel : public CSectionPage {
    Q_OBJECT

public:
    static constexpr int kTemplateId = 777;
    static constexpr int kMaxEntries = 30;
    static constexpr int kImageGroup = 8;

    explicit CRecentContactsPanel(QWidget* parent = nullptr);
    ~CRecentContactsPanel() override;

    // The window around the panel, called before Create; without it the panel only lists.
    void SetHost(IGroupPanelHost* host) { m_host = host; }

    // Read from and written to the user's settings store, which each opens and closes itself; reading
    // stops at the first entry that does not parse.
    void Load(std::uint32_t ownUid);
    void Store(std::uint32_t ownUid) const;

    void AddUser(std::uint32_t uid);
    void UpdateUser(const UserRecord* user);
    void RemoveUser(std::uint32_t uid);
    void StartFlash(std::uint32_t uid);
    void StopFlash(const UserRecord* user);
    void AddGroup(std::uint32_t majorid, std::uint32_t minorid);
    void UpdateGroup(std::uint32_t majorid, std::uint32_t minorid);
    void RemoveGroup(std::uint32_t majorid, std::uint32_t minorid);
    void ClearGroupMark(std::uint32_t majorid, std::uint32_t minorid) { SetGroupMark(majorid, minorid, 0); }
    // The blinking mark of a group with waiting messages, in step with the group list panel's.
    void SetGroupMark(std::uint32_t majorid, std::uint32_t minorid, int mark);
    // One step of the flashing of users whose message waits (every 400 ms while one flashes).
    void OnFlashTick();

    // The commands of the panel's menus, on the entry under the last click (see RecentContactsMenus.cpp).
    void OnCommand(unsigned id);
    // The menu shown now, else null.
    CMenuXP* Menu() const;

    const std::list<RecentEntry>& Entries() const { return m_entries; }
    CTreeCtrlEx* Tree() const { return m_tree; }
    bool Flashing() const { return m_flashTimer != 0; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::list<RecentEntry>::iterator Find(std::uint32_t kind, std::uint32_t uid, std::uint32_t majorid,
                                          std::uint32_t minorid);
    void PutAtHead(RecentEntry entry);
    void Erase(std::list<RecentEntry>::iterator it);
    const UserRecord* ListedUser(std::uint32_t uid) const;
    bool GroupKnown(std::uint32_t majorid, std::uint32_t minorid, QString* title) const;
    void ShowUser(RecentEntry& entry, const UserRecord& user);
    void ShowGroup(RecentEntry& entry);
    void OnDoubleClick(QTreeWidgetItem* item);
    void OnClick(QTreeWidgetItem* item, const QPoint& position);
    void ShowMenu(const QPoint& position);
    CMenuXP* BuildUserMenu(std::uint32_t uid);
    CMenuXP* BuildGroupMenu(std::uint32_t majorid, std::uint32_t minorid);
    void OnUserCommand(unsigned id, std::uint32_t uid);
    void OnGroupCommand(unsigned id, std::uint32_t majorid, std::uint32_t minorid);
    // Whether the library still has the group; says so over the panel and drops the entry when not.
    bool GroupStillThere(std::uint32_t majorid, std::uint32_t minorid);
    void ShowCard(const UserRecord& user, const QPoint& viewportPoint);
    std::list<RecentEntry>::iterator EntryOf(const QTreeWidgetItem* item);
    // Under an open settings store of the user.
    void ReadStoredEntries(std::uint32_t ownUid);
    void WriteStoredEntries(std::uint32_t ownUid) const;

    IGroupPanelHost* m_host = nullptr;
    CTreeCtrlEx* m_tree = nullptr;
    std::list<RecentEntry> m_entries;
    int m_flashTimer = 0;
    // The entry under the last click, by ids: its item may go while a menu is open.
    RecentEntry m_clicked;
    QPointer<CMenuXP> m_menu;
    std::vector<ClusterInviteEntry> m_inviteEntries;
};

// The image of a user by gender and presence: 0/1/3, or 4/5/7 for a gender value other than 0.
int RecentUserImage(const UserRecord& user);
