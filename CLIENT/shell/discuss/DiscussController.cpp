/*
 * Routes relayed discussion messages to the open discussion windows and decides when such a window
 * may come into being. OnCommand checks and parses a message, looks its word up in kDiscussRows
 * and runs the handler, which passes it to the window of that id or, for an invitation, to a
 * question put to the user. Windows and waiting questions are both keyed by discussion id, with at
 * most one of each per id. The list holds plain pointers to windows that delete themselves on
 * closing, so a window has to leave the list first.
 */
#include "DiscussController.h"

#include "CommandMessage.h"
#include "DiscussDlg.h"
#include "DiscussHandlers.h"
#include "DiscussInviteDlg.h"
#include "DiscussMessages.h"
#include "DiscussStartDlg.h"
#include "GbkText.h"
#include "MainRequests.h"
#include "ServerConnection.h"
#include "ServerEvents.h"
#include "UserLists.h"
#include "WindowPlacement.h"

#include <QLoggingCategory>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(lcMainDiscuss, "vorlan.main.discuss")

namespace {

using DiscussHandler = int (*)(CDiscussController&, const CUserLists&, const DiscussMessage&);

struct DiscussRow {
    const char* cmd;
    DiscussHandler handler;
};

// The word must match exactly, case included; a word without a row is logged and dropped by
// OnCommand.
constexpr DiscussRow kDiscussRows[] = {
    {"invite", &NmtInviteHandler}, {"join", &NmtJoinHandler},   {"list", &NmtListHandler},
    {"msg", &NmtMsgHandler},       {"quit", &NmtQuitHandler},   {"apply", &NmtApplyHandler},
    {"kick", &NmtKickHandler},
};

// Without a window of the id the sender is told that this user is not in the discussion.
template <void (CDiscussDlg::*Method)(const DiscussMessage&)>
int PassToWindow(CDiscussController& discussions, const CUserLists& users, const DiscussMessage& msg)
{
    if (CDiscussDlg* window = discussions.Find(msg.meetid)) {
        (window->*Method)(msg);
        return 1;
    }
    // On this quit the sender's window drops this user from its members, or closes if it held him
    // for the host. The message still counts as taken.
    NmtSendQuit(users.LoginUid(), msg.sender, msg.meetid);
    return 1;
}

} // namespace

// The discussion name and the host's name are needed for the question and the later window, and
// the inviter must speak for himself: src and sender have to be equal.
int NmtInviteHandler(CDiscussController& discussions, const CUserLists&, const DiscussMessage& msg)
{
    if (!msg.meetname[0] || !msg.emcname[0] || msg.src != msg.sender)
        return 0;
    return discussions.OnInvitation(msg);
}

int NmtJoinHandler(CDiscussController& discussions, const CUserLists& users, const DiscussMessage& msg)
{
    return PassToWindow<&CDiscussDlg::OnJoin>(discussions, users, msg);
}

int NmtListHandler(CDiscussController& discussions, const CUserLists& users, const DiscussMessage& msg)
{
    return PassToWindow<&CDiscussDlg::OnList>(discussions, users, msg);
}

int NmtMsgHandler(CDiscussController& discussions, const CUserLists& users, const DiscussMessage& msg)
{
    return PassToWindow<&CDiscussDlg::OnMsg>(discussions, users, msg);
}

int NmtApplyHandler(CDiscussController& discussions, const CUserLists& users, const DiscussMessage& msg)
{
    return PassToWindow<&CDiscussDlg::OnApply>(discussions, users, msg);
}

int NmtKickHandler(CDiscussController& discussions, const CUserLists& users, const DiscussMessage& msg)
{
    return PassToWindow<&CDiscussDlg::OnKick>(discussions, users, msg);
}

// Without a window the quit may come from an inviter who left while his question was still
// waiting. No quit goes back here, unlike in PassToWindow: two clients without the window would
// keep answering each other.
int NmtQuitHandler(CDiscussController& discussions, const CUserLists&, const DiscussMessage& msg)
{
    if (CDiscussDlg* window = discussions.Find(msg.meetid))
        window->OnQuit(msg);
    else
        discussions.WithdrawInvitation(msg.meetid, msg.sender);
    return 1;
}

// users and window are kept by reference, so both have to outlive the controller.
CDiscussController::CDiscussController(const CUserLists& users, QWidget& window, DiscussLinks links)
    : m_users(users), m_window(window), m_links(std::move(links))
{
}

