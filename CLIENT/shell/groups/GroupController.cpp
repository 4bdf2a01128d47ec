/*
 * Connects the main window to the group library in both directions. Incoming packets go to the
 * library or, before its object exists, to the early queue; events from the library become server
 * requests, a new send-key setting or calls on the group list panel. Notices, chats and
 * invitations open through the library's entry table, with the manager as first argument; both are
 * fetched afresh for each action because they can be null. Building an invite submenu fills the
 * entry list that the later invite command searches and then empties.
 */
#include "GroupController.h"

#include "ClusterEvents.h"
#include "ClusterListPanel.h"
#include "ClusterManager.h"
#include "ClusterPacket.h"
#include "ClusterRecord.h"
#include "CommandMessage.h"
#include "ContactAdder.h"
#include "EarlyGroupPackets.h"
#include "GbkText.h"
#include "MenuXP.h"
#include "MessageBoxes.h"
#include "NeighbourServices.h"
#include "SendKeyMenu.h"
#include "ServerConnection.h"
#include "UserLists.h"
#include "UserSettings.h"
#include "VorgrpApi.h"
#include "WaitingItem.h"
#include "WaitingItems.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstring>
#include <utility>

Q_LOGGING_CATEGORY(lcMainGroups, "vorlan.main.groups")

namespace {

// A request of the group library goes to the server only as one whole "CLT" or "INF" message.
bool IsGroupRequestText(const char* text, int& length)
{
    if (!text)
        return false;
    // The scan stops at the buffer size, so a text with no terminator within that range is not
    // read any further.
    const int total = static_cast<int>(strnlen(text, CMD_MSG_BUFFER_SIZE));
    int fields = 0;
    // The length found by the check must equal the whole text, so a complete message with more
    // characters behind it is refused as well.
    if (CommandMessageCheck(text, total, &fields, &length) != CMD_MSG_CHECK_COMPLETE || length != total)
        return false;
    char command[4] = {};
    return CommandMessageGetCommand(text, command, sizeof command) == 1
        && (std::strcmp(command, "CLT") == 0 || std::strcmp(command, "INF") == 0);
}

} // namespace

// The services are kept as references and must outlive the controller. The two functions are
// called at each use, so they may give a different panel or contact every time.
CGroupController::CGroupController(const CUserLists& users, IContactAdder& contacts, IWaitingItems& waiting,
                                   IGroupLibrary& groups, QWidget* window,
                                   std::function<CClusterListPanel*()> groupList,
                                   std::function<std::uint32_t()> menuContact)
    : m_users(users), m_contacts(contacts), m_waiting(waiting), m_groups(groups), m_window(window),
      m_groupList(std::move(groupList)), m_menuContact(std::move(menuContact))
{
}

int CGroupController::OnClusterPacket(const ClusterPacketBlock& block)
{
    if (!m_groups.Exists()) {
        QueueEarlyGroupPacket(block);
        return 1;
    }
    // Older packets must reach the library before this one to keep the arrival order. The first
    // replay closes the queue, so on later packets this call returns at once.
    ReplayEarlyGroupPackets(m_groups);
    return m_groups.OnClusterPacket(block);
}

LRESULT CGroupController::OnClusterEvent(WPARAM code, LPARAM data)
{
    if (code != CLUSTER_EVT_SEND_PACKET) {
        if (code == CLUSTER_EVT_SEND_KEY) {
            // The choice made in a group chat window is the user's preference for every chat window.
            if (SetSendKeyMode(static_cast<int>(data)))
                SetGroupSendKeyMode(static_cast<int>(data));
            return 0;
        }
        // The panel may not exist at this moment; the event is then answered with 0.
        CClusterListPanel* panel = m_groupList();
        return panel ? panel->OnClusterEvent(code, data) : 0;
    }
    const char* text = reinterpret_cast<const char*>(data);
    int length = 0;
    if (!IsGroupRequestText(text, length)) {
        qCWarning(lcMainGroups) << "group library request refused: not one whole group message";
        return 0;
    }
    return SendToServer(text, length);
}

