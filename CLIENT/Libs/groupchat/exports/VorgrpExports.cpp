/*
 * Offers the group manager to a host as plain C functions that take the object as an explicit
 * first argument. Calls about data and requests go straight to the ClusterManager, while those
 * that open dialogs, notices or sheets go through its Windows() side. The host supplies the
 * storage: ClusterManager_Construct has to run on it before any other call that takes a manager,
 * and ClusterManager_Destruct ends its use. The wrappers keep no state and pass arguments and
 * results through unchanged. At the end, each function in the export list is compared at compile
 * time with the pointer type its users bind to.
 */
#include "ClusterManager.h"
#include "ClusterChatWebPage.h"
#include "ClusterWindows.h"
#include "ServerEvents.h"
#include "VorgrpApi.h"

#include <new>
#include <type_traits>

// Only the exports leave the library; its copies of the shared code stay its own.
#define VORGRP_EXPORT extern "C" __attribute__((visibility("default")))

// The host's manager always has its window side, which the window exports reach.
VORGRP_EXPORT ClusterManager* ClusterManager_Construct(ClusterManager* self)
{
    // Builds the object in memory the caller already owns, so nothing is allocated here. That
    // block must be large enough and suitably aligned for a ClusterManager; a change of the
    // class's size therefore matters to whoever reserves it.
    auto* manager = new (self) ClusterManager;
    // Has to follow the constructor, as it works on the finished object. The window exports
    // dereference Windows() without a test, so a manager that skipped this step would break them.
    AttachClusterWindows(*manager);
    return manager;
}

VORGRP_EXPORT void ClusterManager_Destruct(ClusterManager* self)
{
    // Runs the destructor only; the memory stays with the caller, who releases it afterwards.
    // Using delete here would free a block that this library did not allocate. Call it once for
    // each Construct.
    self->~ClusterManager();
}

VORGRP_EXPORT int ClusterManager_RequestAccess(ClusterManager* self, std::uint32_t majorid, std::uint32_t minorid)
{
    return self->RequestAccess(majorid, minorid);
}

VORGRP_EXPORT ClusterRecord* ClusterManager_LookupCluster(
    ClusterManager* self, std::uint32_t majorid, std::uint32_t minorid)
{
    return self->LookupCluster(majorid, minorid);
}

VORGRP_EXPORT void ClusterManager_ShowCreateDlg(ClusterManager* self)
{
    // First of the exports that go through Windows(); they rely on the attachment made in
    // ClusterManager_Construct.
    self->Windows()->ShowCreateDlg();
}

VORGRP_EXPORT int ClusterManager_OpenChatWindow(ClusterManager* self, std::uint32_t majorid, std::uint32_t minorid)
{
    return self->Windows()->OpenChatWindow(majorid, minorid);
}

VORGRP_EXPORT void ClusterManager_RemoveMember(
    ClusterManager* self, std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, QWidget* parent)
{
    self->RemoveMember(majorid, minorid, uid, parent);
}

VORGRP_EXPORT void ClusterManager_DestroyCluster(
    ClusterManager* self, std::uint32_t majorid, std::uint32_t minorid, QWidget* parent)
{
    self->DestroyCluster(majorid, minorid, parent);
}

VORGRP_EXPORT int ClusterManager_RequestMembers(ClusterManager* self, std::uint32_t majorid, std::uint32_t minorid)
{
    return self->RequestMembers(majorid, minorid);
}

VORGRP_EXPORT int ClusterManager_RefreshOnlineStates(ClusterManager* self, std::uint32_t majorid, std::uint32_t minorid)
{
    return self->RefreshOnlineStates(majorid, minorid);
}

VORGRP_EXPORT ClusterRecord* ClusterManager_FindCluster(
    ClusterManager* self, std::uint32_t majorid, std::uint32_t minorid)
{
    return self->FindCluster(majorid, minorid);
}

VORGRP_EXPORT ClusterRecord* ClusterManager_GetFirstCluster(ClusterManager* self, void* position)
{
    // The position is an untyped pointer to the caller's iteration state. It is handed on as it
    // came, and neither its type nor its size is checked at this boundary, so the caller must
    // supply what the manager's method expects.
    return self->GetFirstCluster(position);
}

VORGRP_EXPORT UserRecord* ClusterManager_GetFirstMember(
    ClusterManager* self, std::uint32_t majorid, std::uint32_t minorid, void* position)
{
    // The member walk is per group: besides the position it needs both ids, and GetMemberAt takes
    // the same pair.
    return self->GetFirstMember(majorid, minorid, position);
}

VORGRP_EXPORT ClusterMessageRecord* ClusterManager_GetFirstPendingMessage(
    ClusterManager* self, std::uint32_t majorid, std::uint32_t minorid, void* position)
{
    // The same position scheme serves the pending messages. A position belongs to one kind of
    // walk, and with void* the compiler cannot notice when one is passed to another.
    return self->GetFirstPendingMessage(majorid, minorid, position);
}

VORGRP_EXPORT ClusterRecord* ClusterManager_GetClusterAt(ClusterManager* self, void* position)
{
    return self->GetClusterAt(position);
}

