#pragma once

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <vector>

class CSkinComboBox;
class CThemedButton;
class QLabel;
struct UserRecord;

// What the window reaches of the signed-in session.
struct AddToGroupHooks {
    std::function<std::vector<const UserRecord*>()> groups;
    std::function<UserRecord*(std::uint32_t uid)> findContact;
    std::function<const UserRecord*(std::uint32_t uid)> findGroup;
    // 1 when the move was sent.
    std::function<int(const char* groupName, std::uint32_t uid)> moveContact;
    std::function<void(UserRecord* contact)> openDetails;
};

// "添加好友到分组": opened once the server accepted a new contact. It says so, lets the user put the contact
// into one of the contact groups and offers the contact's details. Modeless, one per addition, without
// a parent; the session's window keeps no pointer to it and it deletes itself when closed, or when that
// window goes. It keeps the uid and looks the contact up whenever it needs the record.
class CAddToGroupDlg : public QDialog {
    Q_OBJECT

public:
    // The text refreshes every this many milliseconds until the contact's nick is known, at most this often.
    static constexpr unsigned kRefreshPeriod = 300;
    static constexpr int kRefreshTicks = 5;

    CAddToGroupDlg(QObject* session, std::uint32_t uid, AddToGroupHooks hooks);
    ~CAddToGroupDlg() override;

    std::uint32_t Uid() const { return m_uid; }
    QString Message() const { return m_strMessage; }
    CSkinComboBox* GroupBox() const { return m_groupBox; }
    CThemedButton* OkButton() const { return m_okButton; }
    CThemedButton* DetailsButton() const { return m_detailsButton; }

    // OK: moves the contact into the chosen group; a group that has gone is taken out of the box and the
    // window stays open.
    void OnOK();
    void OnDetails();

protected:
    void timerEvent(QTimerEvent* event) override;
    // Escape does not close the window; OK and the close box do.
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    UserRecord* Contact() const;
    void StopTimer();

    // The session's window may go first; the hooks are called only while it lives.
    QPointer<QObject> m_session;
    AddToGroupHooks m_hooks;
    std::uint32_t m_uid;
    CThemedButton* m_okButton;
    CThemedButton* m_detailsButton;
    CSkinComboBox* m_groupBox;
    QLabel* m_messageLabel;
    QString m_strMessage;
    int m_nTicks = 0;
    int m_timerKey = 0;
};
