/*
 * Carries out the library's exported calls by opening, finding, feeding and closing its windows.
 * Emoticon adding and picking run as dialogs whose result is read before the call returns, while
 * the manager, settings sheet and user info viewers stay open and are found again through shared
 * registries. A second request for an open settings sheet or viewer raises that window instead of
 * creating another.
 */
#include "ParaExports.h"

#include "AddFaceDlg.h"
#include "CustomFaceStore.h"
#include "EmoticonPickerDlg.h"
#include "FaceManagerDlg.h"
#include "GbkText.h"
#include "ParaDebugTrace.h"
#include "ParaFiles.h"
#include "ParaState.h"
#include "ParaTextTable.h"
#include "PersonalSettingsSheet.h"
#include "Prompter.h"
#include "UserInfoViewerDlg.h"
#include "WindowTable.h"

#include <QString>

namespace {

void RaiseWindow(QWidget& window)
{
    // show() alone would leave a minimized window minimized.
    if (window.isMinimized())
        window.showNormal();
    else
        window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

namespace para {

int ParaStubOrd1()
{
    return 1;
}

int ParaStubOrd5()
{
    return 0;
}

int ParaStubOrd9()
{
    return 1;
}

void CloseAllParaWindows()
{
    // The manager's rows point into the custom list: the window goes first.
    if (CFaceManagerDlg* manager = OpenFaceManagerWindow())
        manager->DestroyWindow();
    FreeBuiltinFaceList();
    FreeCustomFaceList();
}

void AddCustomFace(HWND, std::uint32_t uid, const char* path)
{
    if (ReadCustomFaceCount(uid) >= kMaxCustomFaces) {
        Prompter().MessageBox(nullptr, QStringLiteral("对不起，您的自定义表情已满，不能继续增加!"), ParaTexts().caption,
                              MB_OK | MB_ICONINFORMATION);
        return;
    }
    CAddFaceDlg dialog(uid, path ? std::string(path) : std::string());
    if (dialog.exec() != IDOK)
        return;
    std::unique_ptr<EmoticonRecord> record = dialog.TakeNewRecord();
    if (!record)
        return;
    EmoticonList& list = CustomFaceList();
    // With no custom list in memory, just the new entry is appended to the user's file. Otherwise
    // the record joins the list and the list is saved.
    if (list.empty()) {
        AppendCustomFaceEntry(uid, GetPathFileName(record->path), record->tip);
        return;
    }
    list.push_back(std::move(record));
    SaveCustomFaceList(uid);
}

// The answer stays kPickFaceNothing unless the chosen kind has an output to go to, so a null index
// or file turns such a choice into nothing. A non-null file needs room for kPickFacePathSize
// bytes.
int PickFace(HWND, std::int32_t* index, char* file, std::uint32_t uid, ParaRect button)
{
    CEmoticonPickerDlg picker(uid, button, file != nullptr);
    const int result = picker.DoModal();
    const EmoticonRecord* choice = picker.Choice();
    int answer = kPickFaceNothing;
    if (result == IDOK && choice) {
        if (choice->kind == EmoticonRecord::kBuiltin && index) {
            *index = choice->number;
            answer = kPickFaceBuiltin;
        } else if (choice->kind == EmoticonRecord::kCustom && file) {
            GbkSafeCopy(file, kPickFacePathSize, choice->path);
            answer = kPickFaceCustom;
        }
    }
    ParaDebugTrace(0, "PickFace uid=%u result=%d", uid, answer);
    return answer;
}

// Posts the outcome to the user's viewer if one is open; the return value is 1 either way.
int NotifyRemarkResult(std::uint32_t uid, int success)
{
    if (const ViewerEntry* entry = FindUserInfoViewer(uid))
        PostMessage(entry->viewer->GetSafeHwnd(), WM_REMARK_RESULT,
                    success ? REMARK_RESULT_SAVED : REMARK_RESULT_REFUSED, 0);
    return 1;
}

void PassToUserInfoViewer(std::uint32_t uid, const UserInfoBlock* block)
{
    const ViewerEntry* entry = FindUserInfoViewer(uid);
    if (entry && block)
        entry->viewer->SetUserBlock(*block);
}

void DestroySettingsWindow()
{
    if (CPersonalSettingsSheet* sheet = OpenSettingsSheet())
        sheet->DestroyWindow();
    DestroyAllUserInfoViewers();
}

void ShowPersonalSettings(PersonalSettingsRecord* record, std::uint32_t, int firstPage, HWND host)
{
    // The sheet edits the host's record in place: without one there is nothing to show.
    if (!record) {
        qWarning("the settings sheet was asked for without a settings record");
        return;
    }
    // An open sheet is only raised; the record, first page and host of this call are not passed to
    // it.
    if (CPersonalSettingsSheet* sheet = OpenSettingsSheet()) {
        RaiseWindow(*sheet);
        return;
    }
    auto* sheet = new CPersonalSettingsSheet(record, firstPage, host);
    OpenSettingsSheet() = sheet;
    sheet->show();
}

int ShowUserInfoViewer(std::uint32_t uid, const UserInfoBlock* block, const ContactRemarkRecord* remark, HWND host,
                       int firstTab)
{
    // An open viewer keeps its contents and tab: block, remark and firstTab count only for a new
    // one.
    if (const ViewerEntry* entry = FindUserInfoViewer(uid)) {
        RaiseWindow(*entry->viewer);
        return 1;
    }
    auto* viewer = new CUserInfoViewerDlg(uid, block, remark, host, firstTab);
    viewer->show();
    viewer->SetRegistered(true);
    // This entry lets later calls with the same uid find the viewer.
    ViewerList().push_back({viewer, uid});
    return 1;
}

} // namespace para
