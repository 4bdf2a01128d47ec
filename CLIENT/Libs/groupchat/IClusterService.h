#pragma once

#include "ClusterWindowList.h"
#include "CriticalLock.h"
#include "WinTypes.h"

#include <cstdint>

class ClusterImageList;
class IScreenCaptureTool;
class PictureTransferClient;
class QWidget;
struct ClusterMessageRecord;
struct ClusterRecord;
struct ClusterRuntimeState;
struct UserRecord;

// What the group library's windows and dialogs may ask of the group store and its requests. Each window
// gets it when made and reaches nothing else of the manager, so a window can be built over a stand-in.
// Every call is on the user-interface thread.
class IClusterService {
public:
    IClusterService(const IClusterService&) = delete;
    IClusterService& operator=(const IClusterService&) = delete;

    // The user and what the library shares between its windows.
    virtual std::uint32_t OwnUid() const = 0;
    virtual UserRecord* OwnRecord() const = 0;
    // Held while a window reads or changes a group's lists, which a worker may change meanwhile.
    virtual CriticalLock& GroupsLock() = 0;
    // Null before the manager has them.
    virtual const ClusterRuntimeState* Runtime() const = 0;
    // The receive type of a group without a stored one.
    virtual std::uint32_t DefaultReceiveType() const = 0;
    virtual const ClusterImageList* ImageList() const = 0;
    virtual PictureTransferClient* PictureClient() const = 0;
    virtual const char* PictureServerAddress() const = 0;
    virtual std::uint32_t PictureServerPort() const = 0;
    // 0: Enter sends a chat message, 1: Ctrl+Enter sends.
    virtual std::uint32_t SendKeyMode() const = 0;
    virtual void SetSendKeyMode(std::uint32_t mode) = 0;
    // The host's screen capture controller, null when it gave none.
    virtual IScreenCaptureTool* ScreenCapture() const = 0;
    // The dialogs that close with the manager; null without a window side.
    virtual ClusterWindowList* OpenWindows() = 0;

    // The groups.
    virtual ClusterRecord* FindClusterUnlocked(std::uint32_t majorid, std::uint32_t minorid) const = 0;
    virtual bool IsManager(const ClusterRecord& group, std::uint32_t uid) const = 0;
    virtual void FetchMessagePictures(ClusterRecord& group, ClusterMessageRecord& waiting) = 0;

    // The host hears the code with the data; -1 without a host window.
    virtual LRESULT NotifyHost(std::uint32_t code, const void* data) = 0;

    // Requests to the server; 1 when handed over. A request with an asking window is answered to it.
    virtual int RemovePendingRequest(const char* tid) = 0;
    virtual int SendQueryGroup(std::uint32_t majorid, std::uint32_t minorid, HWND askingWindow, char* tidOut) = 0;
    virtual int SendAccess(std::uint32_t majorid, std::uint32_t minorid, HWND askingWindow) = 0;
    virtual int SendInvite(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, const char* text,
                           char* tidOut, HWND askingWindow) = 0;
    virtual int SendOnlineQuery(std::uint32_t majorid, std::uint32_t minorid) = 0;
    virtual int SendCreate(const char* title, const char* note, const char* bulletin, std::int32_t max,
                           std::int32_t security, std::int32_t power, const char* passwd) = 0;
    virtual int SendModify(std::uint32_t majorid, std::uint32_t minorid, const char* title, const char* note,
                           const char* bulletin, std::int32_t max, std::int32_t security, std::int32_t power,
                           const char* passwd) = 0;
    virtual int SendKeywordQuery(const char* words, HWND askingWindow, char* tidOut) = 0;
    virtual int SendGroupsOfUserQuery(std::uint32_t uid, HWND askingWindow, char* tidOut) = 0;
    virtual int SendGroupMessage(std::uint32_t majorid, std::uint32_t minorid, int html, const char* timenow,
                                 const char* content, int count, const char* pictureServer,
                                 std::uint32_t pictureServerPort, const char* const* names, const int* positions,
                                 const char* displayText) = 0;
    virtual int SendApply(std::uint32_t majorid, std::uint32_t minorid, int html, const char* text) = 0;
    virtual int SendAccept(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, const char* result,
                           HWND askingWindow, char* tidOut) = 0;
    virtual int SendJoin(std::uint32_t majorid, std::uint32_t minorid, HWND askingWindow) = 0;
    virtual int SendInfoRequest(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, HWND askingWindow) = 0;
    virtual int SendAppoint(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid) = 0;
    virtual int SendDepose(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid) = 0;
    virtual int SendViceManagerList(std::uint32_t majorid, std::uint32_t minorid) = 0;
    // Asks the user over the parent window first.
    virtual void RemoveMember(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, QWidget* parent) = 0;

    // The other windows of the library, each opened once and brought forward when open; nothing opens
    // without a window side.
    virtual void ShowFindDlg() = 0;
    virtual int ShowInviteDlg(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid) = 0;
    virtual void ShowInfoSheet(std::uint32_t majorid, std::uint32_t minorid) = 0;

protected:
    IClusterService() = default;
    ~IClusterService() = default;
};
