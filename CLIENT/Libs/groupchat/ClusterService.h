/*
 * Declares the manager-backed implementation of IClusterService, the interface through which the
 * group windows reach group data, requests and other dialogs. A window calls the interface, the
 * override forwards to the ClusterManager behind m_manager, and the answer comes back unchanged.
 * The object has no state beyond that reference, so all windows using it see the same manager
 * data. A new service needs the interface method, the override here and its forwarding body.
 */
#pragma once

#include "IClusterService.h"

// A forward declaration is enough, because only a reference is kept here; the bodies that use the
// manager include its full header.
class ClusterManager;

// What the windows ask, answered by the manager's own state and methods, the openers by its window side.
// The manager makes one, which its window side hands to every window it opens.
class ClusterService final : public IClusterService {
public:
    // Only binds the reference and calls nothing on the manager, so it can run while the manager
    // is still being constructed.
    explicit ClusterService(ClusterManager& manager) : m_manager(manager) {}

    std::uint32_t OwnUid() const override;
    UserRecord* OwnRecord() const override;
    // Not const, since taking the lock changes it.
    CriticalLock& GroupsLock() override;
    const ClusterRuntimeState* Runtime() const override;
    std::uint32_t DefaultReceiveType() const override;
    const ClusterImageList* ImageList() const override;
    PictureTransferClient* PictureClient() const override;
    const char* PictureServerAddress() const override;
    std::uint32_t PictureServerPort() const override;
    std::uint32_t SendKeyMode() const override;
    void SetSendKeyMode(std::uint32_t mode) override;
    IScreenCaptureTool* ScreenCapture() const override;
    ClusterWindowList* OpenWindows() override;
    // The result may be changed by the caller, and may be null: TellChatWindowPictureFetched, for
    // one, tests it before use.
    ClusterRecord* FindClusterUnlocked(std::uint32_t majorid, std::uint32_t minorid) const override;
    bool IsManager(const ClusterRecord& group, std::uint32_t uid) const override;
    // Both records go by reference, so the manager works on the caller's objects and not on
    // copies.
    void FetchMessagePictures(ClusterRecord& group, ClusterMessageRecord& waiting) override;
    // data carries no type, so sender and receiver must agree on what each code brings along.
    LRESULT NotifyHost(std::uint32_t code, const void* data) override;
    int RemovePendingRequest(const char* tid) override;
    int SendQueryGroup(std::uint32_t majorid, std::uint32_t minorid, HWND askingWindow, char* tidOut) override;
    int SendAccess(std::uint32_t majorid, std::uint32_t minorid, HWND askingWindow) override;
    int SendInvite(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, const char* text, char* tidOut,
                   HWND askingWindow) override;
    int SendOnlineQuery(std::uint32_t majorid, std::uint32_t minorid) override;
    int SendCreate(const char* title, const char* note, const char* bulletin, std::int32_t max, std::int32_t security,
                   std::int32_t power, const char* passwd) override;
    int SendModify(std::uint32_t majorid, std::uint32_t minorid, const char* title, const char* note,
                   const char* bulletin, std::int32_t max, std::int32_t security, std::int32_t power,
                   const char* passwd) override;
    int SendKeywordQuery(const char* words, HWND askingWindow, char* tidOut) override;
    int SendGroupsOfUserQuery(std::uint32_t uid, HWND askingWindow, char* tidOut) override;
    // The const pointers let the manager read the caller's arrays but not alter them.
    int SendGroupMessage(std::uint32_t majorid, std::uint32_t minorid, int html, const char* timenow,
                         const char* content, int count, const char* pictureServer, std::uint32_t pictureServerPort,
                         const char* const* names, const int* positions, const char* displayText) override;
    int SendApply(std::uint32_t majorid, std::uint32_t minorid, int html, const char* text) override;
    int SendAccept(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, const char* result,
                   HWND askingWindow, char* tidOut) override;
    int SendJoin(std::uint32_t majorid, std::uint32_t minorid, HWND askingWindow) override;
    int SendInfoRequest(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, HWND askingWindow) override;
    int SendAppoint(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid) override;
    int SendDepose(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid) override;
    int SendViceManagerList(std::uint32_t majorid, std::uint32_t minorid) override;
    void RemoveMember(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, QWidget* parent) override;
    void ShowFindDlg() override;
    int ShowInviteDlg(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid) override;
    void ShowInfoSheet(std::uint32_t majorid, std::uint32_t minorid) override;

private:
    // A reference cannot be rebound or be null, so the manager must outlive this object and every
    // window that calls it.
    ClusterManager& m_manager;
};
