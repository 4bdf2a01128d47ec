#include "UserInfoViewerDlg.h"

#include "ParaState.h"
#include "ParaTextTable.h"
#include "Prompter.h"
#include "VorparaApi.h"

#include <QPushButton>

CUserInfoViewerDlg::CUserInfoViewerDlg(std::uint32_t uid, const UserInfoBlock* block, const ContactRemarkRecord* remark,
                                       HWND host, int firstTab)
    : m_registration(*this, *this), m_uid(uid), m_host(host), m_firstTab(firstTab)
{
    setObjectName(QStringLiteral("userInfoViewer"));
    setWindowTitle(QStringLiteral("查看用户信息"));
    resize(460, 420);
    if (block)
        m_block = *block;
    if (remark)
        m_remark = *remark;
    auto* closeButton = new QPushButton(QStringLiteral("关闭"), this);
    closeButton->setGeometry(width() - 84, height() - 30, 76, 24);
    connect(closeButton, &QPushButton::clicked, this, &CUserInfoViewerDlg::DestroyWindow);
}

CUserInfoViewerDlg::~CUserInfoViewerDlg() = default;

void CUserInfoViewerDlg::SetUserBlock(const UserInfoBlock& block)
{
    m_block = block;
}

LRESULT CUserInfoViewerDlg::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_REMARK_RESULT)
        OnRemarkResult(wParam);
    return 0;
}

void CUserInfoViewerDlg::OnRemarkResult(WPARAM result)
{
    const ParaTextTable& texts = ParaTexts();
    QString text;
    switch (result) {
    case REMARK_RESULT_SAVED:
        text = texts.remarkSaved;
        break;
    case REMARK_RESULT_REFUSED:
        text = texts.remarkRefused;
        break;
    case REMARK_RESULT_NO_ANSWER:
        text = texts.remarkNoAnswer;
        break;
    default:
        return;
    }
    Prompter().MessageBox(this, text, texts.caption, MB_OK | MB_ICONINFORMATION);
}

void CUserInfoViewerDlg::OnDestroyWindow()
{
    if (!m_registered)
        return;
    m_registered = false;
    RemoveUserInfoViewer(m_uid, false);
}
