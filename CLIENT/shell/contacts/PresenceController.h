#pragma once

#include "IdleAway.h"
#include "MainWindowEffects.h"
#include "ServerEvents.h"

#include <optional>
#include <string_view>
#include <vector>

class CMainDlg;
class IIdleMonitor;
struct UserRecord;

// Presence: the contacts' changes from the server, applied a round of events at a time; the own presence in
// the header, the tray and the status menu; the status commands; and the switch to away and back while the
// user is idle.
class CPresenceController {
public:
    CPresenceController(CMainDlg& main, IIdleMonitor& idle);

    int OnPresenceChange(const PresenceRecord& record);
    // Applies the presence changes that arrived in this round of events at once.
    void FlushPresenceBurst();
    void ApplyOwnStatus();
    void UpdateUserStatus(const char* nick, const char* keyword);
    void ShowOwnStatus(const char* nick, const char* keyword);
    void ShowStatusMenu();
    // The status command of a keyword ("online" ... "logout").
    void OnStatusCommand(const char* keyword);
    // A command of the status menu; false for an id that is not a status command.
    bool OnStatusMenuCommand(unsigned commandId);
    bool HasOpenDiscussion() const;
    void InstallIdleMonitor();
    void CheckIdle();
    void RemoveIdleMonitor();
    const IdleAwayState& IdleState() const { return m_idle; }

private:
    // The popup of a contact's presence change, when one is due.
    std::optional<PopupContent> PresencePopup(const UserRecord& contact, std::string_view keyword,
                                              std::string_view before) const;

    CMainDlg& m_main;
    IIdleMonitor& m_idleMonitor;
    IdleAwayState m_idle;
    // The contacts' presence changes of the current round of events.
    std::vector<PresenceRecord> m_presenceBurst;
};
