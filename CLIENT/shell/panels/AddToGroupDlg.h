#pragma once

#include <QDialog>
#include <QPointer>

#include <cstdint>

class CMainDlg;
class CSkinComboBox;
class CThemedButton;
class QLabel;
struct UserRecord;

// "添加好友到分组": opened once the server accepted a new contact. It says so, lets the user put the contact
// into one of the contact groups and offers the contact's details. Modeless, one per addition, without
// a parent; the main window keeps no pointer to it and it deletes itself when closed. It keeps the uid
// and looks the contact up whenever it needs the record.
class CAddToGroupDlg : public QDialog {
    Q_OBJECT

public:
    // The text refreshes every this many milliseconds until the contact's nick is known, at most this often.
    static constexpr unsigned kRefreshPeriod = 300;
    static constexpr int kRefreshTicks = 5;

    CAddToGroupDlg(CMainDlg* main, std::uint32_t uid);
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

    // The main window may go first.
    QPointer<CMainDlg> m_main;
    std::uint32_t m_uid;
    CThemedButton* m_okButton;
    CThemedButton* m_detailsButton;
    CSkinComboBox* m_groupBox;
    QLabel* m_messageLabel;
    QString m_strMessage;
    int m_nTicks = 0;
    int m_timerKey = 0;
};
