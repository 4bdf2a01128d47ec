#include "PersonalSettingsSheet.h"

#include "FriendAuthPage.h"
#include "GbkText.h"
#include "GeneralSettingsPage.h"
#include "HotKeyPage.h"
#include "ParaDebugTrace.h"
#include "ParaListBox.h"
#include "ParaState.h"
#include "ParaTextTable.h"
#include "PersonalInfoPage.h"
#include "PersonalSettingsRecord.h"
#include "ProxySettingsPage.h"
#include "VorparaApi.h"
#include "WindowTable.h"

#include <QKeyEvent>
#include <QPushButton>

namespace {

constexpr int kPageHeight = 382;

} // namespace

CPersonalSettingsSheet::CPersonalSettingsSheet(PersonalSettingsRecord* record, int firstPage, HWND host)
    : m_record(record),
      m_host(host),
      m_btnOk(new QPushButton(QStringLiteral("确定"), this)),
      m_btnClose(new QPushButton(QStringLiteral("关闭"), this)),
      m_btnApply(new QPushButton(QStringLiteral("应用"), this)),
      m_pageList(new CParaListBox(this)),
      m_personal(new CPersonalInfoPage(*record, this)),
      m_proxy(new CProxySettingsPage(*record, this)),
      m_general(new CGeneralSettingsPage(*record, this)),
      m_friendAuth(new CFriendAuthPage(*record, this)),
      m_hotKeys(new CHotKeyPage(*record, this))
{
    setObjectName(QStringLiteral("personalSettings"));
    setWindowTitle(QStringLiteral("个人设置"));
    // In the order of the page list.
    m_pages = {m_personal, m_friendAuth, m_general, m_hotKeys, m_proxy};
    for (CSettingsPage* page : m_pages) {
        page->hide();
        connect(page, &CSettingsPage::Modified, this, &CPersonalSettingsSheet::OnModified);
    }
    const auto& names = ParaTexts().settingsPages;
    for (const QString& name : names)
        m_pageList->InsertItem(m_pageList->count(), QStringToGbk(name));
    connect(m_pageList, &QListWidget::currentRowChanged, this, &CPersonalSettingsSheet::ShowPage);
    m_pageList->setCurrentRow(firstPage);
    m_initialised = true;
    resize(520, 430);
    LayOut();
    m_btnApply->setEnabled(false);
    ShowPage(m_pageList->currentRow());
    m_btnOk->setDefault(true);
    m_btnOk->setFocus();
    connect(m_btnOk, &QPushButton::clicked, this, &CPersonalSettingsSheet::OnOk);
    connect(m_btnApply, &QPushButton::clicked, this, &CPersonalSettingsSheet::OnApply);
    connect(m_btnClose, &QPushButton::clicked, this, &CPersonalSettingsSheet::DestroyWindow);
}

CPersonalSettingsSheet::~CPersonalSettingsSheet()
{
    if (OpenSettingsSheet() == this)
        OpenSettingsSheet() = nullptr;
}

void CPersonalSettingsSheet::OnDestroyWindow()
{
    if (OpenSettingsSheet() == this)
        OpenSettingsSheet() = nullptr;
}

void CPersonalSettingsSheet::OnModified()
{
    // Filling the controls while the sheet opens is no change of the user's.
    if (!m_initialised)
        return;
    m_modified = true;
    m_btnApply->setEnabled(true);
}

void CPersonalSettingsSheet::ShowPage(int row)
{
    if (!m_initialised || row < 0 || row >= static_cast<int>(m_pages.size()))
        return;
    for (int i = 0; i < static_cast<int>(m_pages.size()); ++i)
        m_pages[static_cast<std::size_t>(i)]->setVisible(i == row);
    for (QPushButton* button : {m_btnOk, m_btnClose, m_btnApply})
        button->show();
}

void CPersonalSettingsSheet::LayOut()
{
    if (!m_initialised)
        return;
    m_pageList->setGeometry(5, 5, 120, kPageHeight);
    for (CSettingsPage* page : m_pages)
        page->setGeometry(130, 5, width() - 133, kPageHeight);
    const int y = height() - 32;
    m_btnOk->setGeometry(width() - 252, y, 76, 24);
    m_btnClose->setGeometry(width() - 168, y, 76, 24);
    m_btnApply->setGeometry(width() - 84, y, 76, 24);
}

void CPersonalSettingsSheet::resizeEvent(QResizeEvent* event)
{
    CParaModelessDlg::resizeEvent(event);
    LayOut();
}

void CPersonalSettingsSheet::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the sheet only from the page list; elsewhere it is swallowed.
    if (event->key() == Qt::Key_Escape && !m_pageList->hasFocus())
        return;
    CParaModelessDlg::keyPressEvent(event);
}

void CPersonalSettingsSheet::CollectAndNotify()
{
    m_personal->Collect();
    m_proxy->Collect();
    m_general->Collect();
    m_friendAuth->Collect();
    if (m_hotKeys->KeysChanged()) {
        m_modified = true;
        ParaDebugTrace(3, "UpdataHotKeyValue===8");
    }
    m_hotKeys->Collect();
    if (m_modified)
        SendMessage(m_host, WM_PARA_NOTIFY, PARA_NOTIFY_SETTINGS, 0);
}

void CPersonalSettingsSheet::OnOk()
{
    CollectAndNotify();
    DestroyWindow();
}

void CPersonalSettingsSheet::OnApply()
{
    CollectAndNotify();
    m_hotKeys->RememberKeys();
    m_btnApply->setEnabled(false);
    m_modified = false;
}
