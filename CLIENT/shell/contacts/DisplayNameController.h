#pragma once

#include <cstdint>
#include <functional>

class CContactTreeCtrl;
class CUserLists;
class CVideoMeetDlg;
class IGroupLibrary;
class IOpenChatWindows;
struct UserRecord;

// Display names: asked of the server only while the user's display-name mode is on; a received one goes to
// the user's record, tree item, chat window, the store, the groups and the conference window (the own one
// under "private_sign" and to the header). The "MRD" messages that carry them are routed here.
class CDisplayNameController {
public:
    // tree gives the contact tree, null while there is none; recentUpdate shows a user anew among the
    // recent contacts; applySignature shows the own stored name in the header and the groups; currentRoom
    // gives the conference window that is open, else null.
    CDisplayNameController(CUserLists& users, IOpenChatWindows& chats, IGroupLibrary& groups,
                           std::function<CContactTreeCtrl*()> tree, std::function<void(const UserRecord*)> recentUpdate,
                           std::function<void()> applySignature, std::function<CVideoMeetDlg*()> currentRoom);

    bool DisplayNameMode() const;
    void RequestDisplayName(std::uint32_t uid);
    void ApplyDisplayName(std::uint32_t uid, const char* text);
    // Server event 87: the "MRD" message's packet, routed.
    int OnMrdMessage(const char* text);
    // The user's display name shown in the tree, the recent contacts and an open chat window.
    void ShowUserSignName(UserRecord& user);

private:
    CUserLists& m_users;
    IOpenChatWindows& m_chats;
    IGroupLibrary& m_groups;
    std::function<CContactTreeCtrl*()> m_tree;
    std::function<void(const UserRecord*)> m_recentUpdate;
    std::function<void()> m_applySignature;
    std::function<CVideoMeetDlg*()> m_currentRoom;
};
