/*
 * Passes each question or request of a window on to the ClusterManager, so windows depend on
 * IClusterService and not on the manager. Getters read the manager's fields, the Send methods hand
 * their arguments through and return its result unchanged, and the openers go through Windows(),
 * which may be null. Nothing is cached, checked or locked on the way. Pointers returned here still
 * belong to the manager's side, so callers must not delete them.
 */
#include "ClusterService.h"

#include "ClusterManager.h"

std::uint32_t ClusterService::OwnUid() const
{
    return m_manager.m_ownUid;
}

// Hands out a changeable record although the method is const: const covers only this object, which
// merely holds a reference to the manager.
UserRecord* ClusterService::OwnRecord() const
{
    return m_manager.m_pOwnRecord;
}

// The manager's own lock, not a copy, so a window holding it excludes whatever else takes m_lock.
CriticalLock& ClusterService::GroupsLock()
{
    return m_manager.m_lock;
}

// A plain view of what the manager's smart pointer owns; null while that pointer is empty.
// ImageList and PictureClient work the same way.
const ClusterRuntimeState* ClusterService::Runtime() const
{
    return m_manager.m_pRuntime.get();
}

std::uint32_t ClusterService::DefaultReceiveType() const
{
    return m_manager.DefaultReceiveType();
}

const ClusterImageList* ClusterService::ImageList() const
{
    return m_manager.m_pImageList.get();
}

PictureTransferClient* ClusterService::PictureClient() const
{
    return m_manager.m_pPictureClient.get();
}

// No copy of the text is made, so take one if it must outlast the manager's value.
const char* ClusterService::PictureServerAddress() const
{
    return m_manager.m_pictureServer;
}

std::uint32_t ClusterService::PictureServerPort() const
{
    return m_manager.m_pictureServerPort;
}

std::uint32_t ClusterService::SendKeyMode() const
{
    return m_manager.m_sendKeyMode;
}

// Stores the mode as given, without a range check; the next SendKeyMode call returns it.
void ClusterService::SetSendKeyMode(std::uint32_t mode)
{
    m_manager.m_sendKeyMode = mode;
}

IScreenCaptureTool* ClusterService::ScreenCapture() const
{
    return m_manager.m_pScreenCapture;
}

// Null when the manager has no window side. AddWindowHolder, RemoveWindowHolder and
// CloseAllWindows accept that as no list, so the result can go straight to them.
ClusterWindowList* ClusterService::OpenWindows()
{
    IClusterWindows* windows = m_manager.Windows();
    return windows ? windows->OpenWindows() : nullptr;
}

// Takes no lock itself; GroupsLock is there for a caller that has to keep the groups steady while
// it uses the record.
ClusterRecord* ClusterService::FindClusterUnlocked(std::uint32_t majorid, std::uint32_t minorid) const
{
    return m_manager.FindClusterUnlocked(majorid, minorid);
}

bool ClusterService::IsManager(const ClusterRecord& group, std::uint32_t uid) const
{
    return m_manager.IsManager(group, uid);
}

void ClusterService::FetchMessagePictures(ClusterRecord& group, ClusterMessageRecord& waiting)
{
    m_manager.FetchMessagePictures(group, waiting);
}

LRESULT ClusterService::NotifyHost(std::uint32_t code, const void* data)
{
    return m_manager.NotifyHost(code, data);
}

int ClusterService::RemovePendingRequest(const char* tid)
{
    return m_manager.RemovePendingRequest(tid);
}

int ClusterService::SendQueryGroup(std::uint32_t majorid, std::uint32_t minorid, HWND askingWindow, char* tidOut)
{
    return m_manager.SendQueryGroup(majorid, minorid, askingWindow, tidOut);
}

int ClusterService::SendAccess(std::uint32_t majorid, std::uint32_t minorid, HWND askingWindow)
{
    return m_manager.SendAccess(majorid, minorid, askingWindow);
}

// Here tidOut comes before askingWindow; SendQueryGroup, SendAccept and the two user and keyword
// queries take them the other way round.
int ClusterService::SendInvite(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, const char* text,
                               char* tidOut, HWND askingWindow)
{
    return m_manager.SendInvite(majorid, minorid, uid, text, tidOut, askingWindow);
}

