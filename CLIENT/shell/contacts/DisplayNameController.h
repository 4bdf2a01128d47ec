#pragma once

#include <cstdint>

class CMainDlg;
struct UserRecord;

// Display names: asked of the server only while the user's display-name mode is on; a received one goes to
// the user's record, tree item, chat window, the store, the groups and the conference window (the own one
// under "private_sign" and to the header). The "MRD" messages that carry them are routed here.
class CDisplayNameController {
public:
    explicit CDisplayNameController(CMainDlg& main);

    bool DisplayNameMode() const;
    void RequestDisplayName(std::uint32_t uid);
    void ApplyDisplayName(std::uint32_t uid, const char* text);
    // Server event 87: the "MRD" message's packet, routed.
    int OnMrdMessage(const char* text);
    // The user's display name shown in the tree, the recent contacts and an open chat window.
    void ShowUserSignName(UserRecord& user);

private:
    CMainDlg& m_main;
};
