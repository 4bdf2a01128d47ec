#include "ClusterInvitationDlg.h"

#include "ClusterEvents.h"
#include "ClusterInfoSheet.h"
#include "ClusterManager.h"
#include "ClusterWindows.h"
#include "GbkText.h"
#include "HoverLabel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit* ReadOnlyField(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    return edit;
}

} // namespace

CClusterInvitationDlg::CClusterInvitationDlg(ClusterManager& manager, std::uint32_t majorid, std::uint32_t minorid,
                                             const char* inviterName, std::uint32_t uid, const char* text,
                                             QWidget* parent)
    : CClusterDialog(manager, parent)
{
    setWindowTitle(QStringLiteral("邀请"));
    m_group.majorid = majorid;
    m_group.minorid = minorid;
    m_group.ownerUid = uid;
    GbkSafeCopy(m_inviterName, sizeof m_inviterName, inviterName ? inviterName : "");
    char cut[304] = {};
    GbkSafeCopy(cut, sizeof cut, text ? text : "");
    m_invitationText = cut;
    m_inviter.uid = uid;

    m_uid = ReadOnlyField(this);
    m_code = ReadOnlyField(this);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_viewInviter = new CHoverLabel(QStringLiteral("查看邀请人信息"), this);
    m_viewGroup = new CHoverLabel(QStringLiteral("查看群详细信息"), this);
    m_accept = new QPushButton(QStringLiteral("接收"), this);
    m_refuse = new QPushButton(QStringLiteral("拒绝"), this);
    m_accept->setAutoDefault(false);
    m_refuse->setAutoDefault(false);
    connect(m_accept, &QPushButton::clicked, this, &CClusterInvitationDlg::Accept);
    connect(m_refuse, &QPushButton::clicked, this, &QWidget::close);
    connect(m_viewInviter, &CHoverLabel::clicked, this, [this] {
        if (m_manager)
            m_manager->NotifyHost(CLUSTER_EVT_VIEW_MEMBER, &m_inviter);
    });
    connect(m_viewGroup, &CHoverLabel::clicked, this, &CClusterInvitationDlg::ShowGroupInfo);

    auto* ids = new QGridLayout;
    ids->addWidget(new QLabel(QStringLiteral("邀请人："), this), 0, 0);
    ids->addWidget(m_uid, 0, 1);
    ids->addWidget(m_viewInviter, 0, 2);
    ids->addWidget(new QLabel(QStringLiteral("群 ID："), this), 1, 0);
    ids->addWidget(m_code, 1, 1);
    ids->addWidget(m_viewGroup, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_accept);
    buttons->addWidget(m_refuse);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, CaptionHeight() + 8, 10, 10);
    layout->addLayout(ids);
    layout->addWidget(m_text, 1);
    layout->addLayout(buttons);
    resize(380, 260);
}

CClusterInvitationDlg::~CClusterInvitationDlg()
{
    Detach();
}

void CClusterInvitationDlg::Initialize()
{
    SetUpClusterHoverLabel(*m_viewInviter);
    SetUpClusterHoverLabel(*m_viewGroup);
    m_message = ClusterRequestMessage("  用户 %1 邀请您加入群 %2。 \r\n\r\n附加信息：%3", m_inviter.uid, m_group.majorid,
                                      m_group.minorid, m_invitationText);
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
    if (!m_sheet) {
        m_group.security = 0;
        auto* sheet = qobject_cast<CClusterInfoSheet*>(MakeClusterInfoSheet(*m_manager, &m_group, CLUSTER_SHEET_VIEW));
        if (!sheet)
            return;
        m_sheet = sheet;
        sheet->show();
        sheet->QueryGroup();
    }
    if (m_sheet->isMinimized())
        m_sheet->showNormal();
    m_sheet->raise();
    m_sheet->activateWindow();
}

LRESULT CClusterInvitationDlg::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_CLUSTER_REPLY || wParam != CLUSTER_REPLY_MEMBER_DETAILS || lParam == 0)
        return 0;
    const auto* details = reinterpret_cast<const UserRecord*>(lParam);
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
    RemoveWindowHolder(&m_manager->m_windows, this);
}