int ClusterService::SendOnlineQuery(std::uint32_t majorid, std::uint32_t minorid)
{
    return m_manager.SendOnlineQuery(majorid, minorid);
}

// max, security and power are neighbours of the same type, so swapped arguments still compile;
// keep the order equal in the interface, here and in the manager. SendModify has the same run
// after its two ids.
int ClusterService::SendCreate(const char* title, const char* note, const char* bulletin, std::int32_t max,
                               std::int32_t security, std::int32_t power, const char* passwd)
{
    return m_manager.SendCreate(title, note, bulletin, max, security, power, passwd);
}

int ClusterService::SendModify(std::uint32_t majorid, std::uint32_t minorid, const char* title, const char* note,
                               const char* bulletin, std::int32_t max, std::int32_t security, std::int32_t power,
                               const char* passwd)
{
    return m_manager.SendModify(majorid, minorid, title, note, bulletin, max, security, power, passwd);
}

int ClusterService::SendKeywordQuery(const char* words, HWND askingWindow, char* tidOut)
{
    return m_manager.SendKeywordQuery(words, askingWindow, tidOut);
}

int ClusterService::SendGroupsOfUserQuery(std::uint32_t uid, HWND askingWindow, char* tidOut)
{
    return m_manager.SendGroupsOfUserQuery(uid, askingWindow, tidOut);
}

// The picture server comes from the caller; the manager's stored address and port are not filled
// in here. The names and positions arrays are passed on as pointers, without a copy.
int ClusterService::SendGroupMessage(std::uint32_t majorid, std::uint32_t minorid, int html, const char* timenow,
                                     const char* content, int count, const char* pictureServer,
                                     std::uint32_t pictureServerPort, const char* const* names, const int* positions,
                                     const char* displayText)
{
    return m_manager.SendGroupMessage(majorid, minorid, html, timenow, content, count, pictureServer, pictureServerPort,
                                      names, positions, displayText);
}

int ClusterService::SendApply(std::uint32_t majorid, std::uint32_t minorid, int html, const char* text)
{
    return m_manager.SendApply(majorid, minorid, html, text);
}

int ClusterService::SendAccept(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, const char* result,
                               HWND askingWindow, char* tidOut)
{
    return m_manager.SendAccept(majorid, minorid, uid, result, askingWindow, tidOut);
}

int ClusterService::SendJoin(std::uint32_t majorid, std::uint32_t minorid, HWND askingWindow)
{
    return m_manager.SendJoin(majorid, minorid, askingWindow);
}

int ClusterService::SendInfoRequest(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, HWND askingWindow)
{
    return m_manager.SendInfoRequest(majorid, minorid, uid, askingWindow);
}

int ClusterService::SendAppoint(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid)
{
    return m_manager.SendAppoint(majorid, minorid, uid);
}

int ClusterService::SendDepose(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid)
{
    return m_manager.SendDepose(majorid, minorid, uid);
}

int ClusterService::SendViceManagerList(std::uint32_t majorid, std::uint32_t minorid)
{
    return m_manager.SendViceManagerList(majorid, minorid);
}

// Returns nothing, so the caller learns no outcome from the call itself; parent is handed on to
// the manager.
void ClusterService::RemoveMember(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, QWidget* parent)
{
    m_manager.RemoveMember(majorid, minorid, uid, parent);
}

void ClusterService::ShowFindDlg()
{
    if (IClusterWindows* windows = m_manager.Windows())
        windows->ShowFindDlg();
}

// Of the three openers only this one reports back: -1 says there is no window side, any other
// value comes from the dialog opener. ShowFindDlg and ShowInfoSheet do nothing in that case.
int ClusterService::ShowInviteDlg(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid)
{
    IClusterWindows* windows = m_manager.Windows();
    return windows ? windows->ShowInviteDlg(majorid, minorid, uid) : -1;
}

void ClusterService::ShowInfoSheet(std::uint32_t majorid, std::uint32_t minorid)
{
    if (IClusterWindows* windows = m_manager.Windows())
        windows->ShowInfoSheet(majorid, minorid);
}
