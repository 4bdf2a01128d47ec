/*
 * Shows one group notice as read-only text, with the user and group numbers beside it. The caller
 * stores the facts with SetNotice and then calls Initialize, which fills the fields and, for an
 * answered application, also sends a group query. The reply comes back through OnWindowMessage,
 * and its title and owner replace what was shown first. The id in m_tid marks a query still
 * pending. Closing or destroying the window runs Detach, which withdraws that query and drops the
 * manager pointer.
 */
#include "ClusterSysMsgDlg.h"

#include "ClusterEvents.h"
#include "ClusterPacket.h"
#include "ClusterRoutines.h"
#include "GbkText.h"
#include "IClusterService.h"
#include "PictureTransferClient.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

namespace {

// Only these two kinds send a query from Initialize and accept its answer in OnQueryAnswer.
constexpr int kAccepted = 5;
constexpr int kRefused = 6;

QLineEdit* ReadOnlyLine(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    return edit;
}

} // namespace

// A null group name becomes an empty one. The three values go into a single arg call, so a title
// that itself contains "%1" is not substituted again.
QString MemberQuitNoticeText(std::uint32_t uid, const char* groupName, std::uint32_t majorid, std::uint32_t minorid)
{
    return QStringLiteral("用户 %1 退出了群 %2(%3)")
        .arg(QString::number(uid), GbkToQString(groupName ? groupName : ""),
             QString::fromStdString(PictureGroupCode(majorid, minorid)));
}

CClusterSysMsgDlg::CClusterSysMsgDlg(IClusterService& manager, QWidget* parent)
    : CSkinDialog(parent, kCaption | kSysMenu), m_manager(&manager),
      m_registration(static_cast<IWindowReceiver&>(*this), static_cast<QObject&>(*this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("群系统消息"));
    const QIcon icon = LoadClusterIcon();
    setWindowIcon(icon);
    SetCaptionIcon(icon.pixmap(16, 16));
    UseGroupCaptionButtons();
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_uidEdit = ReadOnlyLine(this);
    m_codeEdit = ReadOnlyLine(this);
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->hide();
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    connect(m_ok, &QPushButton::clicked, this, &QWidget::close);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);

    auto* ids = new QHBoxLayout;
    ids->addWidget(new QLabel(QStringLiteral("用 户 ID："), this));
    ids->addWidget(m_uidEdit);
    ids->addWidget(new QLabel(QStringLiteral("群 ID 号："), this));
    ids->addWidget(m_codeEdit);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    // The top margin starts below the caption, so the skin's title bar does not overlap the number
    // fields.
    layout->setContentsMargins(10, CaptionHeight() + 8, 10, 10);
    layout->addLayout(ids);
    layout->addWidget(m_text);
    layout->addLayout(buttons);
    resize(360, 220);
}

// Covers destruction without a close event. After closeEvent the manager pointer is already null
// and Detach returns at once.
CClusterSysMsgDlg::~CClusterSysMsgDlg()
{
    Detach();
}

// Only stores the facts; nothing appears until Initialize runs. Null names become empty strings,
// and both names are copied, so the caller's buffers need not outlive the call.
void CClusterSysMsgDlg::SetNotice(int kind, std::uint32_t uid, std::uint32_t majorid, std::uint32_t minorid,
                                  const char* userName, const char* groupName)
{
    m_kind = kind;
    m_uid = uid;
    m_majorid = majorid;
    m_minorid = minorid;
    GbkSafeCopy(m_userName, sizeof m_userName, userName ? userName : "");
    GbkSafeCopy(m_groupName, sizeof m_groupName, groupName ? groupName : "");
}

void CClusterSysMsgDlg::Initialize()
{
    // The window handle directs the answer to OnWindowMessage, and m_tid is kept so that Detach
    // can withdraw the query. Fill runs without waiting for the answer, so the notice is readable
    // at once.
    if ((m_kind == kAccepted || m_kind == kRefused) && m_manager)
        m_manager->SendQueryGroup(m_majorid, m_minorid, hwnd(), m_tid);
    Fill();
}

