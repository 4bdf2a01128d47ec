#pragma once

#include "DiscussLinks.h"
#include "KeyedPtrList.h"

#include <QPointer>

#include <cstdint>
#include <map>
#include <string>

class CDiscussDlg;
class CDiscussInviteDlg;
class CUserLists;
class QWidget;
struct DiscussMember;
struct DiscussMessage;
struct PeerControlRecord;

// The discussion groups of the main window: their windows live in a list of their own, keyed by
// discussion id; the relayed "NMT" messages and the answers to the lines sent go to them.
class CDiscussController {
public:
    // window parents the questions and places the new windows beside it.
    CDiscussController(const CUserLists& users, QWidget& window, DiscussLinks links);

    // A relayed "NMT" message; 1 when it was taken.
    int OnCommand(const PeerControlRecord& record);
    // An invitation asks the user first; only his "接受" sends the join and opens the window. 1 when it
    // is put to the user.
    int OnInvitation(const DiscussMessage& msg);
    // The inviter left before the user answered: the question goes away unanswered.
    void WithdrawInvitation(int id, std::uint32_t inviter);
    // The question of an invitation into the discussion while it waits for the user, else null.
    CDiscussInviteDlg* Invitation(int id) const;
    // The command that starts a discussion with this user as its host.
    void Start();
    CDiscussDlg* OpenWindow(int id, bool host, const DiscussMember& hostMember, const std::string& name);
    CDiscussDlg* Find(int id) const;
    void Forget(int id, CDiscussDlg* window);
    // Signing out: every window quits and leaves the list.
    void QuitAll();
    // The shutdown: the windows read the lists, so they go before them, each telling its members.
    void CloseWindows();
    void RemoveMember(std::uint32_t uid);
    // The answer to a line sent ("NMTmsg" tids); false for another tid.
    bool OnAnswer(const char* tid, bool accepted);
    // The name this user shows in discussions: the nick, else the uid.
    std::string OwnName() const;
    const KeyedPtrList<CDiscussDlg>& Windows() const { return m_windows; }

private:
    void OnInvitationAnswered(const DiscussMessage& msg, bool accepted);
    void CloseInvitations();

    const CUserLists& m_users;
    QWidget& m_window;
    DiscussLinks m_links;
    KeyedPtrList<CDiscussDlg> m_windows;
    std::map<int, QPointer<CDiscussInviteDlg>> m_invitations;
};
