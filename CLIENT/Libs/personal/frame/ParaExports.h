/*
 * Declares the calls through which a host opens the emoticon, settings and user info windows,
 * sends them results and closes them.
 */
#pragma once

#include "VorparaApi.h"

// What the library's eleven exports do (exports/VorparaExports.cpp only forwards to these).
namespace para {

int ParaStubOrd1();
void CloseAllParaWindows();
void AddCustomFace(HWND parent, std::uint32_t uid, const char* path);
// Either output may be null; choosing an emoticon of that kind then counts as no choice.
int PickFace(HWND parent, std::int32_t* index, char* file, std::uint32_t uid, ParaRect button);
int ParaStubOrd5();
int NotifyRemarkResult(std::uint32_t uid, int success);
void PassToUserInfoViewer(std::uint32_t uid, const UserInfoBlock* block);
void DestroySettingsWindow();
int ParaStubOrd9();
void ShowPersonalSettings(PersonalSettingsRecord* record, std::uint32_t ignored, int firstPage, HWND host);
int ShowUserInfoViewer(std::uint32_t uid, const UserInfoBlock* block, const ContactRemarkRecord* remark, HWND host,
                       int firstTab);

} // namespace para
