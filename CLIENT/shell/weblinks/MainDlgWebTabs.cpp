/*
 * Builds the tab strip on the left of the main window and the page that its tabs switch.
 * CreateWebTabs places the bar, gives an empty bar its contacts tab and makes the channel page,
 * hidden at first. A TabSelected signal then runs OnWebTabSelected, which hides the page for tab 0
 * and otherwise finds the tab's channel record, builds its address and shows the page.
 */
#include "MainDlg.h"

#include "AddChannel.h"
#include "AppFolder.h"
#include "ClientSettings.h"
#include "ContactTreeCtrl.h"
#include "GbkText.h"
#include "InterfaceColors.h"
#include "MainLeftTabBar.h"
#include "UserSettings.h"
#include "WebLinkBuilders.h"
#include "WebLinkTable.h"
#include "WebSearchBar.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcWebTabs, "vorlan.main.webtabs")

namespace {

// The strip's place in the client area: left, top, right, bottom.
constexpr int kStripLeft = 4;
constexpr int kStripTop = 68;
constexpr int kStripRight = 36;
constexpr int kStripBottom = 418;

} // namespace

void CMainDlg::CreateWebTabs()
{
    // The channel page doubles as the mark that the set-up is done; a second pass would connect
    // TabSelected twice.
    if (!g_ClientSettings.bWebLinksOn || m_pChannelPage)
        return;
    CMainLeftTabBar* bar = ChannelBar();
    // QRect counts its bottom right point as inside, hence the -1: from 4,68 to 35,417 the strip
    // is 32 wide and 350 high.
    bar->Create(this, QRect(QPoint(kStripLeft, kStripTop), QPoint(kStripRight - 1, kStripBottom - 1)));
    bar->SetNotify(GetSafeHwnd(), WM_MAIN_LEFT_TAB_SELECT);
    bar->SetBkColor(InterfaceColors::Get(InterfaceColors::kBackground));
    bar->SetBorderColor(InterfaceColors::Get(InterfaceColors::kFrame));
    bar->EnableBorder(true);
    // The contacts tab comes first, before any channel the server announces.
    if (bar->GetItemCount() == 0)
        bar->AddItem(Utf8ToGbk("标签一").c_str(), QPixmap(QString::fromStdString(GetAppPath("skins/TagIcon/assist_contact.ico"))),
                     Utf8ToGbk("我的联系人").c_str());
    connect(bar, &CMainLeftTabBar::TabSelected, this, &CMainDlg::OnWebTabSelected);
    bar->show();

    m_pChannelPage = new CAddChannel(this);
    m_pChannelPage->setObjectName(QStringLiteral("channelPage"));
    m_pChannelPage->hide();
    CreateSearchBar();
}

void CMainDlg::CreateSearchBar()
{
    if (m_pSearchBar)
        return;
    m_pSearchBar = new CWebSearchBar(g_dwLoginUid, this);
    m_pSearchBar->show();
}

CWebSearchBar* CMainDlg::SearchBar() const
{
    return m_pSearchBar.data();
}

CAddChannel* CMainDlg::ChannelPage() const
{
    return m_pChannelPage.data();
}

void CMainDlg::OnWebTabSelected(int index)
{
    if (!m_pChannelPage)
        return;
    if (index == 0) {
        m_pChannelPage->hide();
        return;
    }
    // The tab index finds the record, but the address is built from the record's channel number;
    // the two need not be equal.
    const WebLinkRecord* channel = WebLinks().FindByTab(index);
    char address[CAddChannel::kMaxAddressLength + 1] = {};
    if (!channel || !BuildChannelUrl(WebLinks(), channel->number, address, sizeof address)) {
        // The page stays as it was, shown or hidden, with its former address.
        qCWarning(lcWebTabs) << "tab" << index << "has no web page to show";
        return;
    }
    m_pChannelPage->NavigateTo(GbkToQString(address));
    m_pChannelPage->show();
    m_pChannelPage->raise();
}
