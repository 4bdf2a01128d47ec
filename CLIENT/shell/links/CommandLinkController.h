#pragma once

#include "WinTypes.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CCopyDataReceiver;
class CUserLists;
class IContactAdder;
class QWidget;
struct CommandLineRecord;

// The links that another copy of the program hands over under the main window's title ("meet", "joinroom",
// "msg", "grp", "add"). A link runs at once when the lists are in, else it waits in g_PendingCommands until
// they come. "add" and a "meet" naming a server run only after the user said yes. A start without a link on
// the same data folder brings the main window to the front.
class CCommandLinkController {
public:
    // What the links set going outside the lists and the contact requests.
    struct Actions {
        // Whether the lists from the server are in.
        std::function<bool()> listsApplied;
        // Brings the main window to the front.
        std::function<void()> bringForward;
        // Enters the room; an empty address stands for the configured conference server.
        std::function<void(DWORD roomId, const char* address, int port)> enterRoom;
        // The conference servers of the listed rooms.
        std::function<std::vector<std::string>()> roomServers;
        std::function<void(std::uint32_t uid)> startChat;
        std::function<void(std::uint32_t majorId, std::uint32_t minorId)> openGroup;
        // A message box shown once the current handler has returned; then takes the answer.
        std::function<void(const QString& text, const QString& caption, UINT type, std::function<void(int)> then)>
            queueMessageBox;
    };

    // window parents the hand-off's receiver and the prompts, and runs the queued links.
    CCommandLinkController(const CUserLists& users, IContactAdder& contacts, QWidget* window, Actions actions);

    // False when another window bears the main window's title.
    bool Listen();
    LRESULT OnCopyData(DWORD code, const QByteArray& data);
    void Run(const CommandLineRecord& given);
    void RunPending();

private:
    // The configured conference server or one of the listed rooms' servers.
    bool IsKnownConferenceServer(const char* address) const;
    void RunMeetingLink(const char* rest);
    void RunMessageLink(const char* rest);
    void RunGroupLink(const char* rest);
    void RunAddLink(const char* rest);

    const CUserLists& m_users;
    IContactAdder& m_contacts;
    QWidget* m_window;
    Actions m_actions;
    QPointer<CCopyDataReceiver> m_receiver;
};
