#pragma once

#include "ContactAdder.h"
#include "FriendNoticeHooks.h"
#include "WinTypes.h"

#include <QDialog>

#include <cstdint>
#include <string>

class CAnimatedIconButton;
class CHoverLabel;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
struct UserRecord;

// "系统消息" about one other user in the contact handshake: a request to accept, an acceptance or refusal,
// an addition, or the server's word that an authentication request is wanted. From here the user accepts
// or refuses, adds the user back, sends an authentication request or opens the user's details. The main
// window keeps one per uid in its list of notice windows; it leaves that list and deletes itself when closed.
// Its kind is a waiting item's or NOTICE_KIND_AUTH_WANTED.
class CAddFriendNoticeDlg : public QDialog {
    Q_OBJECT

public:
    enum : int {
        IDC_ACCEPT = 1105,
        IDC_REFUSE = 1106,
        IDC_ADD = 1107,
        IDC_SEND_REQUEST = 1109,
        IDC_BACK = 2,
    };
    static constexpr UINT_PTR kInfoTimer = 1;
    static constexpr UINT kInfoDelay = 200;

    // The notice's kind, its user and its text (GBK), copied.
    CAddFriendNoticeDlg(int kind, std::uint32_t uid, const char* text, FriendNoticeHooks hooks);
    ~CAddFriendNoticeDlg() override;

    bool Create();

    // The server's answer to this user's add or authentication request.
    void ShowRequest(int code);
    // The peer's details have come.
    void SetUserInfo(const UserRecord& user);
    void ShowUserDetails();
    void EnableButtons(bool on);
    void Collapse();
    void Expand();

    void OnAccept();
    void OnRefuse();
    void OnAdd();
    void OnSendRequest();

    std::uint32_t PeerUid() const { return m_dwPeerUid; }
    int Kind() const { return m_nKind; }
    bool IsExpanded() const { return m_bExpanded; }
    bool DetailsWanted() const { return m_bDetailsWanted; }
    QPushButton* Button(int id) const;
    QString MessageText() const;
    QString PeerName() const;
    QLineEdit& RequestEdit() const { return *m_requestEdit; }
    CAnimatedIconButton& Portrait() const { return *m_portrait; }
    CHoverLabel& DetailsLink() const { return *m_detailsLink; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    void timerEvent(QTimerEvent* event) override;

private:
    void BuildControls();
    void SetMessage(const QString& text);
    void EnableAddWhenNoContact();
    const UserRecord* FindContact() const;
    void Forget();

    FriendNoticeHooks m_hooks;
    std::uint32_t m_dwPeerUid;
    int m_nKind;
    std::string m_text;
    bool m_bExpanded = true;
    bool m_bDetailsWanted = false;
    std::string m_peerName;
    int m_infoTimer = 0;
    bool m_bForgotten = false;

    CHoverLabel* m_detailsLink = nullptr;
    QPushButton* m_acceptButton = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_refuseButton = nullptr;
    QPushButton* m_backButton = nullptr;
    QPushButton* m_sendButton = nullptr;
    QPlainTextEdit* m_messageBox = nullptr;
    CAnimatedIconButton* m_portrait = nullptr;
    QLineEdit* m_uidEdit = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_requestEdit = nullptr;
    QFrame* m_requestPanel = nullptr;
};
