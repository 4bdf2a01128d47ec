/*
 * Takes command links that another copy of the program hands over by copy-data and turns them into
 * actions of the main window. OnCopyData checks the record and answers the sender at once; the
 * command runs later from the event queue, or from RunPending if the lists were not yet applied.
 * Run picks a handler by the command word, and each handler parses the rest of the link and
 * refuses what it cannot use. Links that name a conference server or add a contact put a question
 * to the user before anything happens.
 */
#include "CommandLinkController.h"

#include "ClientSettings.h"
#include "CommandLine.h"
#include "CommandLink.h"
#include "ContactAdder.h"
#include "CopyData.h"
#include "GbkText.h"
#include "MessageBoxes.h"
#include "Prompter.h"
#include "ServerFields.h"
#include "SessionState.h"
#include "UserLists.h"
#include "UserRecord.h"

#include <QLoggingCategory>
#include <QWidget>

#include <cstring>
#include <string_view>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcCommandLinks, "vorlan.main.commandlinks")

bool SameAddress(const char* address, const char* host)
{
    // An unset host must not match, whatever the link holds.
    if (!host || !*host)
        return false;
    char resolved[kCmdLinkMaxAddress + 1];
    ResolveHostAddress(host, resolved, sizeof resolved);
    // The link may carry the host as configured or the address it resolves to, so either form
    // counts. The comparison is exact, including case.
    return std::strcmp(address, host) == 0 || std::strcmp(address, resolved) == 0;
}

} // namespace

CCommandLinkController::CCommandLinkController(const CUserLists& users, IContactAdder& contacts, QWidget* window,
                                               Actions actions)
    : m_users(users), m_contacts(contacts), m_window(window), m_actions(std::move(actions))
{
}

// The receiver is created once and kept, so Listen can be called again after a failure.
bool CCommandLinkController::Listen()
{
    if (!m_receiver)
        m_receiver = new CCopyDataReceiver(
            [this](DWORD code, const QByteArray& data) { return OnCopyData(code, data); }, m_window);
    if (m_receiver->Listen(MainWindowTitle()))
        return true;
    qCWarning(lcCommandLinks) << "another window bears the main window's title: no command links are taken";
    return false;
}

// Returns 1 when the hand-off is taken and 0 when it is ignored. 1 does not mean that the command
// succeeded, as it has not run yet.
LRESULT CCommandLinkController::OnCopyData(DWORD code, const QByteArray& data)
{
    if (code == COPYDATA_SHOW_WINDOW && data.isEmpty()) {
        // The sending copy ends once it has the answer; the window comes forward after that.
        QMetaObject::invokeMethod(
            m_window, [this] { m_actions.bringForward(); }, Qt::QueuedConnection);
        return 1;
    }
    // The size must match exactly because the bytes are copied over a whole record: fewer would
    // read past the data, and more would mean a different layout.
    if (code != COPYDATA_COMMAND || data.size() != static_cast<qsizetype>(sizeof(CommandLineRecord))) {
        qCWarning(lcCommandLinks) << "hand-off with code" << code << "and" << data.size() << "bytes ignored";
        return 0;
    }
    CommandLineRecord record;
    std::memcpy(&record, data.constData(), sizeof record);
    // The bytes come from another process, so the terminators are set here; without them the
    // string reads further on could run past the arrays.
    record.cmd[sizeof record.cmd - 1] = '\0';
    record.text[sizeof record.text - 1] = '\0';
    // Comes before the record is queued or captured, so both later paths work on the record as
    // this call leaves it.
    CmdLinkDropPassword(&record);
    if (!m_actions.listsApplied()) {
        QueuePendingCommand(record);
        return 1;
    }
    // The sending copy waits for the answer: the command runs once it has it.
    QMetaObject::invokeMethod(
        m_window, [this, record] { Run(record); }, Qt::QueuedConnection);
    return 1;
}

void CCommandLinkController::RunPending()
{
    // Taken out as they run, so that a relogin does not run them again.
    auto pending = std::move(g_PendingCommands);
    // A moved-from container is valid but its content is not specified, so it is cleared
    // explicitly. Commands queued while these run land in the global list and not in the one being
    // walked.
    g_PendingCommands.clear();
    for (const auto& record : pending)
        Run(*record);
}

