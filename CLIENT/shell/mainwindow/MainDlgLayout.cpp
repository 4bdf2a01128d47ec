#include "MainDlg.h"

#include "AddChannel.h"
#include "CallController.h"
#include "CallPage.h"
#include "ClientSettings.h"
#include "ClusterListPanel.h"
#include "ContactListController.h"
#include "ContactsArea.h"
#include "ContactTreeCtrl.h"
#include "SystemColors.h"
#include "UserSettings.h"
#include "ViewBeforePage.h"
#include "WebLinkController.h"
#include "WebSearchBar.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcUserServices, "vorlan.main.userservices")

// Rows of the layout, counted from the client area's top and bottom.
constexpr int kPanelBottomInset = 61;
constexpr int kPanelBottomInsetWithSearch = 87;
constexpr int kSearchBarTopInset = 85;
constexpr int kSearchBarBottomInset = 59;
constexpr int kUpperBand = 150;
constexpr int kLowerBand = 350;

const QString& FriendsTip()
{
    static const QString text = QStringLiteral("好友");
    return text;
}

} // namespace

void CMainDlg::CreateMainPages()
{
    m_ctl.calls->CreatePage();
    if (!m_pViewBeforePage) {
        // A child of the tree: it goes where the tree goes and hides with it when another section or tab
        // takes the tree's place.
        m_pViewBeforePage = new CViewBeforePage(m_tree);
        m_pViewBeforePage->setGeometry(m_tree->rect());
    }
    m_ctl.contactsArea->CreateAssistPanel();
    m_skinPainter.Init(this, g_ClientSettings.nStripCapacity);
    m_skinPainter.AddEntry(QString::fromLatin1(kFriendsEntryPicture), FriendsTip());
}

void CMainDlg::ShowMainPanels(bool show)
{
    m_ctl.contactsArea->ShowPanels(show);
    if (m_tree)
        m_tree->setVisible(show);
    ShowWaitingPage(show && !m_ctl.contactLists->ListsApplied());
    if (show && m_ctl.calls->PageShown())
        m_ctl.calls->ShowPage(true);
    else if (m_ctl.calls->Page())
        m_ctl.calls->Page()->hide();
}

void CMainDlg::ShowWaitingPage(bool show)
{
    if (!m_pViewBeforePage)
        return;
    if (!show) {
        m_pViewBeforePage->hide();
        return;
    }
    m_pViewBeforePage->setGeometry(m_tree->rect());
    m_pViewBeforePage->show();
    m_pViewBeforePage->raise();
}

void CMainDlg::LayoutPanels()
{
    const QRect client = contentsRect();
    const int L = client.left();
    const int T = client.top();
    const int R = client.right() + 1;
    const int B = client.bottom() + 1;
    const int P = g_ClientSettings.nMainPanelTop;
    const int Y = m_rcTree.top();
    // The web search bar takes a row above the bottom buttons.
    const int F = B - (m_ctl.webLinks->SearchBar() ? kPanelBottomInsetWithSearch : kPanelBottomInset);

    m_ctl.contactsArea->PlaceHeaders(client, Y);
    // The layout hides the quick-search strip; the user's own choice stays as stored.
    m_bQuickSearchShown = 0;
    m_tree->setGeometry(RectLTRB(L + P + 3, Y + 24, R - 4, F - 41));
    if (m_pViewBeforePage)
        m_pViewBeforePage->setGeometry(m_tree->rect());
    // The headers below the tree take their places from where the tree is now.
    m_ctl.contactsArea->PlaceSections(client, Y, F);
    m_ctl.calls->PlacePage();
    if (CWebSearchBar* search = m_ctl.webLinks->SearchBar())
        search->setGeometry(RectLTRB(L + P - 1, B - kSearchBarTopInset, R - 3, B - kSearchBarBottomInset));
    if (CAddChannel* channel = m_ctl.webLinks->ChannelPage())
        channel->setGeometry(RectLTRB(L + P, Y, R - 4, F));

    m_ctl.contactsArea->PlaceBottomButtons(client);

    update(RectLTRB(L, T, R, T + kUpperBand));
    update(RectLTRB(L, T + kLowerBand, R, B));
    m_ctl.contactsArea->RepaintBottomButtons();
}

void CMainDlg::OnShowQuickSearch()
{
    SetQuickSearch(1);
}

void CMainDlg::OnHideQuickSearch()
{
    SetQuickSearch(0);
}

void CMainDlg::SetQuickSearch(int show)
{
    g_Settings.bShowQuickSearch = show;
    LayoutPanels();
    if (!SetBoolParam(LoginUid(), "is_show_qsearch", show))
        qCWarning(lcUserServices) << "quick-search choice not stored";
}
