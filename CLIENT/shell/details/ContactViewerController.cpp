/*
 * Hands a user record to the personal settings library's viewer in the form that viewer reads, and
 * answers what the viewer sends back. Show opens a viewer, loading the library if need be, while
 * PassDetails sends newer details to one that may be open. OnParaRequest turns a refresh into an
 * info request and gives a remark to the sender set at construction.
 */
#include "ContactViewerController.h"

#include "ContactRequests.h"
#include "GbkText.h"
#include "MainRequests.h"
#include "UserLists.h"
#include "UserRecord.h"
#include "VorparaApi.h"
#include "VorparaBinding.h"
#include "WebSites.h"

#include <QLoggingCategory>

#include <memory>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcUserInfoViewer, "vorlan.main.userinfoviewer")

constexpr int kContactViewerMode = 2;

} // namespace

CContactViewerController::CContactViewerController(const CUserLists& lists, HWND owner, RemarkSender sendRemark)
    : m_lists(lists), m_owner(owner), m_sendRemark(std::move(sendRemark))
{
}

void CContactViewerController::ShowContact(std::uint32_t uid)
{
    if (UserRecord* contact = m_lists.FindContact(uid))
        Show(contact, kContactViewerMode);
}

void CContactViewerController::Show(UserRecord* record, int mode)
{
    if (!record)
        return;
    const CVorparaLibrary* library = ParaLibrary();
    if (!library) {
        qCWarning(lcUserInfoViewer) << "the personal settings library is not there: no viewer for" << record->uid;
        return;
    }
    // Freed when Show returns, as is the remark copy, so the pointers passed to the library are
    // good for the length of the call.
    auto block = std::make_unique<UserInfoBlock>();
    ContactRemarkRecord remark;
    const ContactRemarkRecord* given = nullptr;
    // A record may have no remark, and the viewer then gets null. The uid is stamped in before
    // copying so that the copy names this user.
    if (record->remark.get()) {
        record->remark->uid = record->uid;
        CopyContactRemark(&remark, record->remark.get());
        given = &remark;
    }
    BuildUserInfoBlock(block.get(), record, QStringToGbk(UserPageUrl(record->uid)));
    library->pfnShowUserInfoViewer(record->uid, block.get(), given, m_owner, mode);
}

void CContactViewerController::PassDetails(const UserRecord& record)
{
    // A viewer is open only where the library was loaded.
    const CVorparaLibrary* library = LoadedParaLibrary();
    if (!library)
        return;
    auto block = std::make_unique<UserInfoBlock>();
    BuildUserInfoBlock(block.get(), &record, QStringToGbk(UserPageUrl(record.uid)));
    library->pfnPassToUserInfoViewer(record.uid, block.get());
}

LRESULT CContactViewerController::OnParaRequest(WPARAM kind, LPARAM value)
{
    if (kind == PARA_NOTIFY_REFRESH_USER) {
        MainRequests().SendInfoRequest(static_cast<std::uint32_t>(value), INFO_KIND_FRIEND);
        return 0;
    }
    // Here value is a pointer, while for a refresh it is a uid, so kind must be tested before
    // value is read.
    if (kind == PARA_NOTIFY_SAVE_REMARK)
        m_sendRemark(reinterpret_cast<const ContactRemarkRecord*>(value));
    return 0;
}
