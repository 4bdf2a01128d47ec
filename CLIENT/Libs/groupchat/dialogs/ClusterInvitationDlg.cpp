/*
 * Shows a received invitation and lets the user join the group or look up the inviter and the
 * group first. The constructor stores the invitation in an embedded group and user record, and
 * Initialize builds the visible text from them, so it must run before the dialog is useful.
 * Inviter details are requested through the host and return as a window message, while group
 * details are loaded by a view-only sheet that works directly on the embedded group.
 */
#include "ClusterInvitationDlg.h"

#include "ClusterEvents.h"
#include "ClusterInfoSheet.h"
#include "ClusterRoutines.h"
#include "ClusterWindowMakers.h"
#include "GbkText.h"
#include "HoverLabel.h"
#include "IClusterService.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CClusterInvitationDlg::CClusterInvitationDlg(IClusterService& manager, std::uint32_t majorid, std::uint32_t minorid,
                                             const char* inviterName, std::uint32_t uid, const char* text,
                                             QWidget* parent)
    : CClusterDialog(manager, parent)
{
    setWindowTitle(QStringLiteral("邀请"));
    m_group.majorid = majorid;
    m_group.minorid = minorid;
    // The inviter's uid stands in as owner until the sheet's query is answered and overwrites this
    // field.
    m_group.ownerUid = uid;
    GbkSafeCopy(m_inviterName, sizeof m_inviterName, inviterName ? inviterName : "");
    char cut[304] = {};
    // A null text counts as empty, and a long one is cut to fit the buffer.
    GbkSafeCopy(cut, sizeof cut, text ? text : "");
    m_invitationText = cut;
    m_inviter.uid = uid;

    m_uid = ReadOnlyField(this);
    m_code = ReadOnlyField(this);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_viewInviter = new CHoverLabel(QStringLiteral("查看邀请人信息"), this);
    m_viewGroup = new CHoverLabel(QStringLiteral("查看群详细信息"), this);
    m_accept = AddButton(QStringLiteral("接收"));
    m_refuse = AddButton(QStringLiteral("拒绝"));
    connect(m_accept, &QPushButton::clicked, this, &CClusterInvitationDlg::Accept);
    connect(m_refuse, &QPushButton::clicked, this, &QWidget::close);
    connect(m_viewInviter, &CHoverLabel::clicked, this, [this] {
        if (m_manager)
            m_manager->NotifyHost(CLUSTER_EVT_VIEW_MEMBER, &m_inviter);
    });
    connect(m_viewGroup, &CHoverLabel::clicked, this, &CClusterInvitationDlg::ShowGroupInfo);

    auto* ids = new QGridLayout;
    AddIdRow(*ids, 0, QStringLiteral("邀请人："), m_uid, m_viewInviter);
    AddIdRow(*ids, 1, QStringLiteral("群 ID："), m_code, m_viewGroup);
    StackLayout(ids, m_text);
    resize(380, 260);
}

CClusterInvitationDlg::~CClusterInvitationDlg()
{
    // Members are destroyed after this body, so the sheet is closed while m_group still exists.
    Detach();
}

void CClusterInvitationDlg::Initialize()
{
    SetUpClusterHoverLabel(*m_viewInviter);
    SetUpClusterHoverLabel(*m_viewGroup);
    m_message = ClusterRequestMessage("  用户 %1 邀请您加入群 %2。 \r\n\r\n附加信息：%3", m_inviter.uid, m_group.majorid,
                                      m_group.minorid, m_invitationText);
    // The replacement works on a copy: the text box gets plain line feeds, while Message() keeps
    // the carriage returns.
    m_text->setPlainText(QString(m_message).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    m_uid->setText(QString::number(m_inviter.uid));
    m_code->setText(GroupCodeText(m_group.majorid, m_group.minorid));
}

void CClusterInvitationDlg::Accept()
{
    if (!m_manager)
        return;
    m_manager->SendJoin(m_group.majorid, m_group.minorid, 0);
    close();
}

void CClusterInvitationDlg::ShowGroupInfo()
{
    if (!m_manager)
        return;
    // m_sheet becomes null by itself when the sheet is destroyed. A second click therefore raises
    // the open sheet, and a click after its destruction makes a new one.
    if (!m_sheet) {
        // A new sheet starts from 0 here, whatever an earlier query left, until its own query is
        // answered.
        m_group.security = 0;
        auto* sheet = qobject_cast<CClusterInfoSheet*>(MakeClusterInfoSheet(*m_manager, &m_group, CLUSTER_SHEET_VIEW));
        if (!sheet)
            return;
        m_sheet = sheet;
        sheet->show();
        sheet->QueryGroup();
    }
    RaiseWindow(*m_sheet);
}

LRESULT CClusterInvitationDlg::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_CLUSTER_REPLY || wParam != CLUSTER_REPLY_MEMBER_DETAILS || lParam == 0)
        return 0;
    const auto* details = reinterpret_cast<const UserRecord*>(lParam);
    // Details of another user are answered with 0, as not handled; only the inviter's own are
    // merged into m_inviter.
    if (details->uid != m_inviter.uid)
        return 0;
    CopyUserRecordDetails(&m_inviter, details);
    return 1;
}

void CClusterInvitationDlg::OnDetach()
{
    // The sheet reads the embedded group: it goes first.
    if (m_sheet)
        m_sheet->close();
    // The manager's list of open windows must not keep an entry for a dialog that is going away.
    RemoveWindowHolder(m_manager->OpenWindows(), this);
}
