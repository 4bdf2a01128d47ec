/*
 * Keeps the library's shared windows and emoticon lists in function-local statics, created on
 * first use and returned by reference, so callers change the stored object itself. Viewers are
 * found and removed by uid, and a viewer's entry leaves the list before its window is destroyed.
 */
#include "ParaState.h"

#include "UserInfoViewerDlg.h"

#include <algorithm>

CPersonalSettingsSheet*& OpenSettingsSheet()
{
    static CPersonalSettingsSheet* sheet = nullptr;
    return sheet;
}

CFaceManagerDlg*& OpenFaceManagerWindow()
{
    static CFaceManagerDlg* manager = nullptr;
    return manager;
}

std::vector<ViewerEntry>& ViewerList()
{
    static std::vector<ViewerEntry> viewers;
    return viewers;
}

// The pointer goes into the vector, so adding or removing an entry can leave it dangling.
ViewerEntry* FindUserInfoViewer(std::uint32_t uid)
{
    std::vector<ViewerEntry>& viewers = ViewerList();
    const auto it = std::find_if(viewers.begin(), viewers.end(), [uid](const ViewerEntry& e) { return e.uid == uid; });
    return it == viewers.end() ? nullptr : &*it;
}

void RemoveUserInfoViewer(std::uint32_t uid, bool destroy)
{
    std::vector<ViewerEntry>& viewers = ViewerList();
    const auto it = std::find_if(viewers.begin(), viewers.end(), [uid](const ViewerEntry& e) { return e.uid == uid; });
    if (it == viewers.end())
        return;
    // Copied before erase, which invalidates the iterator.
    CUserInfoViewerDlg* viewer = it->viewer;
    viewers.erase(it);
    if (destroy && viewer) {
        viewer->SetRegistered(false);
        viewer->DestroyWindow();
    }
}

void DestroyAllUserInfoViewers()
{
    // Taken out first: a closing viewer looks for its entry only while it is registered.
    std::vector<ViewerEntry> viewers;
    viewers.swap(ViewerList());
    for (const ViewerEntry& entry : viewers) {
        if (!entry.viewer)
            continue;
        entry.viewer->SetRegistered(false);
        entry.viewer->DestroyWindow();
    }
}

EmoticonList& CustomFaceList()
{
    static EmoticonList list;
    return list;
}

EmoticonList& BuiltinFaceList()
{
    static EmoticonList list;
    return list;
}

// Destroys the records too, so no page may still use them; the next built-in page loads the list
// again.
void FreeBuiltinFaceList()
{
    BuiltinFaceList().clear();
}