void CCommandLinkController::Run(const CommandLineRecord& given)
{
    // Works on its own copy so that it can terminate the texts again: records also arrive from the
    // pending list, not just straight from OnCopyData. The view below points into this copy.
    CommandLineRecord record = given;
    record.cmd[sizeof record.cmd - 1] = '\0';
    record.text[sizeof record.text - 1] = '\0';
    const std::string_view command(record.cmd);
    qCInfo(lcCommandLinks) << "command link" << record.cmd;
    if (command == "meet" || command == "joinroom")
        RunMeetingLink(record.text);
    else if (command == "msg")
        RunMessageLink(record.text);
    else if (command == "grp")
        RunGroupLink(record.text);
    else if (command == "add")
        RunAddLink(record.text);
    else
        qCInfo(lcCommandLinks) << "unknown command link" << record.cmd << "ignored";
}

void CCommandLinkController::RunMeetingLink(const char* rest)
{
    MeetingLinkRecord meeting;
    const bool complete = CmdLinkGetMeeting(rest, &meeting);
    // A parse that fails but still yields a room id goes on; only one without an id ends here.
    if (!complete && meeting.id < 0) {
        qCWarning(lcCommandLinks) << "conference link without a room refused";
        return;
    }
    // Without a server address the room is entered at once, with no question; the server check and
    // the question apply to links that name one.
    if (!*meeting.address) {
        m_actions.enterRoom(static_cast<DWORD>(meeting.id), meeting.address, static_cast<int>(meeting.port));
        return;
    }
    if (!IsKnownConferenceServer(meeting.address)) {
        qCWarning(lcCommandLinks) << "conference link to the unknown server" << meeting.address << "refused";
        return;
    }
    const QString question = QStringLiteral("网页请求您进入%1 %2（服务器 %3:%4）。\n是否进入？")
                                 .arg(GbkToQString(MeetingRoomWord))
                                 .arg(meeting.id)
                                 .arg(QString::fromLatin1(meeting.address))
                                 .arg(meeting.port);
    // The answer comes later, so the meeting is captured by value; the local record is gone by
    // then.
    m_actions.queueMessageBox(question, AppTitle(), MB_YESNO | MB_ICONQUESTION, [this, meeting](int answer) {
        if (answer == IDYES)
            m_actions.enterRoom(static_cast<DWORD>(meeting.id), meeting.address, static_cast<int>(meeting.port));
    });
}

// An address counts as known if it matches the configured conference host, the current server host
// or one of the room servers, tried in that order.
bool CCommandLinkController::IsKnownConferenceServer(const char* address) const
{
    if (SameAddress(address, g_Settings.szConferenceHost) || SameAddress(address, g_szMcuServerHost))
        return true;
    for (const std::string& server : m_actions.roomServers()) {
        if (SameAddress(address, server.c_str()))
            return true;
    }
    return false;
}

void CCommandLinkController::RunMessageLink(const char* rest)
{
    UidLinkRecord link;
    // A uid below kFirstUserUid is not a user's and is dropped with a log line only, while the
    // user's own uid gets a message.
    if (!CmdLinkGetUid(rest, &link) || link.uid < kFirstUserUid) {
        qCInfo(lcCommandLinks) << "chat link without a user's uid ignored";
        return;
    }
    if (link.uid == m_users.LoginUid()) {
        Prompter().MessageBox(m_window, QStringLiteral("系统提示：您不能向自己发送交谈信息！"), QStringLiteral("提示"),
                              MB_OK | MB_ICONINFORMATION);
        return;
    }
    m_actions.startChat(link.uid);
}

void CCommandLinkController::RunGroupLink(const char* rest)
{
    GroupLinkRecord group;
    if (!CmdLinkGetGroup(rest, &group)) {
        qCInfo(lcCommandLinks) << "group link without a group ignored";
        return;
    }
    m_actions.openGroup(group.major, group.minor);
}

void CCommandLinkController::RunAddLink(const char* rest)
{
    UidLinkRecord link;
    // Only uid 0 is refused here; the lower bound used for chat links does not apply.
    if (!CmdLinkGetUid(rest, &link) || link.uid == 0) {
        qCInfo(lcCommandLinks) << "add link without a uid ignored";
        return;
    }
    if (m_users.FindContact(link.uid)) {
        ResMessageBox(32817, 32829, m_window, MB_OK | MB_ICONINFORMATION);
        return;
    }
    const QString question = QStringLiteral("网页请求将用户 %1 加为好友。\n是否添加？").arg(link.uid);
    const std::uint32_t uid = link.uid;
    m_actions.queueMessageBox(question, AppTitle(), MB_YESNO | MB_ICONQUESTION, [this, uid](int answer) {
        if (answer != IDYES)
            return;
        // The blacklist is searched when the answer arrives, not when the question is queued,
        // since the list may change in between. The second argument is 1 for a user on it, else 0.
        m_contacts.AddContact(uid, FindUserInList(&m_users.m_listBlack, uid) ? 1 : 0);
    });
}
