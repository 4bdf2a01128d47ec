#pragma once

#include "ClusterDialog.h"

class CHoverLabel;
class QPushButton;

// The user's application to join a group: an optional text to the group's managers. It asks for the
// group's data when it opens (nothing uses the answer) and drops that query when it goes.
class CApplyJoinDlg final : public CClusterDialog {
    Q_OBJECT

public:
    CApplyJoinDlg(IClusterService& manager, std::uint32_t majorid, std::uint32_t minorid, QWidget* parent);
    ~CApplyJoinDlg() override;

    void Initialize();
    const char* QueryTid() const { return m_tid; }

    CHoverLabel* m_code;
    CClusterTextEdit* m_text;
    QPushButton* m_ok;
    QPushButton* m_cancel;

protected:
    void OnEnter() override { OnOk(); }
    void OnDetach() override;

private:
    void OnOk();

    std::uint32_t m_majorid;
    std::uint32_t m_minorid;
    char m_tid[21] = {};
};
