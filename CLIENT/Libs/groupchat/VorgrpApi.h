/*
 * Turns one list of the library's exports into what a host needs to bind them, so that each
 * ordinal, name and signature is written once. VORGRP_EXPORT_LIST hands its rows to a macro given
 * as X, and three expansions follow: a function pointer type per export, a table of ordinals and
 * names, and a struct of typed pointers. A host looks up a name from the table, keeps the address
 * in the field of that name and calls through it. Table and struct come from the same rows, so
 * their orders agree.
 */
#pragma once

#include "WinTypes.h"

#include <cstdint>

// The group chat library's exports, in ordinal order, as the program binds them: the library is loaded by
// file name with dlopen and each export found by its name with dlsym. Every export but the last takes the
// manager first; the host allocates the manager's storage (sizeof(ClusterManager), ClusterManager.h),
// constructs it with export 1, destroys it with export 3 and frees the storage.

class ClusterManager;
// The signatures below use these types only through pointers, so declarations are enough and a
// host can bind the exports without the headers that define the records. It needs those headers
// once it reads a field.
class QWidget;
struct ClusterMessageRecord;
struct ClusterPacket;
struct ClusterRecord;
struct ServerReplyRecord;
struct UserInfoRecord;
struct UserRecord;

// The name has no directory part, so dlopen looks for it along the loader's search path and not in
// the current folder as such. A host that wants the library from a certain folder has to put that
// folder in front of the name.
inline constexpr char kGroupLibraryFile[] = "libVorgrp.so";

