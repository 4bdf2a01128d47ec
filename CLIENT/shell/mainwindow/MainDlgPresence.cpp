/*
 * Applies presence changes of the contacts and of the own user. Contact changes collect in
 * m_presenceBurst until FlushPresenceBurst drops the links of the users concerned, updates the
 * tree once, and gives at most one sound and one popup. The wanted own status is kept in
 * g_szLoginStatus: OnStatusCommand sets it and tells the server, while ApplyOwnStatus copies it to
 * the own record, the tray icon and the header. The idle check changes the status through
 * OnStatusCommand too, just as the status menu does.
 */
#include "MainDlg.h"

#include "ChatDlg.h"
#include "ClientSettings.h"
#include "ConnectionKeeper.h"
#include "ContactsArea.h"
#include "DiscussController.h"
#include "EventSound.h"
#include "GbkText.h"
#include "IdleMonitor.h"
#include "MainHeadPanel.h"
#include "MainRequests.h"
#include "MeetingController.h"
#include "MenuXP.h"
#include "MessageBoxes.h"
#include "PresenceStatus.h"
#include "ServerConnection.h"
#include "SessionState.h"
#include "StatusMenu.h"
#include "TimerSource.h"
#include "TrayController.h"
#include "UserSettings.h"

#include <QCursor>
#include <QLoggingCategory>

#include <cstring>
#include <string>
#include <unordered_map>

Q_LOGGING_CATEGORY(lcPresence, "vorlan.main.presence")

namespace {

constexpr int kOnlineSound = 5;

// Hiding counts as offline like signing out. An empty keyword does not, so PresencePopup has to
// test for that itself.
bool IsOffline(std::string_view keyword)
{
    return keyword == "hide" || keyword == "logout";
}

} // namespace

void CMainDlg::UserStatusApplying(const UserRecord& record)
{
    // The own uid among the lists: the login status stays the one of the own record.
    if (record.uid != 0 && record.uid == LoginUid())
        SetRecordText(g_szLoginStatus, m_ownUser.status);
}

void CMainDlg::RefreshChatPeer(std::uint32_t uid)
{
    if (CChatDlg* chat = FindChatWindow(uid))
        chat->OnPeerStatusChanged();
    // The recent list is updated even without a chat window; a user that FindUser does not know
    // arrives there as null and is skipped.
    m_contactsArea->RecentUpdateUser(FindUser(uid));
}

int CMainDlg::OnPresenceChange(const PresenceRecord& record)
{
    // The changes of one round of events are applied together, at its end or before any other server
    // event, so that a burst re-sorts the tree once and events keep their order.
    m_presenceBurst.push_back(record);
    // Only the first record of a burst posts the flush, which runs once control is back in the
    // event loop. If the burst was flushed earlier, the posted call finds the vector empty, or
    // applies what has come in since.
    if (m_presenceBurst.size() == 1)
        QMetaObject::invokeMethod(this, [this] { FlushPresenceBurst(); }, Qt::QueuedConnection);
    return 1;
}