QString CClusterSysMsgDlg::NoticeText() const
{
    const QString code = QString::fromStdString(PictureGroupCode(m_majorid, m_minorid));
    const QString group = GbkToQString(m_groupName);
    const QString uid = QString::number(m_uid);
    switch (m_kind) {
    case 1:
        return MemberQuitNoticeText(m_uid, m_groupName, m_majorid, m_minorid);
    case 2:
        return QStringLiteral("您退出了群 %1(%2)").arg(group, code);
    case 3:
        return QStringLiteral("用户 %1 加入到群 %2(%3) 中").arg(uid, group, code);
    case 4:
        return QStringLiteral("群 %1(%2) 被系统管理员或用户 %3 注销").arg(group, code, uid);
    case kAccepted:
    case kRefused: {
        // Until the query is answered only the group code is known. Afterwards the title comes
        // first with the code in brackets.
        const QString named = m_answered ? QStringLiteral("%1(%2)").arg(GbkToQString(m_title), code) : code;
        return (m_kind == kAccepted ? QStringLiteral("管理员 %1 同意了您加入群 %2 的申请")
                                    : QStringLiteral("管理员 %1 拒绝了您加入群 %2 的申请"))
            .arg(uid, named);
    }
    case 7:
        return QStringLiteral("  您已经被任命为群 %1(%2) 的副管理员。").arg(group, code);
    case 8:
        return QStringLiteral("  您已经被取消了群 %1(%2) 的副管理员资格。").arg(group, code);
    default:
        return {};
    }
}

void CClusterSysMsgDlg::Fill()
{
    m_text->setPlainText(NoticeText());
    m_codeEdit->setText(QString::fromStdString(PictureGroupCode(m_majorid, m_minorid)));
    m_uidEdit->setText(QString::number(m_uid));
}

// Returns 1 for a query answer and 0 for everything else. lParam is the address of the packet, so
// a null one is refused before the cast.
LRESULT CClusterSysMsgDlg::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_CLUSTER_REPLY || wParam != CLUSTER_REPLY_QUERY || lParam == 0)
        return 0;
    OnQueryAnswer(*reinterpret_cast<const ClusterPacket*>(lParam));
    return 1;
}

void CClusterSysMsgDlg::OnQueryAnswer(const ClusterPacket& answer)
{
    if (m_kind != kAccepted && m_kind != kRefused)
        return;
    GbkSafeCopy(m_title, sizeof m_title, answer.title);
    GbkSafeCopy(m_note, sizeof m_note, answer.note);
    GbkSafeCopy(m_bulletin, sizeof m_bulletin, answer.bulletin);
    m_ownerUid = answer.ownerid;
    m_max = answer.max;
    m_security = answer.security;
    m_memberCount = answer.nmember;
    // From here on the notice and the user field name the group's owner instead of the uid given
    // to SetNotice, so this must come before Fill.
    m_uid = m_ownerUid;
    m_answered = true;
    Fill();
    // An empty id means that nothing is pending, so Detach will not withdraw a query that has been
    // answered.
    m_tid[0] = '\0';
}

void CClusterSysMsgDlg::closeEvent(QCloseEvent* event)
{
    Detach();
    CSkinDialog::closeEvent(event);
}

// May run twice, from closeEvent and again from the destructor; the null manager makes the second
// run do nothing. The pointer is cleared last because both the withdrawal and the window list are
// reached through it.
void CClusterSysMsgDlg::Detach()
{
    if (!m_manager)
        return;
    // A late answer then finds no window to tell.
    if (m_tid[0] != '\0')
        m_manager->RemovePendingRequest(m_tid);
    m_tid[0] = '\0';
    RemoveWindowHolder(m_manager->OpenWindows(), this);
    m_manager = nullptr;
}