// X(ordinal, name, result, parameters)
#define VORGRP_EXPORT_LIST(X)                                                                                          \
    X(1, ClusterManager_Construct, ClusterManager*, (ClusterManager * self))                                          \
    X(3, ClusterManager_Destruct, void, (ClusterManager * self))                                                      \
    X(6, ClusterManager_RequestAccess, int, (ClusterManager * self, std::uint32_t majorid, std::uint32_t minorid))    \
    X(8, ClusterManager_LookupCluster, ClusterRecord*,                                                                \
      (ClusterManager * self, std::uint32_t majorid, std::uint32_t minorid))                                          \
    X(9, ClusterManager_ShowCreateDlg, void, (ClusterManager * self))                                                 \
    X(10, ClusterManager_OpenChatWindow, int, (ClusterManager * self, std::uint32_t majorid, std::uint32_t minorid))  \
    X(11, ClusterManager_RemoveMember, void,                                                                          \
      (ClusterManager * self, std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, QWidget* parent))      \
    X(12, ClusterManager_DestroyCluster, void,                                                                        \
      (ClusterManager * self, std::uint32_t majorid, std::uint32_t minorid, QWidget* parent))                         \
    X(13, ClusterManager_RequestMembers, int, (ClusterManager * self, std::uint32_t majorid, std::uint32_t minorid))  \
    X(14, ClusterManager_RefreshOnlineStates, int,                                                                    \
      (ClusterManager * self, std::uint32_t majorid, std::uint32_t minorid))                                          \
    X(15, ClusterManager_FindCluster, ClusterRecord*,                                                                 \
      (ClusterManager * self, std::uint32_t majorid, std::uint32_t minorid))                                          \
    X(16, ClusterManager_GetFirstCluster, ClusterRecord*, (ClusterManager * self, void* position))                    \
    X(17, ClusterManager_GetFirstMember, UserRecord*,                                                                 \
      (ClusterManager * self, std::uint32_t majorid, std::uint32_t minorid, void* position))                          \
    X(18, ClusterManager_GetFirstPendingMessage, ClusterMessageRecord*,                                               \
      (ClusterManager * self, std::uint32_t majorid, std::uint32_t minorid, void* position))                          \
    X(19, ClusterManager_GetClusterAt, ClusterRecord*, (ClusterManager * self, void* position))                       \
    X(20, ClusterManager_GetMemberAt, UserRecord*,                                                                    \
      (ClusterManager * self, std::uint32_t majorid, std::uint32_t minorid, void* position))                          \
    X(21, ClusterManager_GetPendingMessageAt, ClusterMessageRecord*,                                                  \
      (ClusterManager * self, std::uint32_t majorid, std::uint32_t minorid, void* position))                          \
    X(22, ClusterManager_GetOwner, UserRecord*, (ClusterManager * self, std::uint32_t majorid, std::uint32_t minorid)) \
    X(23, ClusterManager_FindMember, UserRecord*,                                                                     \
      (ClusterManager * self, std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid))                       \
    X(25, ClusterManager_NextSequence, std::uint32_t, (ClusterManager * self))                                        \
    X(26, ClusterManager_Initialize, int,                                                                             \
      (ClusterManager * self, std::uint32_t ownUid, UserRecord* ownRecord, UINT hostMessage,                         \
       std::uint32_t storeStale, HWND hostWindow))                                                                     \
    X(27, ClusterManager_DoNothing, void, (ClusterManager * self, std::uint32_t value))                               \
    X(28, ClusterManager_LoadImageList, void, (ClusterManager * self))                                                \
    X(29, ClusterManager_ShowInviteDlg, int,                                                                          \
      (ClusterManager * self, std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid))                       \
    X(30, ClusterManager_InviteUser, int,                                                                             \
      (ClusterManager * self, std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, const char* text,      \
       int sendFlag))                                                                                                  \
    X(31, ClusterManager_ShowApplyDlg, void,                                                                          \
      (ClusterManager * self, std::uint32_t majorid, std::uint32_t minorid, QWidget* parent))                         \
    X(32, ClusterManager_ShowApplicationDlg, void,                                                                    \
      (ClusterManager * self, std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid, int html,              \
       const char* text, QWidget* parent))                                                                             \
    X(33, ClusterManager_ShowApplyResultNotice, void,                                                                 \
      (ClusterManager * self, std::uint32_t uid, const char* userName, std::uint32_t majorid, std::uint32_t minorid,  \
       const char* groupName, int accepted))                                                                           \
    X(34, ClusterManager_ShowAppointedNotice, void,                                                                   \
      (ClusterManager * self, std::uint32_t majorid, std::uint32_t minorid))                                          \
    X(35, ClusterManager_ShowMemberJoinedNotice, void,                                                                \
      (ClusterManager * self, std::uint32_t uid, const char* userName, std::uint32_t majorid, std::uint32_t minorid,  \
       const char* groupName))                                                                                         \
    X(36, ClusterManager_ShowMemberQuitNotice, void,                                                                  \
      (ClusterManager * self, std::uint32_t uid, const char* userName, std::uint32_t majorid, std::uint32_t minorid,  \
       const char* groupName))                                                                                         \
    X(37, ClusterManager_ShowDeposedNotice, void, (ClusterManager * self, std::uint32_t majorid, std::uint32_t minorid)) \
    X(38, ClusterManager_ShowDestroyedNotice, void,                                                                   \
      (ClusterManager * self, std::uint32_t uid, const char* userName, std::uint32_t majorid, std::uint32_t minorid,  \
       const char* groupName))                                                                                         \
    X(39, ClusterManager_ShowSelfQuitNotice, void,                                                                    \
      (ClusterManager * self, std::uint32_t uid, const char* userName, std::uint32_t majorid, std::uint32_t minorid,  \
       const char* groupName))                                                                                         \
    X(40, ClusterManager_ShowInvitationDlg, void,                                                                     \
      (ClusterManager * self, std::uint32_t majorid, std::uint32_t minorid, const char* inviterName,                  \
       std::uint32_t uid, const char* text, QWidget* parent))                                                          \
    X(41, ClusterManager_OpenUnlistedCluster, int,                                                                    \
      (ClusterManager * self, std::uint32_t majorid, std::uint32_t minorid, const char* text))                        \
    X(42, ClusterManager_OnRequestAck, int, (ClusterManager * self, const ServerReplyRecord* reply))                  \
    X(43, ClusterManager_OnMemberDetails, int, (ClusterManager * self, const UserInfoRecord* details))                \
    X(44, ClusterManager_OnRequestNak, int, (ClusterManager * self, const ServerReplyRecord* reply))                  \
    X(45, ClusterManager_OnClusterPacket, int, (ClusterManager * self, const ClusterPacket* packet))                  \
    X(46, ClusterManager_RequestClusterList, int, (ClusterManager * self))                                            \
    X(47, ClusterManager_QueryCluster, int,                                                                           \
      (ClusterManager * self, std::uint32_t majorid, std::uint32_t minorid, std::uint32_t unused, HWND askingWindow)) \
    X(48, ClusterManager_QuitCluster, void,                                                                           \
      (ClusterManager * self, std::uint32_t majorid, std::uint32_t minorid, QWidget* parent))                         \
    X(49, ClusterManager_ShowFindDlg, void, (ClusterManager * self))                                                  \
    X(50, ClusterManager_NotifyHost, LRESULT, (ClusterManager * self, std::uint32_t code, const void* data))          \
    X(51, ClusterManager_SetPictureServer, void, (ClusterManager * self, const char* address, std::uint32_t port))    \
    X(52, ClusterManager_ShowInfoSheet, void, (ClusterManager * self, std::uint32_t majorid, std::uint32_t minorid))  \
    X(53, ClusterManager_CreateInfoSheet, void, (ClusterManager * self))                                              \
    X(54, ClusterManager_UpdateMemberRecord, void, (ClusterManager * self, const UserRecord* user))                   \
    X(55, ClusterManager_UpdateMemberSignature, void,                                                                 \
      (ClusterManager * self, std::uint32_t uid, const char* name, const char* text))                                 \
    X(56, SetChatWebPage, void, (std::uint32_t flag, const char* address))

