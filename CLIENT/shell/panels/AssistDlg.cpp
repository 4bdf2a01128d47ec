/*
 * Switches between the contacts area, a list of configured items and two address pages by means of
 * three tabs. Create has to run before the tabs can be used: it makes the child widgets, reads the
 * settings and fills the list. A tab click then arrives as a message in OnWindowMessage, and
 * OnTabClick picks the view from the tab index and the show mode. The style setting decides
 * whether the item view is the list or page A.
 */
#include "AssistDlg.h"

#include "AddChannel.h"
#include "AppFolder.h"
#include "DesktopServices.h"
#include "GbkText.h"
#include "InterfaceColors.h"
#include "PrivateProfile.h"
#include "SkinTabBar.h"
#include "WebAddress.h"
#include "WebLinkBuilders.h"

#include <QIcon>
#include <QListWidget>
#include <QPainter>

#include <cstdlib>
#include <string>

namespace {

constexpr char kSection[] = "Assist";
constexpr int kTabBarWidth = 270;
constexpr int kTabBarCreateHeight = 30;
constexpr int kLineTop = 30;
const QColor kBackground(57, 207, 165);

std::string ConfigFile()
{
    return GetAppPath("VorlanConfig.ini");
}

// The decimal value of the key, or fallback when it is missing.
int ReadNumber(const char* key, int fallback)
{
    // Room for seven characters and the terminating zero. Only an empty result gives the fallback;
    // text that is not a number, such as "abc", reads as 0.
    char text[8] = {};
    GetPrivateProfileString(kSection, key, "", text, sizeof text, ConfigFile().c_str());
    return text[0] ? std::atoi(text) : fallback;
}

} // namespace

CAssistDlg::CAssistDlg(QWidget* parent) : QWidget(parent), m_registration(*this, *this)
{
    setObjectName(QStringLiteral("CAssistDlg"));
}

CAssistDlg::~CAssistDlg() = default;

bool CAssistDlg::Create(QWidget* parent)
{
    setParent(parent);
    hide();
    if (!m_pageA)
        m_pageA = new CAddChannel(this);
    if (!m_pageB)
        m_pageB = new CAddChannel(this);
    m_pageA->hide();
    m_pageB->hide();
    ReadSettings();

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("list1197"));
    m_list->setViewMode(QListView::IconMode);
    m_list->setIconSize(QSize(32, 32));
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    m_list->hide();
    FillItems();
    connect(m_list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { OnItemActivated(m_list->row(item)); });

    m_tabBar = new CSkinTabBar(this);
    // The bar gets this window's handle and the message number to report clicks with;
    // OnWindowMessage takes the tab index from wParam.
    m_tabBar->Create(this, QRect(0, 0, kTabBarWidth, kTabBarCreateHeight), GetSafeHwnd(), kTabClickMessage);
    for (const char* text : {"商业搭档", "我的助手", "商业机会"})
        m_tabBar->AddItem(Utf8ToGbk(text).c_str());
    // Set only now because resizeEvent uses the tab bar, the list and both pages without checking
    // them for null.
    m_bInitialised = true;
    resize(size());
    return true;
}

void CAssistDlg::ReadSettings()
{
    // The present value is the fallback, so a missing key leaves the member unchanged.
    m_nStyle = ReadNumber("style", m_nStyle);
    m_nShowMode = ReadNumber("ShowMode", m_nShowMode);
}

void CAssistDlg::FillItems()
{
    // The items are the configuration's, in order, up to the first missing one.
    for (int i = 0; i < kMaxItems; ++i) {
        // A gap ends the list: with assitem0, assitem1 and assitem3 present, only the first two
        // are added.
        char text[64] = {};
        const std::string key = "assitem" + std::to_string(i);
        if (GetPrivateProfileString(kSection, key.c_str(), "", text, sizeof text, ConfigFile().c_str()) == 0)
            break;
        // Keys count from 0 and icon files from 1, so assitem0 gets assist1.ico.
        const QIcon icon(QString::fromStdString(GetAppPath("SKins/assist/assist" + std::to_string(i + 1) + ".ico")));
        m_list->addItem(new QListWidgetItem(icon, GbkToQString(text)));
        ++m_nItemCount;
    }
}

int CAssistDlg::GetCurTab() const
{
    return m_tabBar ? m_tabBar->GetCurSel() : 0;
}

void CAssistDlg::SetCurTab(int index)
{
    if (m_tabBar)
        m_tabBar->SetCurSel(index);
}

LRESULT CAssistDlg::OnWindowMessage(UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == kTabClickMessage)
        OnTabClick(static_cast<int>(wParam));
    return 0;
}

// Index 0 hides all the parts and asks for the contacts area. With show mode 1, index 1 opens the
// items and index 2 page B; with mode 0, index 1 opens page B and index 2 the items.
void CAssistDlg::OnTabClick(int index)
{
    if (index < 0 || index > 2)
        return;
    if (index == 0) {
        m_list->hide();
        m_pageA->hide();
        m_pageB->hide();
        if (m_showArea)
            m_showArea(kContactsArea);
        return;
    }
    if (m_showArea)
        m_showArea(kAssistArea);
    // Show mode 1 has the items on the second tab and page B on the third; any other mode swaps them.
    if ((index == 1) == (m_nShowMode == 1))
        ShowItemView();
    else
        ShowPageB();
}

void CAssistDlg::ShowItemView()
{
    m_pageB->hide();
    if (m_nStyle != 2) {
        m_list->show();
        return;
    }
    m_pageA->show();
    char address[CAddChannel::kMaxAddressLength + 1] = {};
    // The page is already visible at this point; if no address can be built, it is just not sent
    // anywhere.
    if (BuildSidePageUrl(address, sizeof address))
        m_pageA->NavigateTo(GbkToQString(address));
}

void CAssistDlg::ShowPageB()
{
    m_list->hide();
    m_pageA->hide();
    m_pageB->show();
    char address[CAddChannel::kMaxAddressLength + 1] = {};
    if (BuildAssistWebUrl(address, sizeof address) && LooksLikeHostName(address))
        m_pageB->NavigateTo(GbkToQString(address));
}

void CAssistDlg::OnItemActivated(int row)
{
    // The row is only checked for range, as every item opens the same page.
    if (row >= 0 && row < kMaxItems)
        OpenCustomerServicePage();
}

void CAssistDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_bInitialised)
        return;
    const QRect r = rect();
    m_tabBar->setGeometry(r.left(), r.top(), r.width(), kTabBarHeight);
    // Starts one pixel in from the left to leave free the column where paintEvent draws its line.
    // The list and both pages share this rectangle because the tab handling shows one of them at a
    // time.
    const QRect content(QPoint(r.left() + 1, r.top() + kTabBarHeight), r.bottomRight());
    for (QWidget* part : {static_cast<QWidget*>(m_list), static_cast<QWidget*>(m_pageA), static_cast<QWidget*>(m_pageB)})
        part->setGeometry(content);
}

void CAssistDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, kBackground);
    p.setPen(InterfaceColors::Color(0));
    p.drawLine(r.left(), r.top() + kLineTop, r.left(), r.bottom());
}
