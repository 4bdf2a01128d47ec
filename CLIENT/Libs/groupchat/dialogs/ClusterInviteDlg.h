#pragma once

#include "ClusterDialog.h"

class CHoverLabel;
class QLineEdit;
class QPushButton;

// A group's owner or vice-manager invites a user. The manager keeps one; showing it again points it at
// another group and user. While the invitation waits for the server the fields are locked.
class CClusterInviteDlg final : public CClusterDialog {
    Q_OBJECT

public:
    static constexpr UINT kInviteWaitMs = 20000;

    explicit CClusterInviteDlg(IClusterService& manager);
    ~CClusterInviteDlg() override;

    void Retarget(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid);
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;

    const char* InviteTid() const { return m_tid; }
    std::uint32_t Majorid() const { return m_majorid; }
    std::uint32_t Minorid() const { return m_minorid; }

    QLineEdit* m_code;
    QLineEdit* m_uid;
    CClusterTextEdit* m_text;
    CHoverLabel* m_viewGroup;
    QPushButton* m_send;
    QPushButton* m_back;

protected:
    void OnEnter() override { OnSend(); }
    void OnDetach() override;
    bool ClosesOnEscape() const override { return true; }

private:
    void OnSend();
    void SetEditable(bool editable);

    std::uint32_t m_majorid = 0;
    std::uint32_t m_minorid = 0;
    std::uint32_t m_presetUid = 0;
    std::uint32_t m_invitee = 0;
    char m_tid[21] = {};
};
