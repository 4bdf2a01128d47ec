#pragma once

#include "WinTypes.h"

#include <cstddef>
#include <cstdint>

// The personal settings library's exports, in the order a host binds them (1 to 11). Hosts load the
// library by file name with dlopen and find each export by its name with dlsym (see VorparaBinding.h).
// Texts are zero-terminated GBK. The library shares the program's table of windows; the host's window
// handles it is handed are where its notices go, and its own windows stand apart from them.

inline constexpr char kVorparaLibraryFile[] = "libVorpara.so";

struct UserInfoBlock;
struct ContactRemarkRecord;
struct PersonalSettingsRecord;

// A screen rectangle, passed by value (right and bottom lie just outside).
struct ParaRect {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

// Messages between the library and its host.
inline constexpr UINT WM_PARA_NOTIFY = 3391;
inline constexpr UINT WM_REMARK_RESULT = 5591;
inline constexpr WPARAM PARA_NOTIFY_SETTINGS = 1;
inline constexpr WPARAM PARA_NOTIFY_REFRESH_USER = 2;
inline constexpr WPARAM PARA_NOTIFY_SAVE_REMARK = 3;
inline constexpr WPARAM REMARK_RESULT_SAVED = 1;
inline constexpr WPARAM REMARK_RESULT_REFUSED = 2;
inline constexpr WPARAM REMARK_RESULT_NO_ANSWER = 3;

// PickFace's answers and the size of its path buffer.
inline constexpr int kPickFaceBuiltin = 1;
inline constexpr int kPickFaceCustom = 2;
inline constexpr int kPickFaceNothing = -1;
inline constexpr std::size_t kPickFacePathSize = 264;

// 1: always 1.
using PFN_ParaStubOrd1 = int (*)();
// 2: frees the emoticon lists and closes the custom emoticon manager.
using PFN_CloseAllParaWindows = void (*)();
// 3: adds one custom emoticon for uid from a picture file, through the add dialog (modal).
using PFN_AddCustomFace = void (*)(HWND parent, std::uint32_t uid, const char* path);
// 4: runs the emoticon picker beside the button (modal). kPickFaceBuiltin with the emoticon's number in
// *index, kPickFaceCustom with the picture's full path in file (kPickFacePathSize bytes), else
// kPickFaceNothing. A null file buffer shows nothing and answers kPickFaceNothing.
using PFN_PickFace = int (*)(HWND parent, std::int32_t* index, char* file, std::uint32_t uid, ParaRect button);
// 5: always 0.
using PFN_ParaStubOrd5 = int (*)();
// 6: tells the open viewer of uid how its remark change ended (posted); always 1.
using PFN_NotifyRemarkResult = int (*)(std::uint32_t uid, int success);
// 7: fresh details for the open viewer of uid; nothing when none is open.
using PFN_PassToUserInfoViewer = void (*)(std::uint32_t uid, const UserInfoBlock* block);
// 8: closes the settings sheet and every viewer.
using PFN_DestroySettingsWindow = void (*)();
// 9: always 1.
using PFN_ParaStubOrd9 = int (*)();
// 10: opens the settings sheet over the host's record (the second argument is ignored).
using PFN_ShowPersonalSettings = void (*)(PersonalSettingsRecord* record, std::uint32_t ignored, int firstPage,
                                          HWND host);
// 11: opens or raises the viewer of uid; 0 when its window could not be made, else 1.
using PFN_ShowUserInfoViewer = int (*)(std::uint32_t uid, const UserInfoBlock* block,
                                       const ContactRemarkRecord* remark, HWND host, int firstTab);

inline constexpr int kVorparaExportCount = 11;
inline constexpr const char* kVorparaExportNames[kVorparaExportCount] = {
    "ParaStubOrd1",       "CloseAllParaWindows",   "AddCustomFace",        "PickFace",
    "ParaStubOrd5",       "NotifyRemarkResult",    "PassToUserInfoViewer", "DestroySettingsWindow",
    "ParaStubOrd9",       "ShowPersonalSettings",  "ShowUserInfoViewer",
};
