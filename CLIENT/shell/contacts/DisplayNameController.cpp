/*
 * Asks the server for display names and spreads the received ones through the program. A message
 * enters at OnMrdMessage, whose routes object hands a name to ApplyDisplayName. The login user's
 * own name goes to the settings, the own record and the header; another user's goes to the record,
 * the views, the store, the groups and the conference window, in that order. The display-name mode
 * gates the requests, not the applying of a name that arrives.
 */
#include "DisplayNameController.h"

#include "ChargeCenter.h"
#include "ChatDlg.h"
#include "ClientSettings.h"
#include "ContactTreeCtrl.h"
#include "GbkText.h"
#include "MrdMessages.h"
#include "NeighbourServices.h"
#include "OpenChatWindows.h"
#include "PresenceStatus.h"
#include "ProtoPacket.h"
#include "SessionState.h"
#include "UserLists.h"
#include "UserRecord.h"
#include "UserSettings.h"
#include "VideoMeetDlg.h"
#include "VorgrpApi.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcDisplayNames, "vorlan.main.displaynames")

// The per-user switch of the display-name service; off unless the user's settings say "true".
constexpr char kDisplayNameModeKey[] = "display_name_mode";
constexpr char kOwnDisplayNameKey[] = "private_sign";

// The received "MRD" packets: display names to their controller, charge answers to the tutoring record.
class CMainMrdRoutes final : public IMrdRoutes {
public:
    explicit CMainMrdRoutes(CDisplayNameController& names) : m_names(names) {}
    bool ApplyDisplayName(std::uint32_t uid, const char* displayName) override
    {
        m_names.ApplyDisplayName(uid, displayName);
        return true;
    }
    void OnChargeInformation(CProtoPacket& packet) override { ProgramChargeCenter().ParseChargeInformation(packet); }
    void OnChargeTradeReply(CProtoPacket& packet) override { ProgramChargeCenter().OnChargeTradeReply(packet); }

private:
    CDisplayNameController& m_names;
};

} // namespace

CDisplayNameController::CDisplayNameController(CUserLists& users, IOpenChatWindows& chats, IGroupLibrary& groups,
                                               std::function<CContactTreeCtrl*()> tree,
                                               std::function<void(const UserRecord*)> recentUpdate,
                                               std::function<void()> applySignature,
                                               std::function<CVideoMeetDlg*()> currentRoom)
    : m_users(users), m_chats(chats), m_groups(groups), m_tree(std::move(tree)),
      m_recentUpdate(std::move(recentUpdate)), m_applySignature(std::move(applySignature)),
      m_currentRoom(std::move(currentRoom))
{
}

int CDisplayNameController::OnMrdMessage(const char* text)
{
    // The routes live for this one call and hold a reference to this controller, so a display name
    // comes back into ApplyDisplayName.
    CMainMrdRoutes routes(*this);
    return ProcessMRD(text, &routes);
}

bool CDisplayNameController::DisplayNameMode() const
{
    char text[16] = {};
    // The tests run left to right: with no login uid the store is not read, and a setting that
    // cannot be read counts as off.
    return g_dwLoginUid != 0 && GetTextParam(g_dwLoginUid, kDisplayNameModeKey, text, sizeof text)
           && StoredTextIsTrue(text);
}

void CDisplayNameController::RequestDisplayName(std::uint32_t uid)
{
    // A zero uid or a switched-off mode ends the chain before sending, so the log line below
    // reports failed sends alone.
    if (uid != 0 && DisplayNameMode() && !SendMrdGetDisplayName(ProgramSeqCounter(), uid))
        qCInfo(lcDisplayNames) << "display name request for" << uid << "not sent";
}

void CDisplayNameController::ShowUserSignName(UserRecord& user)
{
    CContactTreeCtrl* tree = m_tree();
    if (tree && user.treeItem) {
        char status[64] = {};
        GetStatusDisplayText(user.status, status, sizeof status);
        // A display name "Ann" with the status text "Busy" gives the item "Ann(Busy)".
        tree->SetItemText(static_cast<HTREEITEM>(user.treeItem),
                          GbkToQString(GetUserDisplayName(&user) + "(" + status + ")"));
    }
    // Runs without a tree or tree item too, so the recent contacts and an open chat window still
    // follow.
    m_recentUpdate(&user);
    if (CChatDlg* chat = m_chats.FindChatWindow(user.uid))
        chat->OnPeerStatusChanged();
}

void CDisplayNameController::ApplyDisplayName(std::uint32_t uid, const char* text)
{
    if (!text)
        return;
    if (uid == g_dwLoginUid) {
        // Both copies in memory take the name before the store is tried, so they keep it even when
        // storing fails.
        SetRecordText(g_Settings.szSignName, text);
        SetRecordText(m_users.m_ownUser.signName, text);
        // Only a name that is kept is shown: the header and the groups follow the store.
        if (SetTextParam(g_dwLoginUid, kOwnDisplayNameKey, text))
            m_applySignature();
        else
            qCWarning(lcDisplayNames) << "own display name not stored";
        return;
    }
    UserRecord* user = m_users.FindUser(uid);
    if (user) {
        // An empty name puts the nick in the record, while the store, groups and room below still
        // work with the empty text.
        SetRecordText(user->signName, *text ? std::string_view(text) : std::string_view(user->nick));
        ShowUserSignName(*user);
    }
    if (!OpenUserStore(g_dwLoginUid)) {
        qCWarning(lcDisplayNames) << "display name of" << uid << "not stored: the settings store does not open";
        return;
    }
    // An empty name leaves nothing to keep; the others still hear of it.
    const bool saved = !*text || SaveSignName(uid, text);
    // The close stands left of the || so that it runs after a failed save as well; swapped, a
    // failed save would leave the store open.
    if (!CloseUserStore(g_dwLoginUid) || !saved) {
        qCWarning(lcDisplayNames) << "display name of" << uid << "not stored";
        return;
    }
    if (ClusterManager* manager = m_groups.Manager(); manager && m_groups.Entries())
        m_groups.Entries()->ClusterManager_UpdateMemberSignature(manager, uid, text, user ? user->signContent : "");
    CVideoMeetDlg* room = m_currentRoom();
    const ConferenceMember* member = room ? room->FindMember(uid) : nullptr;
    // A member can come only from a room, so the room needs no null test below.
    if (!member)
        return;
    // A member in no list keeps the gender and nick the room knows.
    const UserRecord& known = user ? *user : member->user;
    // The copy is null-terminated and stays valid while the room updates the member that known may
    // refer to.
    const std::string nick(RecordText(known.nick));
    room->UpdateMemberInfo(uid, known.gender, nick.c_str(), text);
}
