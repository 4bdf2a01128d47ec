#pragma once

#include "ChatFontStyle.h"
#include "DiscussMessages.h"
#include "WindowTable.h"

#include <QDialog>
#include <QPointer>
#include <QTextCharFormat>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class CDiscussInviteDlg;
class CDiscussController;
class CUserLists;
struct DiscussLinks;
class CMenuRichEditCtrl;
class QListWidget;
class QPushButton;

// "多人讨论组": one discussion group. The host keeps the member list, invites, grants the right to speak
// and removes members; every member sends each line to every other member. Top-level, deletes itself
// when closed. Texts are GBK.
class CDiscussDlg : public QDialog, public IWindowReceiver {
    Q_OBJECT

public:
    enum : int {
        IDC_VIEW = 1195,
        IDC_INPUT = 1196,
        IDC_HOST_LIST = 1197,
        IDC_MEMBER_LIST = 1198,
        IDC_INVITE = 1969,
        IDC_FONT = 1214,
        IDC_APPLY = 1218,
        IDC_SEND_KEY = 1345,
    };
    static constexpr unsigned ID_KICK = 32848;
    static constexpr unsigned ID_GRANT = 32846;
    static constexpr unsigned ID_WITHDRAW = 32847;
    static constexpr int kMaxMembers = 30;
    static constexpr int kMaxLine = 620;
    static constexpr UINT_PTR TIMER_APPLY = 3;
    static constexpr UINT kApplyPause = 60000;

    using Member = DiscussMember;

    // host: this is the creator's window; hostUid etc. name the host (the own user in a host window).
    CDiscussDlg(CDiscussController& discussions, const CUserLists& users, const DiscussLinks& links, int id, bool host,
                const Member& hostMember, const std::string& name);
    ~CDiscussDlg() override;

    HWND GetSafeHwnd() const { return m_registration.hwnd(); }
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR nIDEvent) override;

    int Id() const { return m_id; }
    bool IsHost() const { return m_isHost; }
    std::uint32_t HostUid() const { return m_host.uid; }
    const std::vector<Member>& Members() const { return m_members; }
    bool CanSpeak() const { return m_canSpeak; }
    bool IsClosing() const { return m_closing; }
    CMenuRichEditCtrl* View() const { return m_view; }
    CMenuRichEditCtrl* Input() const { return m_input; }
    QListWidget* MemberList() const { return m_memberList; }
    QPushButton* Button(int id) const;
    // Uids the host invited; only they may join.
    void AddInvited(std::uint32_t uid) { m_invited.insert(uid); }

    // The received messages, by cmd; each checks who sent it.
    void OnJoin(const DiscussMessage& msg);
    void OnList(const DiscussMessage& msg);
    void OnMsg(const DiscussMessage& msg);
    void OnQuit(const DiscussMessage& msg);
    void OnApply(const DiscussMessage& msg);
    void OnKick(const DiscussMessage& msg);
    // The server took one of the lines (kind 1) or refused the one to uid (any other kind).
    void OnServerMsg(int kind, std::uint32_t uid);
    void RemoveMember(std::uint32_t uid);
    void Quit();

    void OnSend();
    void OnExit();
    void OnInvite();
    void OnApplyButton();
    void OnMemberCommand(unsigned id);
    // Grants (true) or refuses the right asked for in a request prompt; the prompt's buttons call it.
    void AnswerApplication(std::uint32_t uid, bool grant);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void AddMember(const Member& member);
    bool EraseMember(std::uint32_t uid);
    const Member* FindMember(std::uint32_t uid) const;
    std::string NameOf(std::uint32_t uid) const;
    std::uint32_t SelectedMember() const;
    bool IsAnyoneHere(std::uint32_t uid) const { return uid == m_host.uid || FindMember(uid) != nullptr; }
    // Every member other than oneself, and the host in a member's window.
    std::vector<std::uint32_t> Recipients() const;
    void SendQuitToAll();
    void CloseWindow();
    void Notice(const std::string& heading, const std::string& text);
    void AppendToView(const std::string& text, const QTextCharFormat& format);
    void AppendColoured(const std::string& text, unsigned colour);
    void AppendMarkup(const char* markup);
    void OnChooseFont();
    void SetInputFont(const QFont& font, COLORREF colour);
    void OnSendKeyMenu();
    void OnMemberMenu(const QPoint& pos);
    void OnListDoubleClick(QListWidget* list);
    void ClosePrompt(std::uint32_t uid);
    bool Ignoring() const;

    CWindowRegistration m_registration{*this, *this};
    CDiscussController& m_discussions;
    const CUserLists& m_users;
    const DiscussLinks& m_links;
    int m_id;
    bool m_isHost;
    Member m_host;
    std::string m_name;
    std::vector<Member> m_members;
    std::set<std::uint32_t> m_invited;
    std::map<std::uint32_t, QPointer<CDiscussInviteDlg>> m_prompts;
    bool m_canSpeak = true;
    bool m_requestPending = false;
    bool m_mayRequest = true;
    bool m_closing = false;
    bool m_exitQuestion = false;
    std::string m_lastText;
    int m_sentCount = 0;
    int m_echoedCount = 0;
    ChatFontHolder m_inputStyle;
    ChatFontHolder m_incomingStyle;
    QTextCharFormat m_inputFormat;

    CMenuRichEditCtrl* m_view = nullptr;
    CMenuRichEditCtrl* m_input = nullptr;
    QListWidget* m_hostList = nullptr;
    QListWidget* m_memberList = nullptr;
    std::map<int, QPushButton*> m_buttons;
};
