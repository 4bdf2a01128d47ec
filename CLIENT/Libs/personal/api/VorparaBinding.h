#pragma once

#include "VorparaApi.h"

#include <string>

// A host's hold on the personal settings library: the library loaded by file name and its eleven exports
// bound by name, in order. A missing file or export leaves nothing bound (and says why in the log).
class CVorparaLibrary {
public:
    CVorparaLibrary() = default;
    ~CVorparaLibrary();
    CVorparaLibrary(const CVorparaLibrary&) = delete;
    CVorparaLibrary& operator=(const CVorparaLibrary&) = delete;

    bool Load(const std::string& path);
    bool IsLoaded() const { return m_handle != nullptr; }
    // Forgets the exports; the library itself stays in the process, as its windows' code may still run.
    void Release();

    PFN_ParaStubOrd1 pfnParaStubOrd1 = nullptr;
    PFN_CloseAllParaWindows pfnCloseAllParaWindows = nullptr;
    PFN_AddCustomFace pfnAddCustomFace = nullptr;
    PFN_PickFace pfnPickFace = nullptr;
    PFN_ParaStubOrd5 pfnParaStubOrd5 = nullptr;
    PFN_NotifyRemarkResult pfnNotifyRemarkResult = nullptr;
    PFN_PassToUserInfoViewer pfnPassToUserInfoViewer = nullptr;
    PFN_DestroySettingsWindow pfnDestroySettingsWindow = nullptr;
    PFN_ParaStubOrd9 pfnParaStubOrd9 = nullptr;
    PFN_ShowPersonalSettings pfnShowPersonalSettings = nullptr;
    PFN_ShowUserInfoViewer pfnShowUserInfoViewer = nullptr;

private:
    void** Slot(int ordinal);

    void* m_handle = nullptr;
};

// The process's one binding, made on first use from the program's folder (or the path set before);
// null when the library cannot be bound. A failure is logged once and not retried.
CVorparaLibrary* ParaLibrary();
// The binding when the library is loaded already, else null; never loads it.
CVorparaLibrary* LoadedParaLibrary();
// Where ParaLibrary() loads from; set it before the first use (tests point it at the build's library).
void SetParaLibraryPath(const std::string& path);
// What the host calls when its main window goes: the emoticon lists and manager, then the settings
// sheet and the viewers. Nothing when the library was never loaded.
void CloseParaLibraryWindows();
