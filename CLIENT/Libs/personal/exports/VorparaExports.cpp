/*
 * Gives the functions of namespace para unmangled C names that are visible outside the library.
 * Each export hands its arguments on in the same order and returns what its namesake returns,
 * keeping no state. A C name carries no parameter types, so a signature changed here still links
 * with a caller built for the old one.
 */
#include "ParaExports.h"

// The library's eleven exports; nothing else leaves it.

#define VORPARA_EXPORT extern "C" __attribute__((visibility("default")))

VORPARA_EXPORT int ParaStubOrd1()
{
    // The para:: qualifier is essential: without it the name would mean this export, which would
    // call itself without end.
    return para::ParaStubOrd1();
}

VORPARA_EXPORT void CloseAllParaWindows()
{
    para::CloseAllParaWindows();
}

VORPARA_EXPORT void AddCustomFace(HWND parent, std::uint32_t uid, const char* path)
{
    para::AddCustomFace(parent, uid, path);
}

VORPARA_EXPORT int PickFace(HWND parent, std::int32_t* index, char* file, std::uint32_t uid, ParaRect button)
{
    return para::PickFace(parent, index, file, uid, button);
}

VORPARA_EXPORT int ParaStubOrd5()
{
    return para::ParaStubOrd5();
}

VORPARA_EXPORT int NotifyRemarkResult(std::uint32_t uid, int success)
{
    return para::NotifyRemarkResult(uid, success);
}

VORPARA_EXPORT void PassToUserInfoViewer(std::uint32_t uid, const UserInfoBlock* block)
{
    para::PassToUserInfoViewer(uid, block);
}

VORPARA_EXPORT void DestroySettingsWindow()
{
    para::DestroySettingsWindow();
}

VORPARA_EXPORT int ParaStubOrd9()
{
    return para::ParaStubOrd9();
}

VORPARA_EXPORT void ShowPersonalSettings(PersonalSettingsRecord* record, std::uint32_t ignored, int firstPage, HWND host)
{
    para::ShowPersonalSettings(record, ignored, firstPage, host);
}

VORPARA_EXPORT int ShowUserInfoViewer(std::uint32_t uid, const UserInfoBlock* block, const ContactRemarkRecord* remark,
                                      HWND host, int firstTab)
{
    return para::ShowUserInfoViewer(uid, block, remark, host, firstTab);
}
