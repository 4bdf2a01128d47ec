#include "UserInfoViewerDlg.h"

#include "ContactRemarkPage.h"
#include "GbkText.h"
#include "ParaListBox.h"
#include "ParaState.h"
#include "ParaTabCtrl.h"
#include "ParaTextTable.h"
#include "Prompter.h"
#include "UserBasicInfoPage.h"
#include "VorparaApi.h"

#include <QPushButton>

namespace {

constexpr UINT kFocusDelayMs = 30;
constexpr int kRemarkTabLimit = 5;
constexpr int kPageHeight = 351;

} // namespace

CUserInfoViewerDlg::CUserInfoViewerDlg(std::uint32_t uid, const UserInfoBlock* block, const ContactRemarkRecord* remark,
                                       HWND host, int firstTab)
    : m_registration(*this, *this),
      m_uid(uid),
      m_host(host),
      m_firstTab(firstTab),
      m_tabLimit(firstTab),
      m_tabs(new CParaTabCtrl(this)),
      m_btnModify(new QPushButton(QStringLiteral("修改"), this)),
      m_btnUpdate(new QPushButton(QStringLiteral("更新"), this)),
      m_btnClose(new QPushButton(QStringLiteral("关闭"), this)),
      m_list(new CParaListBox(this))
{
    setObjectName(QStringLiteral("userInfoViewer"));
    setWindowTitle(QStringLiteral("查看用户信息"));
    if (block)
        m_block = *block;
    if (remark)
        m_remark = *remark;
    m_btnModify->hide();
    m_tabs->AddTab(QStringToGbk(ParaTexts().settingsPages[0]));
    if (m_tabLimit < kRemarkTabLimit)
        m_tabs->AddTab(QStringToGbk(ParaTexts().remarkTab));
    m_tabs->SetBackgroundColor(RGB(240, 240, 240));
    if (m_firstTab >= 0 && m_firstTab < 3)
        m_tabs->setCurrentIndex(m_firstTab);
    m_infoPage = new CUserBasicInfoPage(m_block, this);
    m_infoPage->show();
    if (m_tabLimit < kRemarkTabLimit) {
        m_remarkPage = new CContactRemarkPage(this);
        m_remarkPage->Fill(m_remark);
        m_remarkPage->hide();
        connect(m_remarkPage, &CContactRemarkPage::Edited, this, [this] { m_btnModify->setEnabled(true); });
    }
    resize(460, 420);
    m_laidOut = true;
    LayOut();
    m_list->hide();
    m_btnModify->setEnabled(false);
    SetTimer(GetSafeHwnd(), kFocusTimer, kFocusDelayMs);
    ShowPages(m_firstTab);
    connect(m_tabs, &QTabBar::currentChanged, this, &CUserInfoViewerDlg::ShowPages);
    connect(m_btnUpdate, &QPushButton::clicked, this, &CUserInfoViewerDlg::OnUpdate);
    connect(m_btnModify, &QPushButton::clicked, this, &CUserInfoViewerDlg::OnModify);
    connect(m_btnClose, &QPushButton::clicked, this, &CUserInfoViewerDlg::DestroyWindow);
}

CUserInfoViewerDlg::~CUserInfoViewerDlg() = default;

void CUserInfoViewerDlg::SetUserBlock(const UserInfoBlock& block)
{
    m_block = block;
    m_infoPage->Refresh(m_block);
}

void CUserInfoViewerDlg::ShowPages(int tab)
{
    if (tab != 0 && tab != 1)
        return;
    const bool info = tab == 0;
    m_infoPage->setVisible(info);
    if (m_remarkPage)
        m_remarkPage->setVisible(!info);
    m_btnUpdate->setVisible(info);
    m_btnModify->setVisible(!info);
}

void CUserInfoViewerDlg::LayOut()
{
    if (!m_laidOut)
        return;
    const int w = width();
    const int h = height();
    m_list->setGeometry(5, 5, 120, h - 40);
    m_tabs->setGeometry(5, 5, w - 8, 20);
    m_infoPage->setGeometry(5, 25, w - 8, kPageHeight);
    if (m_remarkPage)
        m_remarkPage->setGeometry(5, 25, w - 8, kPageHeight);
    m_btnModify->setGeometry(w - 168, h - 32, 76, 24);
    m_btnUpdate->setGeometry(m_btnModify->geometry());
    m_btnClose->setGeometry(w - 84, h - 32, 76, 24);
}

void CUserInfoViewerDlg::resizeEvent(QResizeEvent* event)
{
    CParaModelessDlg::resizeEvent(event);
    LayOut();
}

void CUserInfoViewerDlg::OnUpdate()
{
    m_btnUpdate->setEnabled(false);
    m_infoPage->Renavigate();
    SendMessage(m_host, WM_PARA_NOTIFY, PARA_NOTIFY_REFRESH_USER, static_cast<LPARAM>(m_uid));
}

void CUserInfoViewerDlg::OnModify()
{
    if (!m_remarkPage)
        return;
    m_remarkPage->Collect(m_remark);
    m_remark.uid = m_uid;
    m_remarkPending = true;
    m_btnModify->setEnabled(false);
    SendMessage(m_host, WM_PARA_NOTIFY, PARA_NOTIFY_SAVE_REMARK, reinterpret_cast<LPARAM>(&m_remark));
    SetTimer(GetSafeHwnd(), kRemarkTimer, kRemarkWaitMs);
}

void CUserInfoViewerDlg::OnTimer(UINT_PTR nIDEvent)
{
    KillTimer(GetSafeHwnd(), nIDEvent);
    if (nIDEvent == kFocusTimer) {
        if (m_remarkPage)
            m_remarkPage->setFocus();
        else
            m_infoPage->setFocus();
        return;
    }
    if (nIDEvent == kRemarkTimer)
        PostMessage(GetSafeHwnd(), WM_REMARK_RESULT, REMARK_RESULT_NO_ANSWER, 0);
}

LRESULT CUserInfoViewerDlg::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_REMARK_RESULT)
        OnRemarkResult(wParam);
    return 0;
}

void CUserInfoViewerDlg::OnRemarkResult(WPARAM result)
{
    // Only the answer to the change under way counts; a late or unasked one is dropped.
    if (!m_remarkPending) {
        qInfo("remark result %u for %u dropped: no change is waiting", static_cast<unsigned>(result), m_uid);
        return;
    }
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
    m_remarkPending = false;
    KillTimer(GetSafeHwnd(), kRemarkTimer);
    Prompter().MessageBox(this, text, texts.caption, MB_OK | MB_ICONINFORMATION);
}

void CUserInfoViewerDlg::OnDestroyWindow()
{
    if (!m_registered)
        return;
    m_registered = false;
    RemoveUserInfoViewer(m_uid, false);
}
