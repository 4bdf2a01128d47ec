/*
 * Connects the main window with its discussion windows. A received message is parsed, checked for
 * its addressee and matched by "cmd" to a handler, which passes it to the window open for its id;
 * an invitation opens that window instead. The server's answers to sent lines reach the windows by
 * the id inside their tid. All of this rests on m_discussWindows, keyed by discussion id with one
 * window per id, so a window must be out of that list before it is destroyed.
 */
#include "DiscussDlg.h"
#include "DiscussHandlers.h"
#include "DiscussMessages.h"
#include "DiscussStartDlg.h"
#include "GbkText.h"
#include "MainDlg.h"
#include "MeetRoomListDlg.h"
#include "ServerConnection.h"
#include "VideoMeetDlg.h"

#include <QLoggingCategory>

#include <cstdlib>
#include <cstring>
#include <iterator>

Q_LOGGING_CATEGORY(lcMainDiscuss, "vorlan.main.discuss")

namespace {

using DiscussHandler = int (*)(CMainDlg&, const DiscussMessage&);

struct DiscussRow {
    const char* cmd;
    DiscussHandler handler;
};

// A new command needs a row here, or OnDiscussionCommand drops it. The comparison is exact, so the
// order of the rows does not matter.
constexpr DiscussRow kDiscussRows[] = {
    {"invite", &NmtInviteHandler}, {"join", &NmtJoinHandler},   {"list", &NmtListHandler},
    {"msg", &NmtMsgHandler},       {"quit", &NmtQuitHandler},   {"apply", &NmtApplyHandler},
    {"kick", &NmtKickHandler},
};

// Without a window of the id the sender is told that this user is not in the discussion.
template <void (CDiscussDlg::*Method)(const DiscussMessage&)>
int PassToWindow(CMainDlg& main, const DiscussMessage& msg)
{
    if (CDiscussDlg* window = main.FindDiscussion(msg.meetid)) {
        (window->*Method)(msg);
        return 1;
    }
    // Goes to sender, not src: in a "list" message src names the member described, not the one who
    // sent it.
    NmtSendQuit(main.LoginUid(), msg.sender, msg.meetid);
    return 1;
}

} // namespace

int NmtInviteHandler(CMainDlg& main, const DiscussMessage& msg)
{
    // The sender is recorded as host below, so an invitation must come from the account it names,
    // and both names are needed for the window.
    if (!msg.meetname[0] || !msg.emcname[0] || msg.src != msg.sender)
        return 0;
    // Tested before the join is sent, so a repeated invitation neither answers again nor disturbs
    // the open window.
    if (main.FindDiscussion(msg.meetid)) {
        qCInfo(lcMainDiscuss) << "second invitation into discussion" << msg.meetid << "ignored";
        return 0;
    }
    const std::string own = main.OwnDiscussName();
    NmtSendJoin(main.LoginUid(), msg.sender, msg.meetid, own.c_str(), main.m_ownUser.gender);
    const CDiscussDlg::Member host{msg.sender, msg.gender, msg.emcname};
    return main.OpenDiscussionWindow(msg.meetid, false, host, msg.meetname) ? 1 : 0;
}

int NmtJoinHandler(CMainDlg& main, const DiscussMessage& msg)
{
    return PassToWindow<&CDiscussDlg::OnJoin>(main, msg);
}

int NmtListHandler(CMainDlg& main, const DiscussMessage& msg)
{
    return PassToWindow<&CDiscussDlg::OnList>(main, msg);
}

int NmtMsgHandler(CMainDlg& main, const DiscussMessage& msg)
{
    return PassToWindow<&CDiscussDlg::OnMsg>(main, msg);
}

int NmtApplyHandler(CMainDlg& main, const DiscussMessage& msg)
{
    return PassToWindow<&CDiscussDlg::OnApply>(main, msg);
}

int NmtKickHandler(CMainDlg& main, const DiscussMessage& msg)
{
    return PassToWindow<&CDiscussDlg::OnKick>(main, msg);
}

// Does not use PassToWindow, which answers an unknown id with "quit": two clients without a window
// would then send "quit" back and forth without end.
int NmtQuitHandler(CMainDlg& main, const DiscussMessage& msg)
{
    if (CDiscussDlg* window = main.FindDiscussion(msg.meetid))
        window->OnQuit(msg);
    return 1;
}

int CMainDlg::OnDiscussionCommand(const PeerControlRecord& record)
{
    // The length is judged before the content is parsed.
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
    if (msg.dst != LoginUid()) {
        qCWarning(lcMainDiscuss) << "discussion message for" << msg.dst << "from" << record.src << "dropped";
        return 0;
    }
    for (const DiscussRow& row : kDiscussRows) {
        if (std::strcmp(row.cmd, msg.cmd) == 0)
            return row.handler(*this, msg);
    }
    qCWarning(lcMainDiscuss) << "discussion command" << msg.cmd << "from" << record.src << "has no handler; dropped";
    return 0;
}

