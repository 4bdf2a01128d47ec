#include "MainDlg.h"

#include "ChatRequestBuilders.h"
#include "CommandMessage.h"
#include "ContactRemarkText.h"
#include "ContactRequests.h"
#include "GbkText.h"
#include "MainRequests.h"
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
constexpr char kRemarkChangeTid[] = "BUP_mod_";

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
    const ContactRemarkRecord* given = nullptr;
    if (record->remark.get()) {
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
    if (kind == PARA_NOTIFY_REFRESH_USER) {
        MainRequests().SendInfoRequest(static_cast<std::uint32_t>(value), INFO_KIND_FRIEND);
        return 0;
    }
    if (kind == PARA_NOTIFY_SAVE_REMARK)
        SendRemarkBackup(reinterpret_cast<const ContactRemarkRecord*>(value));
    return 0;
}

int CMainDlg::SendRemarkBackup(const ContactRemarkRecord* remark)
{
    if (!remark)
        return 0;
    char tid[32];
    std::snprintf(tid, sizeof tid, "%s%lu", kRemarkChangeTid, static_cast<unsigned long>(remark->uid));
    char msg[CMD_MSG_BUFFER_SIZE];
    if (!BuildBackupModify(tid, remark->uid, nullptr, remark->name, remark->phone, remark->mobile, remark->addr,
                           remark->zip, remark->email, remark->other, 0, msg, sizeof msg))
        return 0;
    return SendToServer(msg, static_cast<int>(std::strlen(msg)));
}

void CMainDlg::OnBackupAnswer(const char* tid, bool stored)
{
    if (std::strncmp(tid, kRemarkChangeTid, std::strlen(kRemarkChangeTid)) != 0)
        return;
    const std::uint32_t uid = static_cast<std::uint32_t>(std::strtoul(tid + std::strlen(kRemarkChangeTid), nullptr, 10));
    if (const CVorparaLibrary* library = LoadedParaLibrary())
        library->pfnNotifyRemarkResult(uid, stored ? 1 : 0);
    if (!stored)
        return;
    // The stored remark comes back with the next answer and replaces the one in the list.
    char queryTid[32];
    std::snprintf(queryTid, sizeof queryTid, "BUP_uid_%lu", static_cast<unsigned long>(uid));
    char msg[CMD_MSG_BUFFER_SIZE];
    if (BuildBackupQueryUid(queryTid, uid, msg, sizeof msg))
        SendToServer(msg, static_cast<int>(std::strlen(msg)));
}

int CMainDlg::OnBackupMessage(const char* msg)
{
    char text[32] = {};
    if (!msg || !CommandMessageGetField(msg, "uid", text, sizeof text))
        return 0;
    const std::uint32_t uid = static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10));
    UserRecord* contact = FindContact(uid);
    if (!contact) {
        qCInfo(lcUserInfoViewer) << "a remark of" << uid << "who is no contact is dropped";
        return 0;
    }
    if (!contact->remark.get())
        contact->remark = std::make_unique<ContactRemarkRecord>();
    if (ParseContactRemark(msg, uid, contact->remark.get()) != 1)
        return 0;
    if (OpenUserStore(LoginUid())) {
        SetBackupInfoParam(LoginUid(), uid, msg);
        CloseUserStore(LoginUid());
    }
    RedrawTreeUser(*contact);
    return 1;
}
