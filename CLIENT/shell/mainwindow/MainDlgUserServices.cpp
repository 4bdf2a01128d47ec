#include "MainDlg.h"

#include "ClientSettings.h"
#include "GbkText.h"
#include "MainRequests.h"
#include "MessageRecords.h"
#include "TimerSource.h"
#include "UserRecord.h"
#include "UserSettings.h"

#include <QLoggingCategory>

#include <charconv>
#include <string>
#include <string_view>

namespace {

Q_LOGGING_CATEGORY(lcUserServices, "vorlan.main.userservices")

// "sms?_<phone>" names a phone number, "sms??<uid>" a user.
constexpr std::size_t kSmsTargetAt = 5;

} // namespace

int CMainDlg::ForwardSmsResult(const char* tid, int success)
{
    // The short-message send window is not part of this program: the result is only logged.
    qCInfo(lcUserServices) << "short message" << (tid ? tid : "") << (success ? "accepted" : "refused");
    return 1;
}

int CMainDlg::OnSmsResult(const PeerControlRecord& record)
{
    const std::string_view tid(record.tid, strnlen(record.tid, sizeof record.tid));
    if (tid.size() <= kSmsTargetAt) {
        qCWarning(lcUserServices) << "short message result with a short tid dropped";
        return 1;
    }
    std::uint32_t targetUid = 0;
    std::string target(tid.substr(kSmsTargetAt));
    if (tid[kSmsTargetAt - 1] != '_') {
        const std::string_view digits = tid.substr(kSmsTargetAt);
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), targetUid);
        if (error != std::errc() || end != digits.data() + digits.size()) {
            qCWarning(lcUserServices) << "short message result with a bad uid in its tid dropped";
            return 1;
        }
        target = std::to_string(targetUid);
        if (const UserRecord* user = FindUserAnyList(targetUid))
            target = RecordText(user->nick);
    }
    if (std::string_view(record.text) != "yes")
        return 1;
    if (!SaveSmsRecord(LoginUid(), m_ownUser.nick, targetUid, target.c_str(), " "))
        qCWarning(lcUserServices) << "short message record not stored";
    return 1;
}

int CMainDlg::QueryFirstStrangerStatus()
{
    if (!m_listStrangers.empty())
        MainRequests().SendQuerySta(m_listStrangers.front()->uid);
    return 1;
}

void CMainDlg::RefreshUserLink(UserRecord* user)
{
    if (!user)
        return;
    const std::string_view status(user->status);
    if (!status.empty() && status != "logout" && status != "hide")
        return;
    {
        const std::lock_guard<std::mutex> guard(m_userLinkLock);
        UserLinkEntry* entry = FindListItemByKey(&m_userLinks, user->uid);
        if (!entry) {
            auto added = std::make_unique<UserLinkEntry>();
            added->uid = user->uid;
            entry = added.get();
            SafeListAddTail(&m_userLinks, std::move(added));
        }
        entry->tick = GetTickCount();
    }
    SetRecordText(user->status, "online");
    UpdateTreeUser(user->uid, "online", "no uip");
}

void CMainDlg::ForgetUserLink(std::uint32_t uid)
{
    RemoveUserLinkEntry(&m_userLinks, uid, m_userLinkLock);
}

void CMainDlg::OnShowQuickSearch()
{
    SetQuickSearch(1);
}

void CMainDlg::OnHideQuickSearch()
{
    SetQuickSearch(0);
}

void CMainDlg::SetQuickSearch(int show)
{
    g_Settings.bShowQuickSearch = show;
    LayoutPanels();
    if (!SetBoolParam(LoginUid(), "is_show_qsearch", show))
        qCWarning(lcUserServices) << "quick-search choice not stored";
}
