#include "ApplyJoinDlg.h"

#include "ClusterManager.h"
#include "HoverLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CApplyJoinDlg::CApplyJoinDlg(ClusterManager& manager, std::uint32_t majorid, std::uint32_t minorid, QWidget* parent)
    : CClusterDialog(manager, parent), m_majorid(majorid), m_minorid(minorid)
{
    setWindowTitle(QStringLiteral("申请加入"));
    m_code = new CHoverLabel(GroupCodeText(majorid, minorid).left(21), this);
    SetUpClusterHoverLabel(*m_code);
    m_text = new CClusterTextEdit(301, this);
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_ok->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, &CApplyJoinDlg::OnOk);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("申请加入群："), this));
    top->addWidget(m_code, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, CaptionHeight() + 8, 10, 10);
    layout->addLayout(top);
    layout->addWidget(new QLabel(QStringLiteral("附加信息："), this));
    layout->addWidget(m_text, 1);
    layout->addLayout(buttons);
    resize(340, 230);
}

CApplyJoinDlg::~CApplyJoinDlg()
{
    Detach();
}

void CApplyJoinDlg::Initialize()
{
    if (m_manager)
        m_manager->SendQueryGroup(m_majorid, m_minorid, hwnd(), m_tid);
}

void CApplyJoinDlg::OnOk()
{
    if (!m_manager)
        return;
    char text[302] = {};
    ReadFieldGbk(m_text->toPlainText(), text, sizeof text);
    m_manager->SendApply(m_majorid, m_minorid, 0, text);
    close();
}

void CApplyJoinDlg::OnDetach()
{
    CancelRequest(m_tid);
    RemoveWindowHolder(&m_manager->m_windows, this);
}
