#pragma once

#include "ClusterDialog.h"
#include "UserRecord.h"

class CHoverLabel;
class QLineEdit;
class QPushButton;

// An application to join one of the user's groups arrived: the manager agrees or refuses once; the
// applicant's details are asked for so the host can show them.
class CClusterApplicationDlg final : public CClusterDialog {
    Q_OBJECT

public:
    CClusterApplicationDlg(IClusterService& manager, std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid,
                           int html, const char* text, QWidget* parent);
    ~CClusterApplicationDlg() override;

    void Initialize();
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;

    const QString& Message() const { return m_message; }
    const char* AnswerTid() const { return m_tid; }
    const UserRecord& Applicant() const { return m_applicant; }

    QLineEdit* m_uid;
    QLineEdit* m_code;
    QPlainTextEdit* m_text;
    CHoverLabel* m_viewApplicant;
    CHoverLabel* m_viewGroup;
    QPushButton* m_agree;
    QPushButton* m_refuse;
    QPushButton* m_back;

protected:
    void OnEnter() override { Answer("yes"); }
    void OnDetach() override;
    bool ClosesOnEscape() const override { return true; }

private:
    void Answer(const char* result);

    std::uint32_t m_majorid;
    std::uint32_t m_minorid;
    int m_html;
    std::string m_applicationText;
    QString m_message;
    UserRecord m_applicant;
    char m_tid[21] = {};
};
