/*
 * Shows one user's application to join a group and sends back a yes or a no. Initialize must
 * follow construction: it fills the fields and asks for the applicant's details, whose reply comes
 * through OnWindowMessage and completes m_applicant, the record given to the host. Answer sends
 * the decision under m_tid, hides both answer buttons and starts a timer. Either the accepted
 * reply, the timer or the closing of the window ends that wait.
 */
#include "ClusterApplicationDlg.h"

#include "ClusterEvents.h"
#include "GbkText.h"
#include "HoverLabel.h"
#include "IClusterService.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr UINT_PTR kAnswerTimer = 1;
constexpr UINT kAnswerWaitMs = 10000;

} // namespace

CClusterApplicationDlg::CClusterApplicationDlg(IClusterService& manager, std::uint32_t majorid, std::uint32_t minorid,
                                               std::uint32_t uid, int html, const char* text, QWidget* parent)
    : CClusterDialog(manager, parent), m_majorid(majorid), m_minorid(minorid), m_html(html)
{
    setWindowTitle(QStringLiteral("申请加入群"));
    // Cut to 303 bytes and the terminator; a null text becomes an empty one.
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
    m_agree = AddButton(QStringLiteral("同意"));
    m_refuse = AddButton(QStringLiteral("拒绝"));
    m_back = AddButton(QStringLiteral("返回"));
    connect(m_agree, &QPushButton::clicked, this, [this] { Answer("yes"); });
    connect(m_refuse, &QPushButton::clicked, this, [this] { Answer("no"); });
    connect(m_back, &QPushButton::clicked, this, &QWidget::close);
    connect(m_viewApplicant, &CHoverLabel::clicked, this, [this] {
        // The constructor sets only the uid in this record; the other details are there once the
        // member details reply has arrived.
        if (m_manager)
            m_manager->NotifyHost(CLUSTER_EVT_VIEW_MEMBER, &m_applicant);
    });
    connect(m_viewGroup, &CHoverLabel::clicked, this, [this] {
        if (m_manager)
            m_manager->ShowInfoSheet(m_majorid, m_minorid);
    });

    auto* ids = new QGridLayout;
    AddIdRow(*ids, 0, QStringLiteral("用户ID："), m_uid, m_viewApplicant);
    AddIdRow(*ids, 1, QStringLiteral("群 ID："), m_code, m_viewGroup);
    StackLayout(ids, m_text);
    resize(380, 260);
}

CClusterApplicationDlg::~CClusterApplicationDlg()
{
    // Must run before the base destructor, where OnDetach would no longer resolve to this class.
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
    // The hidden button doubles as the "already answered" mark. Enter still reaches this method
    // after the buttons are gone, so without the test it would send a second answer.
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
        // The request is answered, so the tid is emptied first; a later OnDetach then finds
        // nothing to cancel.
        m_tid[0] = '\0';
        KillTimer(hwnd(), kAnswerTimer);
        return 1;
    }
    if (wParam == CLUSTER_REPLY_MEMBER_DETAILS && lParam != 0) {
        const auto* details = reinterpret_cast<const UserRecord*>(lParam);
        // Details of some other user must not overwrite the applicant's record; 0 reports the
        // message as not handled.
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
    // A window timer repeats until it is killed. After these 10 seconds the request is dropped,
    // but the buttons stay hidden, so the answer can't be given again.
    KillTimer(hwnd(), kAnswerTimer);
    CancelRequest(m_tid);
}

void CClusterApplicationDlg::OnDetach()
{
    KillTimer(hwnd(), kAnswerTimer);
    CancelRequest(m_tid);
    RemoveWindowHolder(m_manager->OpenWindows(), this);
}