std::optional<PopupContent> CMainDlg::PresencePopup(const UserRecord& contact, std::string_view keyword,
                                                    std::string_view before) const
{
    // No popups until the login has settled, or when the user has switched them off.
    if (!m_bLoginSettled || !g_Settings.bOnlineCardTip)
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

void CMainDlg::FlushPresenceBurst()
{
    if (m_presenceBurst.empty())
        return;
    // Swapping empties the member before anything else runs, so a change that arrives during the
    // flush starts a new burst instead of growing the vector being walked.
    std::vector<PresenceRecord> burst;
    burst.swap(m_presenceBurst);
    // The index spares a search of the whole contact list for each record. Its pointers belong to
    // m_listContacts, which must not lose an entry while they are in use.
    std::unordered_map<std::uint32_t, UserRecord*> contacts;
    contacts.reserve(m_listContacts.size());
    for (auto& contact : m_listContacts)
        contacts.try_emplace(contact->uid, contact.get());
    // The keyword each contact had before the change at hand.
    std::unordered_map<std::uint32_t, std::string> previous;

    std::vector<PresenceChange> changes;
    changes.reserve(burst.size());
    bool sound = false;
    std::optional<PopupContent> popup;
    for (const PresenceRecord& record : burst) {
        const auto found = contacts.find(record.uid);
        if (found == contacts.end())
            continue;
        const UserRecord& contact = *found->second;
        const std::string keyword(RecordText(record.status));
        // The loop does not write contact.status, so a second change of the same user must be
        // compared with the first one. For "online" then "hide" on a contact who was "logout", the
        // first sees "logout" and the second "online", which makes the offline popup due;
        // try_emplace leaves an existing entry alone.
        auto [before, added] = previous.try_emplace(record.uid, std::string(RecordText(contact.status)));
        sound = sound || keyword != "logout";
        // A later popup replaces an earlier one, so a burst shows the last that was due.
        if (auto due = PresencePopup(contact, keyword, before->second))
            popup = std::move(due);
        // Signing out also ends the reachability check and the membership in discussions; hiding
        // only clears the peer link below.
        if (keyword == "logout") {
            m_pPeers->StopReachabilityCheck(record.uid);
            m_discussions->RemoveMember(record.uid);
        }
        if (IsOffline(keyword))
            m_pPeers->ClearPeerLink(record.uid);
        // The user link is dropped on any change of a known contact, also on coming online, so
        // that none is carried over from the previous presence.
        m_pPeers->RemoveUserLink(record.uid);
        ForgetUserLink(record.uid);
        before->second = keyword;
        changes.push_back({record.uid, keyword, std::string(RecordText(record.uip))});
    }
    UpdateTreeUsers(changes);
    if (sound)
        PlayEventSound(kOnlineSound);
    if (popup) {
        // Hides a popup that is still up before the new one is shown.
        m_pPopup->Hide();
        m_pPopup->Show(*popup, false);
    }
}

void CMainDlg::ApplyOwnStatus()
{
    SetRecordText(m_ownUser.status, g_szLoginStatus);
    m_pTray->SetIcon(CTrayController::IconForStatus(g_szLoginStatus));
    const std::string nick(RecordText(m_ownUser.nick));
    UpdateUserStatus(nick.c_str(), g_szLoginStatus);
}

void CMainDlg::UpdateUserStatus(const char* nick, const char* keyword)
{
    ShowOwnStatus(nick, keyword);
}

void CMainDlg::ShowOwnStatus(const char* nick, const char* keyword)
{
    const QString text = OwnStatusHeaderText(keyword != nullptr ? keyword : "");
    // Without a head panel the settings stay untouched as well.
    if (m_contactsArea->HeadPanel() == nullptr)
        return;
    // The nick is written to the settings, not just shown. From then on the stored name is
    // displayed, and the nick of later calls has no effect while that name is not empty.
    if (RecordText(g_Settings.szSignName).empty())
        SetRecordText(g_Settings.szSignName, nick != nullptr ? nick : "");
    m_contactsArea->HeadPanel()->SetNameText(RecordText(g_Settings.szSignName));
    m_contactsArea->HeadPanel()->SetStateText(QStringToGbk(text));
    m_contactsArea->HeadPanel()->SetSignText();
}

void CMainDlg::ShowStatusMenu()
{
    // The popup does not wait for a choice, so the menu has to outlive this method; it lives on
    // the heap and deletes itself when it closes.
    auto* menu = new CMenuXP(this);
    menu->setObjectName(QStringLiteral("statusMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    BuildStatusMenu(*menu, RecordText(m_ownUser.status));
    connect(menu, &COwnerDrawMenu::MenuCommand, this, [this](int id) { OnStatusMenuCommand(static_cast<unsigned>(id)); });
    menu->popup(QCursor::pos());
}

bool CMainDlg::OnStatusMenuCommand(unsigned commandId)
{
    const PresenceInfo* info = PresenceInfoOfCommand(commandId);
    if (info == nullptr) {
        // The menu also holds commands that are no status. They go the general way, and false
        // means only that no status was chosen.
        OnCommand(commandId);
        return false;
    }
    OnStatusCommand(info->keyword);
    return true;
}

bool CMainDlg::HasOpenDiscussion() const
{
    if (!m_meetings->Rooms().empty())
        return true;
    return !m_discussions->Windows().empty();
}

void CMainDlg::OnStatusCommand(const char* keyword)
{
    // A null keyword is treated as an empty one.
    const std::string_view wanted(keyword != nullptr ? keyword : "");
    const bool logout = wanted == "logout";
    if (!m_bOnline && !logout) {
        // The change becomes the presence of the next login, which starts now.
        SetRecordText(g_szLoginStatus, wanted);
        m_connection->Reconnect();
        return;
    }
    // Also ends a "logout" chosen while already signed out, which the test for being offline lets
    // through.
    if (wanted == g_szLoginStatus)
        return;
    // Asked before anything is changed, so that a refusal leaves the status as it was. Cancel is
    // the default button.
    if ((logout || wanted == "hide") && HasOpenDiscussion()
        && ResMessageBox(32863, 32829, this, MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONINFORMATION) != IDOK)
        return;
    SetRecordText(g_szLoginStatus, wanted);
    if (!logout) {
        MainRequests().SendStatusChange(g_szLoginStatus);
        return;
    }
    // Signed out by choice: no reconnection until the user picks another status.
    m_connection->SetManualOffline(true);
    // The request has to go out before the socket is closed, and the manual offline mark is set
    // before either, so that losing the connection is already known to be wanted.
    MainRequests().SendStatusChange(g_szLoginStatus);
    m_bOnline = 0;
    CloseServerSocket();
    m_connection->GoOffline();
}

void CMainDlg::InstallIdleMonitor()
{
    // The hooks are in place and m_idle holds the starting tick and status before the timer begins
    // the checks.
    StartIdleAway(m_idle, m_pIdleMonitor->InstallInputHooks(), GetTickCount(), g_szLoginStatus);
    SetTimer(TIMER_IDLE_CHECK, TIMER_IDLE_CHECK_PERIOD);
}

void CMainDlg::CheckIdle()
{
    // CheckIdleAway decides from this snapshot and from what m_idle remembers. Its commands change
    // g_szLoginStatus through OnStatusCommand, so the next check sees their effect.
    const IdleCheckInput input{m_bOnline != 0, g_Settings.bLeaveIdle != 0, g_Settings.nIdleMinutes, GetTickCount(),
                               m_pIdleMonitor->GetLastInputTick(), g_szLoginStatus};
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

void CMainDlg::RemoveIdleMonitor()
{
    // The checks stop before the hooks they depend on are removed.
    KillTimer(TIMER_IDLE_CHECK);
    m_pIdleMonitor->RemoveInputHooks();
}