int CDiscussController::OnCommand(const PeerControlRecord& record)
{
    // The length is tested before the content is parsed; exactly CMD_MSG_MAX_SUBCMD_LEN bytes
    // still pass.
    if (record.nestedLength > CMD_MSG_MAX_SUBCMD_LEN) {
        qCWarning(lcMainDiscuss) << "discussion message of" << record.nestedLength << "bytes from" << record.src
                                 << "refused";
        return 0;
    }
    DiscussMessage msg;
    if (!ReadDiscussMessage(record.content, record.src, msg)) {
        qCWarning(lcMainDiscuss) << "malformed discussion message from" << record.src << "dropped";
        return 0;
    }
    if (msg.dst != m_users.LoginUid()) {
        qCWarning(lcMainDiscuss) << "discussion message for" << msg.dst << "from" << record.src << "dropped";
        return 0;
    }
    for (const DiscussRow& row : kDiscussRows) {
        if (std::strcmp(row.cmd, msg.cmd) == 0)
            return row.handler(*this, m_users, msg);
    }
    qCWarning(lcMainDiscuss) << "discussion command" << msg.cmd << "from" << record.src << "has no handler; dropped";
    return 0;
}

// Returns as soon as the question is on screen; the user's answer arrives later through the
// finished signal.
int CDiscussController::OnInvitation(const DiscussMessage& msg)
{
    // As with a text: a blacklisted sender's invitation leaves no trace, and he hears nothing back.
    if (FindUserInList(&m_users.m_listBlack, msg.sender)) {
        qCInfo(lcMainDiscuss) << "invitation from blacklisted user" << msg.sender << "dropped";
        return 0;
    }
    // One question or window per id: a repeated invitation must not stack a second prompt over the
    // first.
    if (Find(msg.meetid) || Invitation(msg.meetid)) {
        qCInfo(lcMainDiscuss) << "second invitation into discussion" << msg.meetid << "ignored";
        return 0;
    }
    const UserRecord* inviter = m_users.FindContactOrStranger(msg.sender);
    if (!inviter) {
        // A sender in no list becomes an unknown user whose details are asked for, as his text would.
        inviter = m_links.addStranger(msg.sender);
        MainRequests().SendInfoRequest(msg.sender, kInfoRequestNew);
    }
    // Without a record the bare uid serves as the name.
    const std::string name = inviter ? GetUserDisplayName(inviter) : std::to_string(msg.sender);
    auto* prompt = new CDiscussInviteDlg(GbkToQString(name),
                                         QStringLiteral("  邀请您进入多人讨论组:  ") + GbkToQString(msg.meetname),
                                         msg.sender, &m_window);
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    prompt->setWindowTitle(QStringLiteral("讨论组邀请"));
    m_invitations[msg.meetid] = prompt;
    // The handler keeps its own copy of msg, because the caller's is gone by the time the user
    // answers. The entry is erased first, so a later invitation into the same discussion can be
    // put to the user again. A question cancelled by the program ends here without an answer.
    QObject::connect(prompt, &QDialog::finished, prompt, [this, prompt, msg](int result) {
        m_invitations.erase(msg.meetid);
        if (!prompt->Cancelled())
            OnInvitationAnswered(msg, result == QDialog::Accepted);
    });
    // The question waits beside whatever the user is doing; nothing is sent before he answers.
    prompt->show();
    prompt->raise();
    prompt->activateWindow();
    return 1;
}

// A refusal sends nothing, so the inviter is not told of it.
void CDiscussController::OnInvitationAnswered(const DiscussMessage& msg, bool accepted)
{
    if (!accepted)
        return;
    // The question may have waited for long: the user can have signed out or blacklisted the
    // inviter since, so both are tested again.
    if (!m_links.online() || FindUserInList(&m_users.m_listBlack, msg.sender)) {
        qCInfo(lcMainDiscuss) << "invitation into discussion" << msg.meetid << "accepted too late; nothing sent";
        return;
    }
    if (CDiscussDlg* open = Find(msg.meetid)) {
        open->raise();
        return;
    }
    const std::string own = OwnName();
    NmtSendJoin(m_users.LoginUid(), msg.sender, msg.meetid, own.c_str(), m_users.m_ownUser.gender);
    // The inviter is taken for the host, with the gender and host name of his invitation; this
    // user enters as a guest.
    const CDiscussDlg::Member host{msg.sender, msg.gender, msg.emcname};
    OpenWindow(msg.meetid, false, host, msg.meetname);
}

// A quit from anyone but the inviter leaves the question open, even when it names the same
// discussion.
void CDiscussController::WithdrawInvitation(int id, std::uint32_t inviter)
{
    CDiscussInviteDlg* prompt = Invitation(id);
    if (!prompt || prompt->Inviter() != inviter)
        return;
    // reject() emits finished at once, so the cancelled mark has to be set before it, or the
    // handler would take the withdrawal for the user's answer. The handler's own erase then finds
    // nothing.
    m_invitations.erase(id);
    prompt->SetCancelled();
    prompt->reject();
}

CDiscussInviteDlg* CDiscussController::Invitation(int id) const
{
    const auto it = m_invitations.find(id);
    return it == m_invitations.end() ? nullptr : it->second.data();
}

