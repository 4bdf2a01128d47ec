#pragma once

#include <QDialog>

#include <cstdint>

class QLabel;

// "邀请": somebody invites the user into a room or a discussion; accepting enters it, declining sends nothing.
class CDiscussInviteDlg : public QDialog {
public:
    // name: the inviter's name; text: what the invitation is for (both shown as given).
    CDiscussInviteDlg(const QString& name, const QString& text, std::uint32_t inviter, QWidget* parent = nullptr);

    std::uint32_t Inviter() const { return m_inviter; }
    QLabel* TextLabel() const { return m_text; }
    // Set before closing the prompt when the other side withdrew: no answer is due then.
    void SetCancelled() { m_cancelled = true; }
    bool Cancelled() const { return m_cancelled; }

private:
    QLabel* m_text = nullptr;
    std::uint32_t m_inviter = 0;
    bool m_cancelled = false;
};
