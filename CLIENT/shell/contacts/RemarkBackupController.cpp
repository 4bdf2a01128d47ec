/*
 * Sends contact remarks to the server for backup, asks for them back and works the replies into
 * the client. No list of open requests is kept: the tid of a request names its kind and uid, and
 * OnBackupAck and OnBackupNak read them back from it. An accepted change sends a query for the
 * same uid. OnBackupAnswer takes the remarks that come back, parses them into the contact's record
 * and then writes them to the user store.
 */
#include "RemarkBackupController.h"

#include "ChatRequestBuilders.h"
#include "CommandMessage.h"
#include "ContactRemarkText.h"
#include "ContactTreeHost.h"
#include "ServerConnection.h"
#include "UserRecord.h"
#include "UserSettings.h"
#include "VorparaApi.h"
#include "VorparaBinding.h"

#include <QLoggingCategory>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcRemarkBackups, "vorlan.main.remarkbackups")

constexpr std::size_t kTidKindLength = 7;
// A 32-bit uid has at most ten digits, so this limit cuts no valid one short.
constexpr std::size_t kTidUidLength = 11;

// The builder runs as the argument for built, so msg is filled before its length is taken. When
// building failed, msg is not read at all.
int SendBuilt(bool built, const char* msg)
{
    return built ? SendToServer(msg, static_cast<int>(std::strlen(msg))) : 0;
}

// "BUP_mod_<uid>": the kind (its first 7 characters) and the uid behind it; false for any other form.
bool ReadBackupTid(const char* tid, std::string_view* kind, std::uint32_t* uid)
{
    // For "BUP_mod_123" the character at index 7 is the underscore, the kind is "BUP_mod" and the
    // digits are "123". "BUP_mod_" alone has 8 characters and is refused. The kind is a view into
    // tid and is valid only as long as tid is.
    const std::string_view text(tid ? tid : "");
    if (text.size() <= kTidKindLength + 1 || text[kTidKindLength] != '_')
        return false;
    *kind = text.substr(0, kTidKindLength);
    const std::string_view digits = text.substr(kTidKindLength + 1, kTidUidLength);
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), *uid);
    // The digits must be used up to the end, so "BUP_mod_12x" fails, as does a number too large
    // for 32 bits.
    return error == std::errc() && end == digits.data() + digits.size();
}

bool ReadField(const char* msg, const char* key, char* out, std::size_t size)
{
    return CommandMessageGetField(msg, key, out, size) == 1;
}

} // namespace

CRemarkBackupController::CRemarkBackupController(CContactTreeHost& contacts,
                                                 std::function<void(std::uint32_t, const char*)> conferenceRemark)
    : m_contacts(contacts), m_conferenceRemark(std::move(conferenceRemark))
{
}

int CRemarkBackupController::SendRemarkBackup(const ContactRemarkRecord* remark)
{
    if (!remark)
        return 0;
    char tid[32];
    std::snprintf(tid, sizeof tid, "BUP_mod_%lu", static_cast<unsigned long>(remark->uid));
    char msg[CMD_MSG_BUFFER_SIZE];
    return SendBuilt(BuildBackupModify(tid, remark->uid, nullptr, remark->name, remark->phone, remark->mobile,
                                       remark->addr, remark->zip, remark->email, remark->other, 0, msg, sizeof msg),
                     msg);
}

// The return value tells only about sending; the remark itself arrives later through
// OnBackupAnswer.
int CRemarkBackupController::QueryRemarkBackup(std::uint32_t uid)
{
    char tid[32];
    std::snprintf(tid, sizeof tid, "BUP_uid_%lu", static_cast<unsigned long>(uid));
    char msg[CMD_MSG_BUFFER_SIZE];
    return SendBuilt(BuildBackupQueryUid(tid, uid, msg, sizeof msg), msg);
}

int CRemarkBackupController::QueryAllRemarkBackups()
{
    char tid[32];
    // This tid carries the login uid, not a contact's. Its kind "BUP_all" makes OnBackupAck and
    // OnBackupNak pass over it.
    std::snprintf(tid, sizeof tid, "BUP_all_%lu", static_cast<unsigned long>(m_contacts.LoginUid()));
    char msg[CMD_MSG_BUFFER_SIZE];
    return SendBuilt(BuildBackupQueryAll(tid, msg, sizeof msg), msg);
}