void CDiscussController::CloseInvitations()
{
    // Each reject() runs the finished handler, which erases from m_invitations; looping over a
    // swapped-out copy keeps the iterators valid.
    std::map<int, QPointer<CDiscussInviteDlg>> open;
    open.swap(m_invitations);
    for (auto& [id, prompt] : open) {
        if (!prompt)
            continue;
        prompt->SetCancelled();
        prompt->reject();
    }
}

std::string CDiscussController::OwnName() const
{
    if (m_users.m_ownUser.nick[0])
        return std::string(RecordText(m_users.m_ownUser.nick));
    return std::to_string(m_users.LoginUid());
}

// The list has unsigned keys; adding, finding and removing use the same cast so that the keys
// agree.
CDiscussDlg* CDiscussController::Find(int id) const
{
    return KeyedListFind(&m_windows, static_cast<std::uint32_t>(id));
}

// Returns null when the id is not a discussion id or already has a window, and leaves an existing
// window as it is.
CDiscussDlg* CDiscussController::OpenWindow(int id, bool host, const DiscussMember& hostMember, const std::string& name)
{
    if (!IsDiscussionId(id) || Find(id))
        return nullptr;
    auto* window = new CDiscussDlg(*this, m_users, m_links, id, host, hostMember, name);
    KeyedListAdd(&m_windows, static_cast<std::uint32_t>(id), window, kKeyedKindOther);
    // Off the main window: the window manager alone would put every program's at one place.
    CascadeFrom(m_window, *window);
    window->show();
    window->raise();
    return window;
}

void CDiscussController::Start()
{
    if (!m_links.online()) {
        qCInfo(lcMainDiscuss) << "no discussion while signed out";
        return;
    }
    CDiscussStartDlg start(&m_window);
    if (start.exec() != QDialog::Accepted)
        return;
    // The id is tested against this user's own open windows; 0 means that no free one was found.
    const int id = NewDiscussionId([this](int candidate) { return Find(candidate) != nullptr; });
    if (id == 0) {
        qCWarning(lcMainDiscuss) << "no free discussion id";
        return;
    }
    const CDiscussDlg::Member own{m_users.LoginUid(), m_users.m_ownUser.gender, OwnName()};
    OpenWindow(id, true, own, start.Name());
}

// The pointer is compared as well as the id, so a late or second call cannot remove another window
// that has taken the id since.
void CDiscussController::Forget(int id, CDiscussDlg* window)
{
    if (Find(id) == window)
        KeyedListRemove(&m_windows, static_cast<std::uint32_t>(id));
}

void CDiscussController::QuitAll()
{
    CloseInvitations();
    // Quitting a window takes it out of the list.
    while (!m_windows.empty()) {
        CDiscussDlg* window = m_windows.front().window;
        // Quit() normally forgets the window itself. It returns early for one that is already
        // closing, and then the Forget below keeps this loop from running forever. Id() can still
        // be read, because deletion on close is deferred.
        window->Quit();
        Forget(window->Id(), window);
    }
}

void CDiscussController::CloseWindows()
{
    CloseInvitations();
    while (!m_windows.empty()) {
        CDiscussDlg* window = m_windows.front().window;
        // Taken out first, so the Forget inside Quit() finds nothing to remove. The window is then
        // deleted at once, since a deferred deletion could come after the user lists are gone.
        m_windows.pop_front();
        window->Quit();
        delete window;
    }
}

void CDiscussController::RemoveMember(std::uint32_t uid)
{
    // A window whose host is uid closes and leaves m_windows during the call, so the loop runs
    // over a copy.
    std::vector<CDiscussDlg*> windows;
    for (const auto& entry : m_windows)
        windows.push_back(entry.window);
    for (CDiscussDlg* window : windows)
        window->RemoveMember(uid);
}

bool CDiscussController::OnAnswer(const char* tid, bool accepted)
{
    // "NMT" + word + the id in four digits + "_" + the addressed uid; only lines are answered to windows.
    if (!tid || std::strncmp(tid, "NMTmsg", 6) != 0 || std::strlen(tid) < 11 || tid[10] != '_')
        return false;
    // In "NMTmsg1234_10001" positions 6 to 9 give the id 1234, position 10 is the underscore and
    // the uid 10001 starts at 11.
    const int id = std::atoi(std::string(tid + 6, 4).c_str());
    // An answer for a window closed meanwhile is still a discussion's answer, so the result is
    // true and the caller need not look further.
    CDiscussDlg* window = Find(id);
    if (!window)
        return true;
    const auto uid = static_cast<std::uint32_t>(std::strtoul(tid + 11, nullptr, 10));
    window->OnServerMsg(accepted ? 1 : 0, uid);
    return true;
}
