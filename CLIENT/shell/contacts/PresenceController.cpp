#include "PresenceController.h"

#include "ClientSettings.h"
#include "ConnectionKeeper.h"
#include "ContactsArea.h"
#include "DiscussController.h"
#include "EventSound.h"
#include "GbkText.h"
#include "IdleMonitor.h"
#include "MainDlg.h"
#include "MainHeadPanel.h"
#include "MainRequests.h"
#include "MainTimers.h"
#include "MeetingController.h"
#include "MenuXP.h"
#include "MessageBoxes.h"
#include "PresenceStatus.h"
#include "ServerConnection.h"
#include "SessionState.h"
#include "StatusMenu.h"
#include "TimerSource.h"
#include "TrayStatusIcon.h"
#include "UserLinkController.h"
#include "UserSettings.h"

#include <QCursor>

#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace {

constexpr int kOnlineSound = 5;

bool IsOffline(std::string_view keyword)
{
    return keyword == "hide" || keyword == "logout";
}

} // namespace

CPresenceController::CPresenceController(CMainDlg& main, IIdleMonitor& idle) : m_main(main), m_idleMonitor(idle)
{
}

int CPresenceController::OnPresenceChange(const PresenceRecord& record)
{
    // The changes of one round of events are applied together, at its end or before any other server
    // event, so that a burst re-sorts the tree once and events keep their order.
    m_presenceBurst.push_back(record);
    if (m_presenceBurst.size() == 1)
        QMetaObject::invokeMethod(
            &m_main, [this] { FlushPresenceBurst(); }, Qt::QueuedConnection);
    return 1;
}

std::optional<PopupContent> CPresenceController::PresencePopup(const UserRecord& contact, std::string_view keyword,
                                                               std::string_view before) const
{
    if (!m_main.m_bLoginSettled || !g_Settings.bOnlineCardTip)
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
    std::vector<PresenceRecord> burst;
    burst.swap(m_presenceBurst);
    // The keyword each contact had before the change at hand: what the changes still waiting in the tree
    // give them, else their record's.
    std::unordered_map<std::uint32_t, std::string> previous;
    if (const auto waiting = m_main.PendingPresence(); !waiting.empty()) {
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
        const UserRecord* found = m_main.FindContact(record.uid);
        if (found == nullptr)
            continue;
        const UserRecord& contact = *found;
        const std::string keyword(RecordText(record.status));
        auto [before, added] = previous.try_emplace(record.uid, std::string(RecordText(contact.status)));
        sound = sound || keyword != "logout";
        if (auto due = PresencePopup(contact, keyword, before->second))
            popup = std::move(due);
        if (keyword == "logout") {
            m_main.Peers().StopReachabilityCheck(record.uid);
            m_main.Discussions().RemoveMember(record.uid);
        }
        if (IsOffline(keyword))
            m_main.Peers().ClearPeerLink(record.uid);
        m_main.Peers().RemoveUserLink(record.uid);
        m_main.UserLinks().ForgetUserLink(record.uid);
        before->second = keyword;
        changes.push_back({record.uid, keyword, std::string(RecordText(record.uip))});
    }
    m_main.UpdateTreeUsers(std::move(changes));
    if (sound)
        PlayEventSound(kOnlineSound);
    if (popup) {
        m_main.Popup().Hide();
        m_main.Popup().Show(*popup, false);
    }
}

void CPresenceController::ApplyOwnStatus()
{
    SetRecordText(m_main.m_ownUser.status, g_szLoginStatus);
    m_main.Tray().SetIcon(TrayIconForStatus(g_szLoginStatus));
    const std::string nick(RecordText(m_main.m_ownUser.nick));
    UpdateUserStatus(nick.c_str(), g_szLoginStatus);
}

void CPresenceController::UpdateUserStatus(const char* nick, const char* keyword)
{
    ShowOwnStatus(nick, keyword);
}

void CPresenceController::ShowOwnStatus(const char* nick, const char* keyword)
{
    const QString text = OwnStatusHeaderText(keyword != nullptr ? keyword : "");
    CMainHeadPanel* header = m_main.ContactsArea().HeadPanel();
    if (header == nullptr)
        return;
    if (RecordText(g_Settings.szSignName).empty())
        SetRecordText(g_Settings.szSignName, nick != nullptr ? nick : "");
    header->SetNameText(RecordText(g_Settings.szSignName));
    header->SetStateText(QStringToGbk(text));
    header->SetSignText();
}

void CPresenceController::ShowStatusMenu()
{
    auto* menu = new CMenuXP(&m_main);
    menu->setObjectName(QStringLiteral("statusMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    BuildStatusMenu(*menu, RecordText(m_main.m_ownUser.status));
    QObject::connect(menu, &COwnerDrawMenu::MenuCommand, &m_main,
                     [this](int id) { OnStatusMenuCommand(static_cast<unsigned>(id)); });
    menu->popup(QCursor::pos());
}

bool CPresenceController::OnStatusMenuCommand(unsigned commandId)
{
    const PresenceInfo* info = PresenceInfoOfCommand(commandId);
    if (info == nullptr) {
        m_main.OnCommand(commandId);
        return false;
    }
    OnStatusCommand(info->keyword);
    return true;
}

bool CPresenceController::HasOpenDiscussion() const
{
    if (!m_main.Meetings().Rooms().empty())
        return true;
    return !m_main.Discussions().Windows().empty();
}

void CPresenceController::OnStatusCommand(const char* keyword)
{
    const std::string_view wanted(keyword != nullptr ? keyword : "");
    const bool logout = wanted == "logout";
    if (!m_main.m_bOnline && !logout) {
        // The change becomes the presence of the next login, which starts now.
        SetRecordText(g_szLoginStatus, wanted);
        m_main.Connection().Reconnect();
        return;
    }
    if (wanted == g_szLoginStatus)
        return;
    if ((logout || wanted == "hide") && HasOpenDiscussion()
        && ResMessageBox(32863, 32829, &m_main, MB_OKCANCEL | MB_DEFBUTTON2 | MB_ICONINFORMATION) != IDOK)
        return;
    SetRecordText(g_szLoginStatus, wanted);
    if (!logout) {
        MainRequests().SendStatusChange(g_szLoginStatus);
        return;
    }
    // Signed out by choice: no reconnection until the user picks another status.
    m_main.Connection().SetManualOffline(true);
    MainRequests().SendStatusChange(g_szLoginStatus);
    m_main.m_bOnline = 0;
    CloseServerSocket();
    m_main.Connection().GoOffline();
}

void CPresenceController::InstallIdleMonitor()
{
    StartIdleAway(m_idle, m_idleMonitor.InstallInputHooks(), GetTickCount(), g_szLoginStatus);
    m_main.SetTimer(TIMER_IDLE_CHECK, TIMER_IDLE_CHECK_PERIOD);
}

void CPresenceController::CheckIdle()
{
    const IdleCheckInput input{m_main.m_bOnline != 0, g_Settings.bLeaveIdle != 0,       g_Settings.nIdleMinutes,
                               GetTickCount(),        m_idleMonitor.GetLastInputTick(), g_szLoginStatus};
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
    m_main.KillTimer(TIMER_IDLE_CHECK);
    m_idleMonitor.RemoveInputHooks();
}
