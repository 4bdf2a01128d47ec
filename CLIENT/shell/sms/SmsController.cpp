#include "SmsController.h"

#include "GbkText.h"
#include "MessageRecords.h"
#include "ServerEvents.h"
#include "SmsRecordDlg.h"
#include "UserLists.h"
#include "UserRecord.h"

#include <QLoggingCategory>

#include <charconv>
#include <string>
#include <string_view>

namespace {

Q_LOGGING_CATEGORY(lcUserServices, "vorlan.main.userservices")

// "sms?_<phone>" names a phone number, "sms??<uid>" a user.
constexpr std::size_t kSmsTargetAt = 5;

} // namespace

CSmsController::CSmsController(CUserLists& users) : m_users(users)
{
}

CSmsController::~CSmsController()
{
    delete m_window;
}

CSmsRecordDlg* CSmsController::Open()
{
    if (m_window) {
        m_window->showNormal();
        m_window->raise();
        m_window->activateWindow();
        return m_window;
    }
    auto* window = new CSmsRecordDlg;
    window->OnInitDialog();
    m_window = window;
    window->show();
    return window;
}

CSmsRecordDlg* CSmsController::Window() const
{
    return m_window;
}

int CSmsController::ForwardSmsResult(const char* tid, int success)
{
    // The short-message send window is not part of this program: the result is only logged.
    qCInfo(lcUserServices) << "short message" << (tid ? tid : "") << (success ? "accepted" : "refused");
    return 1;
}

int CSmsController::OnSmsResult(const PeerControlRecord& record)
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
        if (const UserRecord* user = m_users.FindUserAnyList(targetUid))
            target = RecordText(user->nick);
    }
    if (std::string_view(record.text) != "yes")
        return 1;
    if (!SaveSmsRecord(m_users.LoginUid(), m_users.m_ownUser.nick, targetUid, target.c_str(), " "))
        qCWarning(lcUserServices) << "short message record not stored";
    return 1;
}