void CGroupController::SetGroupSendKeyMode(int mode)
{
    // Without a manager the mode is not stored here; a manager made later gets its mode from the
    // start data.
    if (ClusterManager* manager = m_groups.Manager())
        manager->m_sendKeyMode = static_cast<std::uint32_t>(mode);
}

void CGroupController::OpenClusterNotice()
{
    const WaitingItem* item = m_waiting.Take(0, 2);
    m_waiting.EndBlinkingWhenNothingWaits();
    ClusterManager* manager = m_groups.Manager();
    const VorgrpEntries* calls = m_groups.Entries();
    if (!item || !manager || !calls)
        return;
    const std::uint32_t major = item->groupMajor;
    const std::uint32_t minor = item->groupMinor;
    const char* name = item->firstText;
    const char* group = item->text;
    switch (item->kind) {
    case 13:
        calls->ClusterManager_ShowMemberQuitNotice(manager, item->uid, name, major, minor, group);
        break;
    case 14:
        calls->ClusterManager_ShowMemberJoinedNotice(manager, item->uid, name, major, minor, group);
        break;
    case 15:
        calls->ClusterManager_ShowSelfQuitNotice(manager, item->uid, name, major, minor, group);
        break;
    case 16:
        calls->ClusterManager_ShowDestroyedNotice(manager, item->uid, name, major, minor, group);
        break;
    case 17:
        // Here the group's ids come before the user's uid, the reverse of the notice calls above.
        calls->ClusterManager_ShowApplicationDlg(manager, major, minor, item->uid, 1, name, nullptr);
        break;
    case 18:
    case 19:
        // Kinds 18 and 19 differ only in the last argument: 1 for an accepted application, 0 for a
        // refused one.
        calls->ClusterManager_ShowApplyResultNotice(manager, item->uid, name, major, minor, group,
                                                    item->kind == 18 ? 1 : 0);
        break;
    case 20:
        calls->ClusterManager_ShowInvitationDlg(manager, major, minor, "", item->uid, name, nullptr);
        break;
    default:
        qCInfo(lcMainGroups) << "waiting group notice of kind" << item->kind << "dropped";
        break;
    }
}

void CGroupController::OpenClusterMessages(std::uint32_t majorId, std::uint32_t minorId)
{
    // One item is taken even when the library object is missing; the chat window opens only if
    // there was such an item.
    const WaitingItem* item = m_waiting.TakeClusterMessage(majorId, minorId);
    ClusterManager* manager = m_groups.Manager();
    if (item && manager && m_groups.Entries()) {
        m_groups.Entries()->ClusterManager_OpenChatWindow(manager, majorId, minorId);
        // The chat window is already open for this group, so its remaining items are taken one by
        // one and discarded until none is left.
        while (m_waiting.TakeClusterMessage(majorId, minorId))
            ;
    }
    m_waiting.EndBlinkingWhenNothingWaits();
}

void CGroupController::OpenClusterFromCommand(std::uint32_t majorId, std::uint32_t minorId)
{
    ClusterManager* manager = m_groups.Manager();
    const VorgrpEntries* calls = m_groups.Entries();
    if (!manager || !calls)
        return;
    const ClusterRecord* group = calls->ClusterManager_FindCluster(manager, majorId, minorId);
    if (!group) {
        // Not one of the user's groups: joining it takes an application to its managers.
        calls->ClusterManager_OpenUnlistedCluster(manager, majorId, minorId, "");
        calls->ClusterManager_ShowApplyDlg(manager, majorId, minorId, m_window);
        return;
    }
    // A group without receive settings counts as not quiet. A quiet group opens its chat directly
    // even when messages wait, which leaves its waiting items in place.
    const bool quiet = group->receiveSettings && group->receiveSettings->receiveType == 2;
    if (!quiet && !group->waitingMessages.empty())
        OpenClusterMessages(majorId, minorId);
    else
        calls->ClusterManager_OpenChatWindow(manager, majorId, minorId);
}

