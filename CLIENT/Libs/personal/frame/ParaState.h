#pragma once

#include "EmoticonRecord.h"

#include <cstdint>
#include <vector>

class CFaceManagerDlg;
class CPersonalSettingsSheet;
class CUserInfoViewerDlg;

// The library's process-wide state, touched only on the user-interface thread.

struct ViewerEntry {
    CUserInfoViewerDlg* viewer;
    std::uint32_t uid;
};

// The one open settings sheet and manager window, null when none; each window clears its own.
CPersonalSettingsSheet*& OpenSettingsSheet();
CFaceManagerDlg*& OpenFaceManagerWindow();

// The open viewers, in opening order.
std::vector<ViewerEntry>& ViewerList();
// The first entry of the uid, or null.
ViewerEntry* FindUserInfoViewer(std::uint32_t uid);
// Removes the first entry of the uid; with destroy set the viewer is unregistered and its window closed.
void RemoveUserInfoViewer(std::uint32_t uid, bool destroy);
void DestroyAllUserInfoViewers();

// The user's custom emoticons in file order (empty means not loaded) and the built-in ones.
EmoticonList& CustomFaceList();
EmoticonList& BuiltinFaceList();
void FreeBuiltinFaceList();
