/*
 * Sends one request to join a group, with an optional text. The caller runs Initialize after
 * construction, which asks for the group's data under m_tid. OK or Enter sends the application and
 * closes the window, and closing detaches the dialog from the manager.
 */
#include "ApplyJoinDlg.h"

#include "HoverLabel.h"
#include "IClusterService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CApplyJoinDlg::CApplyJoinDlg(IClusterService& manager, std::uint32_t majorid, std::uint32_t minorid, QWidget* parent)
    : CClusterDialog(manager, parent), m_majorid(majorid), m_minorid(minorid)
{
    setWindowTitle(QStringLiteral("申请加入"));
    m_code = new CHoverLabel(GroupCodeText(majorid, minorid).left(21), this);
    SetUpClusterHoverLabel(*m_code);
    m_text = new CClusterTextEdit(301, this);
    m_ok = AddButton(QStringLiteral("确定"));
    m_cancel = AddButton(QStringLiteral("取消"));
    connect(m_ok, &QPushButton::clicked, this, &CApplyJoinDlg::OnOk);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("申请加入群："), this));
    top->addWidget(m_code, 1);
    StackLayout(top, m_text, QStringLiteral("附加信息："));
    resize(340, 230);
}

CApplyJoinDlg::~CApplyJoinDlg()
{
    // Done here because the base destructor can no longer reach this class's OnDetach, only the
    // empty base version.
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
    // Room for 301 bytes of GBK and the terminator, so a text of two-byte characters is cut after
    // 150 of them.
    char text[302] = {};
    ReadFieldGbk(m_text->toPlainText(), text, sizeof text);
    m_manager->SendApply(m_majorid, m_minorid, 0, text);
    close();
}

void CApplyJoinDlg::OnDetach()
{
    CancelRequest(m_tid);
    RemoveWindowHolder(m_manager->OpenWindows(), this);
}