void CGroupController::AddFriendFromCluster(std::uint32_t uid, QWidget* parent)
{
    if (m_users.FindContact(uid)) {
        ResMessageBox(32817, 32829, parent, MB_OK | MB_ICONINFORMATION);
        return;
    }
    // The second argument tells the adder whether the user is on the blacklist now: 1 if so,
    // otherwise 0.
    m_contacts.AddContact(uid, FindUserInList(&m_users.m_listBlack, uid) ? 1 : 0);
}

CMenuXP* CGroupController::BuildInviteToClusterMenu(QWidget* parent)
{
    // The main window's menu uses the controller's own entry list, the same one
    // OnInviteToClusterCommand searches later.
    return BuildInviteToClusterMenu(parent, m_menuContact(), m_inviteEntries);
}

CMenuXP* CGroupController::BuildInviteToClusterMenu(QWidget* parent, std::uint32_t uid,
                                                    std::vector<ClusterInviteEntry>& entries)
{
    ClusterManager* manager = m_groups.Manager();
    const VorgrpEntries* calls = m_groups.Entries();
    if (!manager || !calls)
        return nullptr;
    entries.clear();
    auto* menu = new CMenuXP(parent);
    menu->setObjectName(QStringLiteral("inviteToClusterMenu"));
    for (const ClusterRecord* group = calls->ClusterManager_GetFirstCluster(manager, nullptr); group;
         group = calls->ClusterManager_GetClusterAt(manager, nullptr)) {
        // The signed-in user may invite as owner or as one of the vice managers; other groups are
        // skipped and use up no index.
        const bool manages = group->ownerUid == g_dwLoginUid
            || std::find(group->viceManagers.begin(), group->viceManagers.end(), g_dwLoginUid)
                != group->viceManagers.end();
        if (!manages)
            continue;
        // Tests the id the next entry would get before anything is added. With two entries present
        // that is the first id plus 3, and the loop ends if it lies beyond the last id.
        if (ID_INVITE_TO_CLUSTER_FIRST + entries.size() + 1 > ID_INVITE_TO_CLUSTER_LAST) {
            qCInfo(lcMainGroups) << "invite submenu full; further groups left out";
            break;
        }
        // An untitled group shows its number, the minor id padded to two digits: major 1234 and
        // minor 5 give "123405".
        const QString title = RecordText(group->title).empty()
            ? QStringLiteral("%1%2").arg(group->majorid).arg(group->minorid, 2, 10, QLatin1Char('0'))
            : GbkToQString(RecordText(group->title));
        // Indexes start at 1, so the first id of the range itself is never given to an item.
        const auto index = static_cast<std::uint32_t>(entries.size() + 1);
        entries.push_back({index, group->majorid, group->minorid, uid});
        const unsigned id = ID_INVITE_TO_CLUSTER_FIRST + index;
        menu->AppendItem(id, title);
        // A check mark shows that the contact is already a member of this group; the item stays in
        // the menu.
        if (calls->ClusterManager_FindMember(manager, group->majorid, group->minorid, uid))
            menu->CheckMenuItem(id, true);
    }
    return menu;
}

void CGroupController::OnInviteToClusterCommand(unsigned id)
{
    InviteToCluster(id, m_inviteEntries);
}

void CGroupController::InviteToCluster(unsigned id, std::vector<ClusterInviteEntry>& entries)
{
    ClusterManager* manager = m_groups.Manager();
    const VorgrpEntries* calls = m_groups.Entries();
    // The subtraction is unsigned: the first id of the range gives 0, which matches no entry, and
    // an id just below it wraps to a huge index that matches none either.
    const std::uint32_t index = id - ID_INVITE_TO_CLUSTER_FIRST;
    const auto entry =
        std::find_if(entries.begin(), entries.end(), [index](const ClusterInviteEntry& e) { return e.index == index; });
    if (manager && calls && entry != entries.end())
        calls->ClusterManager_ShowInviteDlg(manager, entry->majorId, entry->minorId, entry->uid);
    // The entries go even when nothing matched, so the submenu must be built again before another
    // command can find its group. This has to follow the dialog call, which still reads the entry.
    entries.clear();
}
