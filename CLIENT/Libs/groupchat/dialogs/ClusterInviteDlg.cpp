/*
 * Sends an invitation to a user and waits for the server's reply. Retarget sets the group and
 * perhaps the user; OnSend checks the input, sends, starts a timer and locks the fields. Either
 * the reply or the timer ends the wait, and both stop the timer; a timeout or a refusal unlocks
 * the fields for another try. m_tid identifies the request so that it can be cancelled.
 */
#include "ClusterInviteDlg.h"

#include "ClusterEvents.h"
#include "ClusterRecord.h"
#include "HoverLabel.h"
#include "IClusterService.h"
#include "Prompter.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <limits>

namespace {

constexpr UINT_PTR kInviteTimer = 1;

} // namespace

CClusterInviteDlg::CClusterInviteDlg(IClusterService& manager) : CClusterDialog(manager)
{
    setWindowTitle(QStringLiteral("邀请"));
    m_code = ReadOnlyField(this);
    m_uid = new QLineEdit(this);
    MakeDigitsOnly(*m_uid, 20);
    m_text = new CClusterTextEdit(300, this);
    m_viewGroup = new CHoverLabel(QStringLiteral("查看群信息"), this);
    SetUpClusterHoverLabel(*m_viewGroup);
    m_send = AddButton(QStringLiteral("发送"));
    m_back = AddButton(QStringLiteral("返回"));
    connect(m_send, &QPushButton::clicked, this, &CClusterInviteDlg::OnSend);
    connect(m_back, &QPushButton::clicked, this, &QWidget::close);
    connect(m_viewGroup, &CHoverLabel::clicked, this, [this] {
        if (m_manager)
            m_manager->ShowInfoSheet(m_majorid, m_minorid);
    });

    auto* ids = new QGridLayout;
    AddIdRow(*ids, 0, QStringLiteral("群 ID："), m_code, m_viewGroup);
    AddIdRow(*ids, 1, QStringLiteral("用户ID："), m_uid);
    StackLayout(ids, m_text, QStringLiteral("邀请信息："));
    resize(360, 250);
}

CClusterInviteDlg::~CClusterInviteDlg()
{
    Detach();
}

void CClusterInviteDlg::Retarget(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t uid)
{
    m_majorid = majorid;
    m_minorid = minorid;
    m_presetUid = uid;
    // A uid of 0 means no preset user, and the field keeps what it contains.
    if (uid > 0)
        m_uid->setText(QString::number(uid));
    m_code->setText(GroupCodeText(majorid, minorid));
}

void CClusterInviteDlg::SetEditable(bool editable)
{
    m_send->setEnabled(editable);
    m_uid->setReadOnly(!editable);
    m_text->setReadOnly(!editable);
}

void CClusterInviteDlg::OnSend()
{
    // The disabled button also marks an invitation under way, so a second one cannot start before
    // the first ends.
    if (!m_manager || !m_send->isEnabled())
        return;
    const QString text = m_uid->text();
    bool ok = false;
    const qulonglong uid = text.toULongLong(&ok);
    // The field takes 20 digits but a uid has 32 bits: 4294967295 passes and 4294967296 is
    // refused, as is a number too large even for 64 bits.
    if (text.isEmpty() || !ok || uid > std::numeric_limits<std::uint32_t>::max()) {
        ClusterBox(this, QStringLiteral("请输入您要邀请的用户ID号！"), QStringLiteral("提示"), MB_OK | MB_ICONINFORMATION);
        m_uid->setFocus();
        return;
    }
    // The group and the user's role are looked up again on sending, since either may have changed
    // while the dialog was open.
    const ClusterRecord* group = m_manager->FindClusterUnlocked(m_majorid, m_minorid);
    if (!group || !m_manager->IsManager(*group, m_manager->OwnUid())) {
        ClusterBox(this, QStringLiteral("您不是该群的管理员，不能邀请其他人加入！"), QStringLiteral("提示"),
                   MB_OK | MB_ICONINFORMATION);
        close();
        return;
    }
    m_invitee = static_cast<std::uint32_t>(uid);
    if (FindMemberByUid(group->members, m_invitee)) {
        ClusterBox(this, QStringLiteral("您邀请的用户已经在群的成员列表中！"), QStringLiteral("提示"),
                   MB_OK | MB_ICONINFORMATION);
        close();
        return;
    }
    char invitation[302] = {};
    ReadFieldGbk(m_text->toPlainText(), invitation, sizeof invitation);
    m_manager->SendInvite(m_majorid, m_minorid, m_invitee, invitation, m_tid, hwnd());
    SetTimer(hwnd(), kInviteTimer, kInviteWaitMs);
    SetEditable(false);
}

LRESULT CClusterInviteDlg::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_CLUSTER_REPLY || wParam != CLUSTER_REPLY_INVITE)
        return 0;
    // The timer stops before any message appears, so a timeout cannot be reported after the reply.
    KillTimer(hwnd(), kInviteTimer);
    m_tid[0] = '\0';
    // 0 reports success and closes, 1 reports failure and unlocks the fields, and other values
    // close without a message.
    if (lParam == 0) {
        ClusterBox(this, QStringLiteral("向服务器发送信息成功！"), QStringLiteral("邀请"), MB_OK | MB_ICONINFORMATION);
        close();
    } else if (lParam == 1) {
        ClusterBox(this, QStringLiteral("服务器正忙或您邀请的用户不存在，请检查您要邀请的用户ID号！"),
                   QStringLiteral("邀请加入"), MB_OK | MB_ICONINFORMATION);
        m_uid->setFocus();
        SetEditable(true);
    } else {
        close();
    }
    return 1;
}

void CClusterInviteDlg::OnTimer(UINT_PTR id)
{
    if (id != kInviteTimer)
        return;
    KillTimer(hwnd(), kInviteTimer);
    // Cancelling gives up the old request before the fields are unlocked and a new one can be
    // sent.
    CancelRequest(m_tid);
    ClusterBox(this, QStringLiteral("向服务器发送信息超时！服务器正忙或网络已经断开。"), QStringLiteral("邀请"),
               MB_OK | MB_ICONINFORMATION);
    SetEditable(true);
}

void CClusterInviteDlg::OnDetach()
{
    // Neither the timer nor the reply may reach the window once it is detached.
    KillTimer(hwnd(), kInviteTimer);
    CancelRequest(m_tid);
}
