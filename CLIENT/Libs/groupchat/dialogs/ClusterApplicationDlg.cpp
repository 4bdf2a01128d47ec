#include "ClusterApplicationDlg.h"

#include "ClusterEvents.h"
#include "ClusterManager.h"
#include "GbkText.h"
#include "HoverLabel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr UINT_PTR kAnswerTimer = 1;
constexpr UINT kAnswerWaitMs = 10000;

QLineEdit* ReadOnlyField(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    return edit;
}

} // namespace

CClusterApplicationDlg::CClusterApplicationDlg(ClusterManager& manager, std::uint32_t majorid, std::uint32_t minorid,
                                               std::uint32_t uid, int html, const char* text, QWidget* parent)
    : CClusterDialog(manager, parent), m_majorid(majorid), m_minorid(minorid), m_html(html)
{
    setWindowTitle(QStringLiteral("申请加入群"));
    char cut[304] = {};
    GbkSafeCopy(cut, sizeof cut, text ? text : "");
    m_applicationText = cut;
    m_applicant.uid = uid;
    m_uid = ReadOnlyField(this);
    m_code = ReadOnlyField(this);
    m_text = new QPlainTextEdit(this);
    m_text->setReadOnly(true);
    m_viewApplicant = new CHoverLabel(QStringLiteral("查看申请人信息"), this);
    m_viewGroup = new CHoverLabel(QStringLiteral("查看群详细信息"), this);
    m_agree = new QPushButton(QStringLiteral("同意"), this);
    m_refuse = new QPushButton(QStringLiteral("拒绝"), this);
    m_back = new QPushButton(QStringLiteral("返回"), this);
    for (QPushButton* button : {m_agree, m_refuse, m_back})
        button->setAutoDefault(false);
    connect(m_agree, &QPushButton::clicked, this, [this] { Answer("yes"); });
    connect(m_refuse, &QPushButton::clicked, this, [this] { Answer("no"); });
    connect(m_back, &QPushButton::clicked, this, &QWidget::close);
    connect(m_viewApplicant, &CHoverLabel::clicked, this, [this] {
        if (m_manager)
            m_manager->NotifyHost(CLUSTER_EVT_VIEW_MEMBER, &m_applicant);
    });
    connect(m_viewGroup, &CHoverLabel::clicked, this, [this] {
        if (m_manager)
            m_manager->ShowInfoSheet(m_majorid, m_minorid);
    });

    auto* ids = new QGridLayout;
    ids->addWidget(new QLabel(QStringLiteral("用户ID："), this), 0, 0);
    ids->addWidget(m_uid, 0, 1);
    ids->addWidget(m_viewApplicant, 0, 2);
    ids->addWidget(new QLabel(QStringLiteral("群 ID："), this), 1, 0);
    ids->addWidget(m_code, 1, 1);
    ids->addWidget(m_viewGroup, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_agree);
    buttons->addWidget(m_refuse);
    buttons->addWidget(m_back);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, CaptionHeight() + 8, 10, 10);
    layout->addLayout(ids);
    layout->addWidget(m_text, 1);
    layout->addLayout(buttons);
    resize(380, 260);
}

CClusterApplicationDlg::~CClusterApplicationDlg()
{
    Detach();
}

void CClusterApplicationDlg::Initialize()
{
    SetUpClusterHoverLabel(*m_viewApplicant);
    SetUpClusterHoverLabel(*m_viewGroup);
    m_uid->setText(QString::number(m_applicant.uid));
    m_code->setText(GroupCodeText(m_majorid, m_minorid));
    m_message = ClusterRequestMessage("  用户 %1 向您申请加入群 %2。 \r\n\r\n附加信息：%3", m_applicant.uid, m_majorid,
                                      m_minorid, m_applicationText);
    m_text->setPlainText(QString(m_message).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    if (m_manager)
        m_manager->SendInfoRequest(m_majorid, m_minorid, m_applicant.uid, hwnd());
}

void CClusterApplicationDlg::Answer(const char* result)
{
    if (!m_manager || m_agree->isHidden())
        return;
    m_manager->SendAccept(m_majorid, m_minorid, m_applicant.uid, result, hwnd(), m_tid);
    m_agree->hide();
    m_refuse->hide();
    SetTimer(hwnd(), kAnswerTimer, kAnswerWaitMs);
}

LRESULT CClusterApplicationDlg::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg != WM_CLUSTER_REPLY)
        return 0;
    if (wParam == CLUSTER_REPLY_ACCEPTED) {
        m_tid[0] = '\0';
        KillTimer(hwnd(), kAnswerTimer);
        return 1;
    }
    if (wParam == CLUSTER_REPLY_MEMBER_DETAILS && lParam != 0) {
        const auto* details = reinterpret_cast<const UserRecord*>(lParam);
        if (details->uid != m_applicant.uid)
            return 0;
        CopyUserRecordDetails(&m_applicant, details);
        return 1;
    }
    return 0;
}

void CClusterApplicationDlg::OnTimer(UINT_PTR id)
{
    if (id != kAnswerTimer)
        return;
    KillTimer(hwnd(), kAnswerTimer);
    CancelRequest(m_tid);
}

void CClusterApplicationDlg::OnDetach()
{
    KillTimer(hwnd(), kAnswerTimer);
    CancelRequest(m_tid);
    RemoveWindowHolder(&m_manager->m_windows, this);
}
