/*
 * Joins the main window to the group file sender: it fills a settings struct from the user lists,
 * the group record and the stored options, hands it over with Configure, and then passes on a send
 * request or an incoming message. One sender serves both sending and receiving and is made on
 * first use, so relay commands that come before that are dropped. Options changed in the transfer
 * windows live in the sender and are copied back to the stored settings before a later send and on
 * closing. CloseGroupFileSender saves them and then destroys the sender.
 */
#include "GroupFileController.h"

#include "ChatHost.h"
#include "ClientSettings.h"
#include "ClusterNumberText.h"
#include "ClusterRecord.h"
#include "GbkText.h"
#include "GroupFileSendDlg.h"
#include "GroupFileSender.h"
#include "Prompter.h"
#include "UserLists.h"
#include "UserOptions.h"
#include "UserSettings.h"

#include <QLoggingCategory>

#include <cstring>

Q_LOGGING_CATEGORY(lcMainGroupFiles, "vorlan.main.groupfiles")

namespace {

// Group members who are neither hidden nor logged out.
bool IsPresentMember(const UserRecord& member)
{
    const std::string_view status = RecordText(member.status);
    return status != "hide" && status != "logout";
}

// The display name goes beside the nick only where it says something more.
GroupFileCandidate CandidateOf(const UserRecord& user)
{
    std::string nick(RecordText(user.nick));
    std::string name = GetUserDisplayName(&user);
    return {user.uid, nick, name == nick ? std::string() : name};
}

} // namespace

CGroupFileController::CGroupFileController(CUserLists& users, IChatHost& chats, QWidget& window)
    : m_users(users), m_chats(chats), m_window(window)
{
}

CGroupFileController::~CGroupFileController() = default;

// Makes the sender on the first call and returns the same one until CloseGroupFileSender drops it.
// The details callback captures this controller, so the controller has to outlive calls made by
// the sender.
CGroupFileSender& CGroupFileController::EnsureGroupFileSender()
{
    if (m_sender)
        return *m_sender;
    m_sender = std::make_unique<CGroupFileSender>();
    m_sender->SetShowDetails([this](std::uint32_t uid) {
        // The user's own record sits apart in m_ownUser, so the own uid is answered from there and
        // not by a list search.
        if (UserRecord* user = uid == g_dwLoginUid ? &m_users.m_ownUser : m_users.FindUserAnyList(uid))
            m_chats.OpenUserWindow(user);
        else
            qCInfo(lcMainGroupFiles) << "details of" << uid << "asked for, but the user is in no list";
    });
    return *m_sender;
}

namespace {

// The stored options follow what the user last chose in a send or receive window.
void TakeGroupFileOptions(const CGroupFileSender& sender)
{
    g_Settings.bGroupFileCloseWnd = sender.Settings().closeWhenDone;
    g_Settings.nGroupFileTimeout = sender.Settings().waitMinutes;
    g_Settings.nGroupFileMaxSend = sender.Settings().parallel;
}

} // namespace

int CGroupFileController::StartGroupFileSend(const ClusterRecord* group)
{
    // Read before the sender is made: only one that was already there can hold the user's choices,
    // and copying from a new one would replace the stored options with its initial values.
    const bool existed = m_sender != nullptr;
    CGroupFileSender& sender = EnsureGroupFileSender();
    if (existed)
        TakeGroupFileOptions(sender);
    GroupFileSendSettings settings;
    settings.ownUid = g_dwLoginUid;
    settings.kind = group ? GROUP_FILE_GROUP : m_sendKind;
    settings.hasCandidates = true;
    if (group) {
        for (const auto& member : group->members)
            if (IsPresentMember(*member))
                settings.candidates.push_back(CandidateOf(*member));
        // A title "Team" with the number text "1234" gives "Team(1234)".
        settings.targetName = std::string(RecordText(group->title)) + "("
                              + ClusterNumberText(group->majorid, group->minorid).toStdString() + ")";
        settings.majorid = group->majorid;
        settings.minorid = group->minorid;
    } else {
        // Without a group the contacts who are online now are offered; list entries that stand for
        // a group are skipped.
        for (const auto& contact : m_users.m_listContacts)
            if (!contact->IsGroupEntry() && contact->IsOnline())
                settings.candidates.push_back(CandidateOf(*contact));
    }
    settings.ownName = std::string(RecordText(m_users.m_ownUser.signName));
    settings.ownNick = std::string(RecordText(m_users.m_ownUser.nick));
    settings.closeWhenDone = g_Settings.bGroupFileCloseWnd;
    settings.waitMinutes = g_Settings.nGroupFileTimeout;
    settings.parallel = g_Settings.nGroupFileMaxSend;
    settings.relayHost = std::string(RecordText(g_ClientSettings.szEndpointAHost));
    settings.relayPort = g_ClientSettings.nEndpointAPort;
    settings.maxRecipients = m_users.m_ownUser.maxGSF;
    sender.Configure(settings);
    // Tested after Configure, so a user without the permission gets the notice and 0, while the
    // sender stays made and configured.
    if (m_users.m_ownUser.isGSF == 0) {
        Prompter().MessageBox(&m_window,
                              QStringLiteral("对不起, 您没有开通群发文件的权限, 如果您需要开通此权限,\r\n"
                                             "请与您的服务提供商或所属的客户服务部联系!"),
                              QStringLiteral("群发文件权限"), MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    const int opened = sender.ShowSendWindow();
    // While the window is there the group library keeps the group and its members.
    if (opened && group && sender.SendWindow())
        const_cast<ClusterRecord*>(group)->fileSendWindow = sender.SendWindow();
    return opened;
}

int CGroupFileController::OnGroupFileMessage(const GroupFileRecord& record)
{
    CGroupFileSender& sender = EnsureGroupFileSender();
    GroupFileSendSettings settings;
    settings.ownUid = g_dwLoginUid;
    settings.kind = m_sendKind;
    settings.closeWhenDone = g_Settings.bGroupFileCloseWnd;
    // A receiving session connects to this relay only, whatever the offering user names.
    settings.relayHost = std::string(RecordText(g_ClientSettings.szEndpointAHost));
    settings.relayPort = g_ClientSettings.nEndpointAPort;
    sender.Configure(settings);
    sender.OnGroupFileMessage(record);
    return 1;
}

int CGroupFileController::OnGroupFileRelay(const DirectTransferRecord& record)
{
    // Unlike an incoming message, a relay command makes no sender: without one there is no
    // transfer it could belong to.
    if (!m_sender) {
        qCInfo(lcMainGroupFiles) << "group file transfer control without a sender dropped";
        return 0;
    }
    return m_sender->OnRelayCommand(record);
}

void CGroupFileController::StopGroupFileSends()
{
    if (m_sender)
        m_sender->StopAll();
}

void CGroupFileController::CloseGroupFileSender()
{
    if (!m_sender)
        return;
    // The options are read and saved while the sender still exists; a failed save is only logged
    // and does not hold up the closing.
    TakeGroupFileOptions(*m_sender);
    if (!SaveGroupFileOptions())
        qCWarning(lcMainGroupFiles) << "group file options not stored";
    m_sender->CloseAll();
    m_sender.reset();
}
