/*
 * Gathers the contacts' presence changes into bursts for the tree, and carries the user's own
 * status from the menu or the idle check to the server. OnPresenceChange fills m_presenceBurst and
 * queues FlushPresenceBurst, which settles sound, popup and peer links before the tree gets the
 * whole list. Own status changes pass through OnStatusCommand, which writes g_szLoginStatus before
 * it sends or reconnects. ApplyOwnStatus copies that global into the own record, the tray and the
 * header.
 */
#include "PresenceController.h"

#include "ClientSettings.h"
#include "ContactTreeHost.h"
#include "EventSound.h"
#include "GbkText.h"
#include "IdleMonitor.h"
#include "MainRequests.h"
#include "MenuXP.h"
#include "MessageBoxes.h"
#include "NeighbourServices.h"
#include "OwnStatusLine.h"
#include "PresenceStatus.h"
#include "SessionState.h"
#include "StatusMenu.h"
#include "TimerSource.h"
#include "TrayStatusIcon.h"
#include "UserSettings.h"

#include <QCursor>

#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

constexpr int kOnlineSound = 5;

// A hidden contact counts as gone, just like one who signed out. An empty keyword is not offline,
// which is why PresencePopup tests for it separately.
bool IsOffline(std::string_view keyword)
{
    return keyword == "hide" || keyword == "logout";
}

} // namespace

// The references are kept and not owned, so the objects behind them must outlive the controller.
CPresenceController::CPresenceController(CContactTreeHost& tree, UserRecord& own, IPeerServices& peers, IMainTray& tray,
                                         INotifyPopup& popup, IIdleMonitor& idle, QWidget* window, PresenceHooks hooks)
    : m_tree(tree), m_own(own), m_peers(peers), m_tray(tray), m_popup(popup), m_idleMonitor(idle), m_window(window),
      m_hooks(std::move(hooks))
{
}

int CPresenceController::OnPresenceChange(const PresenceRecord& record)
{
    // The changes of one round of events are applied together, at its end or before any other server
    // event, so that a burst re-sorts the tree once and events keep their order.
    m_presenceBurst.push_back(record);
    // Only the first record of a burst queues the flush; later ones find it pending. If the burst
    // is flushed directly before that, the queued call meets an empty vector and returns.
    if (m_presenceBurst.size() == 1)
        QMetaObject::invokeMethod(
            m_window, [this] { FlushPresenceBurst(); }, Qt::QueuedConnection);
    return 1;
}

// "away" to "hide" gives the offline popup, while "hide" to "logout" gives none because the
// contact already looked gone.
std::optional<PopupContent> CPresenceController::PresencePopup(const UserRecord& contact, std::string_view keyword,
                                                               std::string_view before) const
{
    if (!m_hooks.loginSettled() || !g_Settings.bOnlineCardTip)
        return std::nullopt;
    const QString name = GbkToQString(GetUserDisplayName(&contact));
    if (keyword == "online")
        return PopupContent{POPUP_KIND_CONTACT_ONLINE, QStringLiteral("上线提示"),
                            QStringLiteral("\n用户 %1 刚刚登录。\n").arg(name), {}, contact.uid};
    // Going offline is told only of a contact who was seen present.
    if (IsOffline(keyword) && !IsOffline(before) && !before.empty())
        return PopupContent{POPUP_KIND_CONTACT_OFFLINE, QStringLiteral("下线提示"),
                            QStringLiteral("\n用户 %1 已经离线。\n").arg(name), {}, contact.uid};
    return std::nullopt;
}

void CPresenceController::FlushPresenceBurst()
{
    if (m_presenceBurst.empty())
        return;
    // The swap leaves the member empty before any hook runs, so a record arriving meanwhile starts
    // a new burst instead of changing the vector being looped over.
    std::vector<PresenceRecord> burst;
    burst.swap(m_presenceBurst);
    // The keyword each contact had before the change at hand: what the changes still waiting in the tree
    // give them, else their record's.
    std::unordered_map<std::uint32_t, std::string> previous;
    // Changes still waiting in the tree are newer than the contact's record. When several wait for
    // one uid, insert_or_assign keeps the last.
    if (const auto waiting = m_tree.PendingPresence(); !waiting.empty()) {
        std::unordered_set<std::uint32_t> uids;
        for (const PresenceRecord& record : burst)
            uids.insert(record.uid);
        for (const PresenceChange& change : waiting) {
            if (uids.contains(change.uid))
                previous.insert_or_assign(change.uid, change.status);
        }
    }

    std::vector<PresenceChange> changes;
    changes.reserve(burst.size());
    bool sound = false;
    std::optional<PopupContent> popup;
    for (const PresenceRecord& record : burst) {
        // A uid that is no contact is skipped whole: no sound, no popup and no link clean-up.
        const UserRecord* found = m_tree.FindContact(record.uid);
        if (found == nullptr)
            continue;
        const UserRecord& contact = *found;
        const std::string keyword(RecordText(record.status));
        // try_emplace keeps an entry that is already there, so the record's status counts only for
        // a uid not met before. With a record of "online" and a burst of "away" then "logout", the
        // second change sees "away" as its predecessor.
        auto [before, added] = previous.try_emplace(record.uid, std::string(RecordText(contact.status)));
        // A burst made up only of "logout" changes stays silent; one other keyword is enough for
        // the sound, which plays once.
        sound = sound || keyword != "logout";
        // A later popup replaces an earlier one, so a burst shows at most one, for the last change
        // that earned it.
        if (auto due = PresencePopup(contact, keyword, before->second))
            popup = std::move(due);
        if (keyword == "logout") {
            m_peers.StopReachabilityCheck(record.uid);
            m_hooks.contactSignedOut(record.uid);
        }
        // Both "hide" and "logout" drop the peer link, but only "logout" ends the reachability
        // check and tells the discussions.
        if (IsOffline(keyword))
            m_peers.ClearPeerLink(record.uid);
        m_peers.RemoveUserLink(record.uid);
        m_hooks.forgetUserLink(record.uid);
        before->second = keyword;
        changes.push_back({record.uid, keyword, std::string(RecordText(record.uip))});
    }
    // The tree is updated after the loop, so the comparisons above still read the records as they
    // were before this burst.
    m_tree.UpdateTreeUsers(std::move(changes));
    if (sound)
        PlayEventSound(kOnlineSound);
    if (popup) {
        m_popup.Hide();
        m_popup.Show(*popup, false);
    }
}

