/*
 * Declares the dialog for an incoming invitation, which owns the group and inviter records that
 * its sheet and detail requests work on.
 */
#pragma once

#include "ClusterDialog.h"
#include "ClusterRecord.h"
#include "UserRecord.h"

#include <QPointer>

class CHoverLabel;
class QLineEdit;
class QPushButton;

// An invitation into a group arrived: accepting sends "join", refusing sends nothing. The group's
// information opens view-only in a sheet that closes with the dialog.
class CClusterInvitationDlg final : public CClusterDialog {
    Q_OBJECT

public:
    CClusterInvitationDlg(IClusterService& manager, std::uint32_t majorid, std::uint32_t minorid,
                          const char* inviterName, std::uint32_t uid, const char* text, QWidget* parent);
    ~CClusterInvitationDlg() override;

    // Call once after construction; until then the fields and Message() are empty.
    void Initialize();
    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void ShowGroupInfo();

    const QString& Message() const { return m_message; }
    QWidget* Sheet() const { return m_sheet; }
    const UserRecord& Inviter() const { return m_inviter; }

    QLineEdit* m_uid;
    QLineEdit* m_code;
    QPlainTextEdit* m_text;
    CHoverLabel* m_viewInviter;
    CHoverLabel* m_viewGroup;
    QPushButton* m_accept;
    QPushButton* m_refuse;

protected:
    // Enter accepts and so joins the group, whereas Escape closes without sending.
    void OnEnter() override { Accept(); }
    void OnDetach() override;
    bool ClosesOnEscape() const override { return true; }

private:
    void Accept();

    // The open sheet holds a pointer to this record, so it must outlive the sheet.
    ClusterRecord m_group;
    char m_inviterName[200] = {};
    std::string m_invitationText;
    QString m_message;
    UserRecord m_inviter;
    // Becomes null when the sheet is destroyed, so it never dangles.
    QPointer<QWidget> m_sheet;
};