// Without a nick the uid in decimal serves as the name, such as "12345".
std::string CMainDlg::OwnDiscussName() const
{
    if (m_ownUser.nick[0])
        return std::string(RecordText(m_ownUser.nick));
    return std::to_string(LoginUid());
}

CDiscussDlg* CMainDlg::FindDiscussion(int id) const
{
    return KeyedListFind(&m_discussWindows, static_cast<std::uint32_t>(id));
}

CDiscussDlg* CMainDlg::OpenDiscussionWindow(int id, bool host, const DiscussMember& hostMember,
                                            const std::string& name)
{
    // Keeps the ids in the list unique. Callers get null both for an id outside the range and for
    // one that already has a window.
    if (!IsDiscussionId(id) || FindDiscussion(id))
        return nullptr;
    auto* window = new CDiscussDlg(*this, id, host, hostMember, name);
    KeyedListAdd(&m_discussWindows, static_cast<std::uint32_t>(id), window, kKeyedKindOther);
    // Off the main window: the window manager alone would put every program's at one place.
    CascadeFrom(*this, *window);
    window->show();
    window->raise();
    return window;
}

void CMainDlg::OpenDiscussion()
{
    if (!m_bOnline) {
        qCInfo(lcMainDiscuss) << "no discussion while signed out";
        return;
    }
    CDiscussStartDlg start(this);
    if (start.exec() != QDialog::Accepted)
        return;
    // Drawn after the dialog has closed: messages are still handled while it is open, and an
    // invitation accepted meanwhile may have taken an id.
    const int id = NewDiscussionId([this](int candidate) { return FindDiscussion(candidate) != nullptr; });
    if (id == 0) {
        qCWarning(lcMainDiscuss) << "no free discussion id";
        return;
    }
    const CDiscussDlg::Member own{LoginUid(), m_ownUser.gender, OwnDiscussName()};
    OpenDiscussionWindow(id, true, own, start.Name());
}

void CMainDlg::ForgetDiscussion(int id, CDiscussDlg* window)
{
    // Compares the window as well as the id, so a late call from a closed window cannot remove a
    // newer one that has the same id.
    if (FindDiscussion(id) == window)
        KeyedListRemove(&m_discussWindows, static_cast<std::uint32_t>(id));
}

void CMainDlg::CloseAllDiscussions()
{
    // Quitting a window takes it out of the list.
    while (!m_discussWindows.empty()) {
        CDiscussDlg* window = m_discussWindows.front().window;
        window->Quit();
        // Makes sure the list shrinks on each pass, and does nothing when Quit() has already
        // removed the entry. Id() is read after Quit(), so Quit() must not destroy the window at
        // once.
        ForgetDiscussion(window->Id(), window);
    }
    if (m_pMeetRoomList)
        PostMessage(m_pMeetRoomList->GetSafeHwnd(), WM_SERVER_MESSAGE, SRVMSG_MCU_CLOSED, 0);
    for (const auto& entry : m_meetWindows) {
        // The list can hold other kinds of window; only the video rooms are told.
        if (auto* room = dynamic_cast<CVideoMeetDlg*>(entry.window))
            PostMessage(room->GetSafeHwnd(), WM_SERVER_MESSAGE, SRVMSG_MCU_CLOSED, 0);
    }
    CloseMcuServer();
}

void CMainDlg::CloseDiscussionWindows()
{
    // The windows read the main window: they go before it, each telling its members.
    while (!m_discussWindows.empty()) {
        CDiscussDlg* window = m_discussWindows.front().window;
        // Taken out before Quit(), so a call to ForgetDiscussion from the closing window finds
        // nothing and the loop still advances. Unlike CloseAllDiscussions, this deletes the window
        // itself.
        m_discussWindows.pop_front();
        window->Quit();
        delete window;
    }
}

void CMainDlg::RemoveMemberFromDiscussions(std::uint32_t uid)
{
    // Works on a copy, because a window that leaves the list during RemoveMember would upset a
    // loop over the list itself.
    std::vector<CDiscussDlg*> windows;
    for (const auto& entry : m_discussWindows)
        windows.push_back(entry.window);
    for (CDiscussDlg* window : windows)
        window->RemoveMember(uid);
}

bool CMainDlg::OnDiscussionAnswer(const char* tid, bool accepted)
{
    // "NMT" + word + the id in four digits + "_" + the addressed uid; only lines are answered to windows.
    if (!tid || std::strncmp(tid, "NMTmsg", 6) != 0 || std::strlen(tid) < 11 || tid[10] != '_')
        return false;
    const int id = std::atoi(std::string(tid + 6, 4).c_str());
    CDiscussDlg* window = FindDiscussion(id);
    // The answer still belongs to a discussion line, so it counts as handled although its window
    // has closed; false is kept for a tid of another form.
    if (!window)
        return true;
    const auto uid = static_cast<std::uint32_t>(std::strtoul(tid + 11, nullptr, 10));
    window->OnServerMsg(accepted ? 1 : 0, uid);
    return true;
}
