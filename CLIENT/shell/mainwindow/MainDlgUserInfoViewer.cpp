/*
 * Shows the details of a user in a viewer that lives in a separately loaded personal settings
 * library, and handles what that library asks for in return. A uid is resolved to a contact,
 * packed into a UserInfoBlock and handed over through the library's function pointers. Details
 * that come later take the same packing route to a viewer already open. Requests from the library
 * arrive as a window message carrying a kind and one value.
 */
#include "MainDlg.h"

#include "ContactRequests.h"
#include "GbkText.h"
#include "MainRequests.h"
#include "RemarkBackupController.h"
#include "ServerConnection.h"
#include "UserRecord.h"
#include "UserSettings.h"
#include "VorparaApi.h"
#include "VorparaBinding.h"
#include "WebSites.h"

#include <QLoggingCategory>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

Q_LOGGING_CATEGORY(lcUserInfoViewer, "vorlan.main.userinfoviewer")

constexpr int kContactViewerMode = 2;

} // namespace

void CMainDlg::OnShowSelectedContactInfo()
{
    ShowContactInfo(MenuUserUid());
}

void CMainDlg::ShowContactInfo(std::uint32_t uid)
{
    if (UserRecord* contact = FindContact(uid))
        ShowUserInfo(contact, kContactViewerMode);
}

void CMainDlg::ShowUserInfo(UserRecord* record, int mode)
{
    if (!record)
        return;
    const CVorparaLibrary* library = ParaLibrary();
    if (!library) {
        qCWarning(lcUserInfoViewer) << "the personal settings library is not there: no viewer for" << record->uid;
        return;
    }
    auto block = std::make_unique<UserInfoBlock>();
    ContactRemarkRecord remark;
    // Stays null when the record has no remark, so the library can tell that case from an empty
    // remark.
    const ContactRemarkRecord* given = nullptr;
    if (record->remark.get()) {
        // The uid is written into the record's own remark before copying, so the copy names the
        // right user.
        record->remark->uid = record->uid;
        CopyContactRemark(&remark, record->remark.get());
        given = &remark;
    }
    BuildUserInfoBlock(block.get(), record, QStringToGbk(UserPageUrl(record->uid)));
    library->pfnShowUserInfoViewer(record->uid, block.get(), given, GetSafeHwnd(), mode);
}

void CMainDlg::PassDetailsToUserInfoViewer(const UserRecord& record)
{
    // A viewer is open only where the library was loaded.
    const CVorparaLibrary* library = LoadedParaLibrary();
    if (!library)
        return;
    auto block = std::make_unique<UserInfoBlock>();
    BuildUserInfoBlock(block.get(), &record, QStringToGbk(UserPageUrl(record.uid)));
    library->pfnPassToUserInfoViewer(record.uid, block.get());
}

LRESULT CMainDlg::OnParaRequest(WPARAM kind, LPARAM value)
{
    // The meaning of value depends on kind: here it is a uid, for PARA_NOTIFY_SAVE_REMARK a
    // pointer to a ContactRemarkRecord. Other kinds are ignored.
    if (kind == PARA_NOTIFY_REFRESH_USER) {
        MainRequests().SendInfoRequest(static_cast<std::uint32_t>(value), INFO_KIND_FRIEND);
        return 0;
    }
    if (kind == PARA_NOTIFY_SAVE_REMARK)
        m_remarkBackups->SendRemarkBackup(reinterpret_cast<const ContactRemarkRecord*>(value));
    return 0;
}