VORGRP_EXPORT UserRecord* ClusterManager_GetMemberAt(
    ClusterManager* self, std::uint32_t majorid, std::uint32_t minorid, void* position)
{
    return self->GetMemberAt(majorid, minorid, position);
}

VORGRP_EXPORT ClusterMessageRecord* ClusterManager_GetPendingMessageAt(
    ClusterManager* self, std::uint32_t majorid, std::uint32_t minorid, void* position)
{
    return self->GetPendingMessageAt(majorid, minorid, position);
}

VORGRP_EXPORT UserRecord* ClusterManager_GetOwner(ClusterManager* self, std::uint32_t majorid, std::uint32_t minorid)
{
    return self->GetOwner(majorid, minorid);
}

VORGRP_EXPORT UserRecord* ClusterManager_FindMember(
    ClusterManager* self, std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid)
{
    return self->FindMember(majorid, minorid, uid);
}

VORGRP_EXPORT std::uint32_t ClusterManager_NextSequence(ClusterManager* self)
{
    return self->NextSequence();
}

VORGRP_EXPORT int ClusterManager_Initialize(ClusterManager* self, std::uint32_t ownUid, UserRecord* ownRecord,
    UINT hostMessage, std::uint32_t storeStale, HWND hostWindow)
{
    // Construction takes no settings, so the user's uid and record, the host's message number and
    // its window arrive in this second step, and the int result goes back to the host.
    return self->Initialize(ownUid, ownRecord, hostMessage, storeStale, hostWindow);
}

VORGRP_EXPORT void ClusterManager_DoNothing(ClusterManager* self, std::uint32_t value)
{
    // Stays callable because the host binds to it by name or ordinal; removing the wrapper would
    // break that binding even if the method did no work.
    self->DoNothing(value);
}

VORGRP_EXPORT void ClusterManager_LoadImageList(ClusterManager* self)
{
    self->LoadImageList();
}

VORGRP_EXPORT int ClusterManager_ShowInviteDlg(
    ClusterManager* self, std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid)
{
    // Opens the dialog through the window side, whereas ClusterManager_InviteUser below takes the
    // finished text and goes to the manager directly.
    return self->Windows()->ShowInviteDlg(majorid, minorid, uid);
}

VORGRP_EXPORT int ClusterManager_InviteUser(ClusterManager* self, std::uint32_t majorid, std::uint32_t minorid,
    std::uint32_t uid, const char* text, int sendFlag)
{
    return self->InviteUser(majorid, minorid, uid, text, sendFlag);
}

VORGRP_EXPORT void ClusterManager_ShowApplyDlg(
    ClusterManager* self, std::uint32_t majorid, std::uint32_t minorid, QWidget* parent)
{
    self->Windows()->ShowApplyDlg(majorid, minorid, parent);
}

VORGRP_EXPORT void ClusterManager_ShowApplicationDlg(ClusterManager* self, std::uint32_t majorid, std::uint32_t minorid,
    std::uint32_t uid, int html, const char* text, QWidget* parent)
{
    // html is an int, as are accepted and sendFlag in other exports, which keeps C++ bool out of
    // the exported signatures.
    self->Windows()->ShowApplicationDlg(majorid, minorid, uid, html, text, parent);
}

VORGRP_EXPORT void ClusterManager_ShowApplyResultNotice(ClusterManager* self, std::uint32_t uid, const char* userName,
    std::uint32_t majorid, std::uint32_t minorid, const char* groupName, int accepted)
{
    // One function serves both outcomes of an application; accepted tells them apart. The user and
    // group names come as arguments, so this wrapper looks up no record for them.
    self->Windows()->ShowApplyResultNotice(uid, userName, majorid, minorid, groupName, accepted);
}

VORGRP_EXPORT void ClusterManager_ShowAppointedNotice(
    ClusterManager* self, std::uint32_t majorid, std::uint32_t minorid)
{
    self->Windows()->ShowAppointedNotice(majorid, minorid);
}

VORGRP_EXPORT void ClusterManager_ShowMemberJoinedNotice(ClusterManager* self, std::uint32_t uid, const char* userName,
    std::uint32_t majorid, std::uint32_t minorid, const char* groupName)
{
    self->Windows()->ShowMemberJoinedNotice(uid, userName, majorid, minorid, groupName);
}

VORGRP_EXPORT void ClusterManager_ShowMemberQuitNotice(ClusterManager* self, std::uint32_t uid, const char* userName,
    std::uint32_t majorid, std::uint32_t minorid, const char* groupName)
{
    self->Windows()->ShowMemberQuitNotice(uid, userName, majorid, minorid, groupName);
}

VORGRP_EXPORT void ClusterManager_ShowDeposedNotice(ClusterManager* self, std::uint32_t majorid, std::uint32_t minorid)
{
    self->Windows()->ShowDeposedNotice(majorid, minorid);
}