int CRemarkBackupController::OnBackupAnswer(const char* msg)
{
    char cmd[16] = {};
    if (!msg || !ReadField(msg, "cmd", cmd, sizeof cmd)) {
        qCWarning(lcRemarkBackups) << "remark backup answer without cmd dropped";
        return 0;
    }
    // Other commands count as handled and give 1; 0 is kept for answers that were dropped or could
    // not be stored.
    if (std::strcmp(cmd, "qry") != 0)
        return 1;
    char cond[16] = {};
    char uidText[32] = {};
    std::uint32_t uid = 0;
    if (!ReadField(msg, "cond", cond, sizeof cond) || !ReadField(msg, "uid", uidText, sizeof uidText)) {
        qCWarning(lcRemarkBackups) << "remark backup answer without cond or uid dropped";
        return 0;
    }
    const std::string_view uidView(uidText);
    if (std::from_chars(uidView.data(), uidView.data() + uidView.size(), uid).ec != std::errc()) {
        qCWarning(lcRemarkBackups) << "remark backup answer with a bad uid dropped";
        return 0;
    }
    UserRecord* contact = m_contacts.FindContact(uid);
    if (!contact) {
        qCInfo(lcRemarkBackups) << "a remark of" << uid << "who is no contact is dropped";
        return 0;
    }
    // "uid" marks the answer to a query for one contact and "all" one of the answers to a query
    // for everybody. Any other value ends here, before the contact's record is touched.
    const bool one = std::strcmp(cond, "uid") == 0;
    if (!one && std::strcmp(cond, "all") != 0)
        return 1;
    if (!contact->remark.get())
        contact->remark = std::make_unique<ContactRemarkRecord>();
    // Parsing comes before the store is opened, so a message that does not parse is never written
    // there.
    if (ParseContactRemark(msg, uid, contact->remark.get()) != 1)
        return 0;
    // Each answer closes what it opened: an answer to a query for all contacts leaves nothing open.
    if (!OpenUserStore(m_contacts.LoginUid()))
        return 0;
    // The store receives the message as it came, not the parsed record. It is closed before the
    // result is looked at, so a failed write closes it too.
    const bool stored = SetBackupInfoParam(m_contacts.LoginUid(), uid, msg);
    CloseUserStore(m_contacts.LoginUid());
    if (!stored)
        qCWarning(lcRemarkBackups) << "remark of" << uid << "not stored";
    // Only the answer for one contact redraws the tree and updates the conference windows, and it
    // does so even when storing failed.
    if (one) {
        m_contacts.RedrawTreeUser(*contact);
        m_conferenceRemark(uid, contact->remark->name);
    }
    return 1;
}

int CRemarkBackupController::OnBackupAck(const char* tid)
{
    std::string_view kind;
    std::uint32_t uid = 0;
    if (!ReadBackupTid(tid, &kind, &uid) || kind != "BUP_mod")
        return 1;
    // The viewer is told only if its library is loaded; the query below goes out either way.
    if (const CVorparaLibrary* library = LoadedParaLibrary())
        library->pfnNotifyRemarkResult(uid, 1);
    // The stored remark comes back with the answer and replaces the one in the list.
    QueryRemarkBackup(uid);
    return 1;
}

// A refusal sends no query and leaves the contact's record alone; the viewer gets 0 as the result
// instead of 1.
int CRemarkBackupController::OnBackupNak(const char* tid, int error)
{
    std::string_view kind;
    std::uint32_t uid = 0;
    if (!ReadBackupTid(tid, &kind, &uid) || kind != "BUP_mod")
        return 1;
    qCInfo(lcRemarkBackups) << "remark change of" << uid << "refused with error" << error;
    if (const CVorparaLibrary* library = LoadedParaLibrary())
        library->pfnNotifyRemarkResult(uid, 0);
    return 1;
}