// Makes the pointer type for one row. The parameters arrive as one macro argument because the list
// keeps them in parentheses, which protects their commas and also completes the declaration. The
// row with ordinal 56 becomes: using PFN_SetChatWebPage = void(*)(std::uint32_t flag, const char*
// address).
#define VORGRP_DECLARE_TYPE(ordinal, name, result, parameters) using PFN_##name = result(*) parameters;
// The types are the only check on a call, since dlsym returns a plain address without a signature.
// When a row's parameters or result change, the library and the program must both be rebuilt from
// the new list; otherwise the lookup still succeeds and the call passes its arguments wrongly.
VORGRP_EXPORT_LIST(VORGRP_DECLARE_TYPE)
#undef VORGRP_DECLARE_TYPE

struct VorgrpExport {
    // The number from the list, not an index into the table. The numbers have gaps (2, 4, 5, 7 and
    // 24 are not used), so ordinal 8 stands at index 3 and ordinal 25 at index 19. Code that
    // starts from an ordinal has to search for it.
    int ordinal;
    // Points to a string literal, so it stays valid for the whole run and is not to be freed.
    const char* name;
};

// The # operator turns the name into a string exactly as the list spells it. dlsym compares names
// literally, so the library has to export its functions under these unmangled names. Result and
// parameters are accepted but left out, because each row passes four arguments to whichever macro
// is given.
#define VORGRP_EXPORT_ENTRY(ordinal, name, result, parameters) {ordinal, #name},
// Each row expands to a braced entry with a comma after it, and the comma after the last one is
// allowed in an initializer. The first entry is {1, "ClusterManager_Construct"} and the last is
// {56, "SetChatWebPage"}. Being inline, the table is one object for the whole program, however
// many sources include this header.
inline constexpr VorgrpExport kVorgrpExports[] = {VORGRP_EXPORT_LIST(VORGRP_EXPORT_ENTRY)};
#undef VORGRP_EXPORT_ENTRY

// Size of the whole array divided by the size of one entry, so it follows the list by itself.
// Valid indexes run from 0 to 50.
inline constexpr int kVorgrpExportCount = static_cast<int>(sizeof kVorgrpExports / sizeof kVorgrpExports[0]);
// Stops the build when a row is lost or added by accident: ordinals up to 56 less the five unused
// ones make 51. An intended change of the list has to change this number too. It counts rows only,
// so a wrong ordinal, a misspelled name or two swapped rows would pass.
static_assert(kVorgrpExportCount == 51);

// The bound exports, one pointer each, in ordinal order.
struct VorgrpEntries {
// Makes one field that has the export's own name and its pointer type, for example
// PFN_ClusterManager_ShowFindDlg ClusterManager_ShowFindDlg = nullptr. A call through the struct
// therefore reads like a call of the export and has its arguments checked by the compiler. The
// null start value lets a host tell an export that has not been bound from one that has.
#define VORGRP_ENTRY_FIELD(ordinal, name, result, parameters) PFN_##name name = nullptr;
    // The fields differ in type, so they are filled by name, each with the address cast to its own
    // PFN_ type. Another expansion of the list can do that for all rows without repeating a name.
    // The pointers are good only while the library stays loaded; after dlclose has unloaded it
    // they must not be called.
    VORGRP_EXPORT_LIST(VORGRP_ENTRY_FIELD)
#undef VORGRP_ENTRY_FIELD
};
