#pragma once

#include <QWidget>

#include <cstdint>

class CAnimatedIconStatic;
class CSearchSheet;
class QLabel;
class QLineEdit;
class QPushButton;

// The last page of the find wizard: asks to add the chosen user and shows the answer; a user who demands
// it gets a verification text.
class CSearchAddDlg : public QWidget {
    Q_OBJECT

public:
    explicit CSearchAddDlg(CSearchSheet& sheet, QWidget* parent = nullptr);

    void OnSetActive(std::uint32_t uid, const QString& nick);
    // The server's answer to the add request.
    void OnAddResult(int code);
    void OnSendVerification();
    void StopAnimation();

    std::uint32_t TargetUid() const { return m_uid; }
    QLabel* StatusLine() const { return m_status; }
    QLineEdit* VerificationEdit() const { return m_verification; }
    QPushButton* SendButton() const { return m_send; }
    CAnimatedIconStatic* Waiting() const { return m_waiting; }
    bool IsWaitingForAnswer() const { return m_awaiting; }

private:
    CSearchSheet& m_sheet;
    std::uint32_t m_uid = 0;
    bool m_awaiting = false;
    CAnimatedIconStatic* m_waiting;
    QLabel* m_uidLabel;
    QLabel* m_nickLabel;
    QLabel* m_status;
    QLineEdit* m_verification;
    QPushButton* m_send;
};