VORGRP_EXPORT void ClusterManager_ShowDestroyedNotice(ClusterManager* self, std::uint32_t uid, const char* userName,
    std::uint32_t majorid, std::uint32_t minorid, const char* groupName)
{
    self->Windows()->ShowDestroyedNotice(uid, userName, majorid, minorid, groupName);
}

VORGRP_EXPORT void ClusterManager_ShowSelfQuitNotice(ClusterManager* self, std::uint32_t uid, const char* userName,
    std::uint32_t majorid, std::uint32_t minorid, const char* groupName)
{
    self->Windows()->ShowSelfQuitNotice(uid, userName, majorid, minorid, groupName);
}

VORGRP_EXPORT void ClusterManager_ShowInvitationDlg(ClusterManager* self, std::uint32_t majorid, std::uint32_t minorid,
    const char* inviterName, std::uint32_t uid, const char* text, QWidget* parent)
{
    self->Windows()->ShowInvitationDlg(majorid, minorid, inviterName, uid, text, parent);
}

VORGRP_EXPORT int ClusterManager_OpenUnlistedCluster(
    ClusterManager* self, std::uint32_t majorid, std::uint32_t minorid, const char* text)
{
    return self->OpenUnlistedCluster(majorid, minorid, text);
}

VORGRP_EXPORT int ClusterManager_OnRequestAck(ClusterManager* self, const ServerReplyRecord* reply)
{
    // Positive and negative replies share the ServerReplyRecord type, so only the choice between
    // this export and ClusterManager_OnRequestNak tells the manager which one came. Swapping them
    // would compile without complaint.
    return self->OnRequestAck(reply);
}

VORGRP_EXPORT int ClusterManager_OnMemberDetails(ClusterManager* self, const UserInfoRecord* details)
{
    return self->OnMemberDetails(details);
}

VORGRP_EXPORT int ClusterManager_OnRequestNak(ClusterManager* self, const ServerReplyRecord* reply)
{
    return self->OnRequestNak(reply);
}

VORGRP_EXPORT int ClusterManager_OnClusterPacket(ClusterManager* self, const ClusterPacket* packet)
{
    return self->OnClusterPacket(packet);
}

VORGRP_EXPORT int ClusterManager_RequestClusterList(ClusterManager* self)
{
    return self->RequestClusterList();
}

VORGRP_EXPORT int ClusterManager_QueryCluster(
    ClusterManager* self, std::uint32_t majorid, std::uint32_t minorid, std::uint32_t unused, HWND askingWindow)
{
    // The argument named unused is still passed on, so the exported parameter list and the
    // method's stay in step; dropping it would change the signature the host calls.
    return self->QueryCluster(majorid, minorid, unused, askingWindow);
}

VORGRP_EXPORT void ClusterManager_QuitCluster(
    ClusterManager* self, std::uint32_t majorid, std::uint32_t minorid, QWidget* parent)
{
    self->QuitCluster(majorid, minorid, parent);
}

VORGRP_EXPORT void ClusterManager_ShowFindDlg(ClusterManager* self)
{
    self->Windows()->ShowFindDlg();
}

VORGRP_EXPORT LRESULT ClusterManager_NotifyHost(ClusterManager* self, std::uint32_t code, const void* data)
{
    // Runs in the other direction from the On... exports: code and data go out to the host, and
    // the host's LRESULT comes back.
    return self->NotifyHost(code, data);
}

VORGRP_EXPORT void ClusterManager_SetPictureServer(ClusterManager* self, const char* address, std::uint32_t port)
{
    self->SetPictureServer(address, port);
}

VORGRP_EXPORT void ClusterManager_ShowInfoSheet(ClusterManager* self, std::uint32_t majorid, std::uint32_t minorid)
{
    self->Windows()->ShowInfoSheet(majorid, minorid);
}

VORGRP_EXPORT void ClusterManager_CreateInfoSheet(ClusterManager* self)
{
    self->Windows()->CreateInfoSheet();
}

VORGRP_EXPORT void ClusterManager_UpdateMemberRecord(ClusterManager* self, const UserRecord* user)
{
    self->UpdateMemberRecord(user);
}

VORGRP_EXPORT void ClusterManager_UpdateMemberSignature(
    ClusterManager* self, std::uint32_t uid, const char* name, const char* text)
{
    self->UpdateMemberSignature(uid, name, text);
}

VORGRP_EXPORT void SetChatWebPage(std::uint32_t flag, const char* address)
{
    // Takes no manager, so the setting is not tied to one object, unlike everything above.
    SetClusterChatWebPage(flag, address);
}

// Only name is used in this expansion; the other parameters are there because the list passes four
// for each entry. If a wrapper's result or parameter types drift from its PFN_ type, the build
// stops with the function's name, where otherwise the host would call through a wrong signature.
#define VORGRP_CHECK_TYPE(ordinal, name, result, parameters)                                                           \
    static_assert(std::is_same_v<decltype(&name), PFN_##name>, #name " does not match its binding");
// Checks just the functions in the list, so a new export needs an entry there to be covered. An
// entry without a function of that name does not compile.
VORGRP_EXPORT_LIST(VORGRP_CHECK_TYPE)
#undef VORGRP_CHECK_TYPE
