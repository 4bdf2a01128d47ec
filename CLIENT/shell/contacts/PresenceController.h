#pragma once

#include "IdleAway.h"
#include "MainWindowEffects.h"
#include "ServerEvents.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

class CContactTreeHost;
class IIdleMonitor;
class IOwnStatusLine;
class IPeerServices;
class QWidget;
struct UserRecord;

// What the presence asks of the windows around it, each when it needs it.
struct PresenceHooks {
    std::function<bool()> loginSettled;
    std::function<bool()> online;
    // A discussion or a conference room is open, so hiding or signing out asks first.
    std::function<bool()> discussionOpen;
    // A contact signed out: the discussions drop the contact.
    std::function<void(std::uint32_t)> contactSignedOut;
    // Any change of a contact's presence: the user link kept for the contact goes.
    std::function<void(std::uint32_t)> forgetUserLink;
    // The own line of the header panel, null while there is none.
    std::function<IOwnStatusLine*()> header;
    // The main connection: a new login, the sign-out by choice (before its status change is sent), and
    // the end of the connection after it.
    std::function<void()> reconnect;
    std::function<void()> leaveByChoice;
    std::function<void()> goOffline;
    // A command of the status menu that is not a status.
    std::function<void(unsigned)> otherCommand;
    // Starts (true) or stops the idle check's timer.
    std::function<void(bool)> idleTimer;
};

// Presence: the contacts' changes from the server, applied a round of events at a time; the own presence in
// the header, the tray and the status menu; the status commands; and the switch to away and back while the
// user is idle.
class CPresenceController {
public:
    // window parents the status menu and the question, and runs the queued burst; own is the signed-in
    // user's record.
    CPresenceController(CContactTreeHost& tree, UserRecord& own, IPeerServices& peers, IMainTray& tray,
                        INotifyPopup& popup, IIdleMonitor& idle, QWidget* window, PresenceHooks hooks);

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

    CContactTreeHost& m_tree;
    UserRecord& m_own;
    IPeerServices& m_peers;
    IMainTray& m_tray;
    INotifyPopup& m_popup;
    IIdleMonitor& m_idleMonitor;
    QWidget* m_window;
    PresenceHooks m_hooks;
    IdleAwayState m_idle;
    // The contacts' presence changes of the current round of events.
    std::vector<PresenceRecord> m_presenceBurst;
};