void CPresenceController::ApplyOwnStatus()
{
    SetRecordText(m_own.status, g_szLoginStatus);
    m_tray.SetIcon(TrayIconForStatus(g_szLoginStatus));
    const std::string nick(RecordText(m_own.nick));
    UpdateUserStatus(nick.c_str(), g_szLoginStatus);
}

void CPresenceController::UpdateUserStatus(const char* nick, const char* keyword)
{
    ShowOwnStatus(nick, keyword);
}

void CPresenceController::ShowOwnStatus(const char* nick, const char* keyword)
{
    const QString text = OwnStatusHeaderText(keyword != nullptr ? keyword : "");
    IOwnStatusLine* header = m_hooks.header();
    if (header == nullptr)
        return;
    // An empty sign name is filled from the nick and stays in g_Settings for later calls. Without
    // a header the method has already returned and the setting is untouched.
    if (RecordText(g_Settings.szSignName).empty())
        SetRecordText(g_Settings.szSignName, nick != nullptr ? nick : "");
    header->SetNameText(RecordText(g_Settings.szSignName));
    header->SetStateText(QStringToGbk(text));
    header->SetSignText();
}

void CPresenceController::ShowStatusMenu()
{
    auto* menu = new CMenuXP(m_window);
    menu->setObjectName(QStringLiteral("statusMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The check mark follows the own record, not g_szLoginStatus, which OnStatusCommand changes
    // before the request goes out.
    BuildStatusMenu(*menu, RecordText(m_own.status));
    QObject::connect(menu, &COwnerDrawMenu::MenuCommand, m_window,
                     [this](int id) { OnStatusMenuCommand(static_cast<unsigned>(id)); });
    menu->popup(QCursor::pos());
}

// False means the id was no status; it has already been passed to otherCommand by then.
bool CPresenceController::OnStatusMenuCommand(unsigned commandId)
{
    const PresenceInfo* info = PresenceInfoOfCommand(commandId);
    if (info == nullptr) {
        m_hooks.otherCommand(commandId);
        return false;
    }
    OnStatusCommand(info->keyword);
    return true;
}

bool CPresenceController::HasOpenDiscussion() const
{
    return m_hooks.discussionOpen();
}

void CPresenceController::OnStatusCommand(const char* keyword)
{
    const std::string_view wanted(keyword != nullptr ? keyword : "");
    const bool logout = wanted == "logout";
    if (!m_hooks.online() && !logout) {
        // The change becomes the presence of the next login, which starts now.
        SetRecordText(g_szLoginStatus, wanted);
        m_hooks.reconnect();
        return;
    }
    if (wanted == g_szLoginStatus)
        return;
    // The question comes before g_szLoginStatus is written, so Cancel, the default button, leaves
    // everything as it was.
    if ((logout || wanted == "hide") && HasOpenDiscussion()
        && ResMessageBox(32863, 32829, m_window, MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONINFORMATION) != IDOK)
        return;
    SetRecordText(g_szLoginStatus, wanted);
    if (!logout) {
        MainRequests().SendStatusChange(g_szLoginStatus);
        return;
    }
    // Signed out by choice: no reconnection until the user picks another status.
    m_hooks.leaveByChoice();
    // The status change must go out before goOffline ends the connection that carries it.
    MainRequests().SendStatusChange(g_szLoginStatus);
    m_hooks.goOffline();
}

void CPresenceController::InstallIdleMonitor()
{
    // The idle state is set up before the timer starts, so the first check finds a valid start
    // tick and status.
    StartIdleAway(m_idle, m_idleMonitor.InstallInputHooks(), GetTickCount(), g_szLoginStatus);
    m_hooks.idleTimer(true);
}

void CPresenceController::CheckIdle()
{
    const IdleCheckInput input{m_hooks.online(), g_Settings.bLeaveIdle != 0,       g_Settings.nIdleMinutes,
                               GetTickCount(),   m_idleMonitor.GetLastInputTick(), g_szLoginStatus};
    // Both switches take the same path as a menu choice, so while online a status that is already
    // set sends nothing.
    switch (CheckIdleAway(m_idle, input)) {
    case IdleAwayCommand::Away:
        OnStatusCommand("away");
        break;
    case IdleAwayCommand::Online:
        OnStatusCommand("online");
        break;
    case IdleAwayCommand::None:
        break;
    }
}

void CPresenceController::RemoveIdleMonitor()
{
    // The timer stops before the hooks go, in the reverse of the order of installing, so no timed
    // check runs without them.
    m_hooks.idleTimer(false);
    m_idleMonitor.RemoveInputHooks();
}
