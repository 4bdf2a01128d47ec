#include "MainDlg.h"

#include "AddChannel.h"
#include "AssistDlg.h"
#include "BitmapRgnButton.h"
#include "CallController.h"
#include "CallPage.h"
#include "ClientSettings.h"
#include "ClusterListPanel.h"
#include "ContactTreeCtrl.h"
#include "MainHeadPanel.h"
#include "RecentContactsPanel.h"
#include "RoundTabButton.h"
#include "SystemColors.h"
#include "UserSettings.h"
#include "ViewBeforePage.h"
#include "WebLinkController.h"
#include "WebSearchBar.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(lcUserServices, "vorlan.main.userservices")

// Rows of the layout, counted from the client area's top and bottom.
constexpr int kHeadPanelBottom = 66;
constexpr int kPanelBottomInset = 61;
constexpr int kPanelBottomInsetWithSearch = 87;
constexpr int kSearchBarTopInset = 85;
constexpr int kSearchBarBottomInset = 59;
constexpr int kUpperBand = 150;
constexpr int kLowerBand = 350;
constexpr int kButtonRowInset = 55;
constexpr int kEdgeInset = 5;

const QString& FriendsTip()
{
    static const QString text = QStringLiteral("好友");
    return text;
}

} // namespace

void CMainDlg::CreateMainPages()
{
    m_calls->CreatePage();
    if (!m_pViewBeforePage) {
        // A child of the tree: it goes where the tree goes and hides with it when another section or tab
        // takes the tree's place.
        m_pViewBeforePage = new CViewBeforePage(m_tree);
        m_pViewBeforePage->setGeometry(m_tree->rect());
    }
    if (!m_pAssistDlg) {
        m_pAssistDlg = new CAssistDlg;
        m_pAssistDlg->SetMainWnd(this);
        m_pAssistDlg->Create(this);
    }
    m_skinPainter.Init(this, g_ClientSettings.nStripCapacity);
    m_skinPainter.AddEntry(QString::fromLatin1(kFriendsEntryPicture), FriendsTip());
}

void CMainDlg::ShowMainPanels(bool show)
{
    if (m_pHeadPanel)
        m_pHeadPanel->setVisible(show);
    for (CRoundTabButton* tab : m_sectionTabs) {
        if (tab)
            tab->setVisible(show);
    }
    if (m_tree)
        m_tree->setVisible(show);
    ShowWaitingPage(show && !m_bListsApplied);
    for (int id : {1972, 1231, 1206, 1234, 1442}) {
        if (CBitmapRgnButton* button = BottomButton(id))
            button->setVisible(show);
    }
    if (CBitmapRgnButton* meeting = BottomButton(1232))
        meeting->setVisible(show && g_ClientSettings.bMenuExtras);
    if (show && m_calls->PageShown())
        m_calls->ShowPage(true);
    else if (m_calls->Page())
        m_calls->Page()->hide();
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
    const int F = B - (m_webLinks->SearchBar() ? kPanelBottomInsetWithSearch : kPanelBottomInset);

    if (m_pHeadPanel)
        m_pHeadPanel->setGeometry(RectLTRB(2, T, R - 2, T + kHeadPanelBottom));
    // The layout hides the quick-search strip; the user's own choice stays as stored.
    m_bQuickSearchShown = 0;
    if (m_sectionTabs[0])
        m_sectionTabs[0]->setGeometry(RectLTRB(L + P + 2, Y + 3, R - 4, Y + 23));
    m_tree->setGeometry(RectLTRB(L + P + 3, Y + 24, R - 4, F - 41));
    if (m_pViewBeforePage)
        m_pViewBeforePage->setGeometry(m_tree->rect());
    // The headers below the tree take their places from where the tree is now.
    SelectSection(m_nOpenSection);
    if (m_pGroupListPanel)
        m_pGroupListPanel->setGeometry(RectLTRB(L + P, Y + 45, R - 4, F - 20));
    if (m_pRecentPanel)
        m_pRecentPanel->setGeometry(RectLTRB(L + P + 10, Y + 66, R - 4, F));
    m_calls->PlacePage();
    if (CWebSearchBar* search = m_webLinks->SearchBar())
        search->setGeometry(RectLTRB(L + P - 1, B - kSearchBarTopInset, R - 3, B - kSearchBarBottomInset));
    if (CAddChannel* channel = m_webLinks->ChannelPage())
        channel->setGeometry(RectLTRB(L + P, Y, R - 4, F));

    const bool extras = g_ClientSettings.bMenuExtras != 0;
    const auto placeInRow = [B](CBitmapRgnButton* button, int right) {
        const int top = B - kButtonRowInset;
        button->setGeometry(RectLTRB(right - button->GetBitmapWidth(), top, right, top + button->GetBitmapHeight()));
        return button->x();
    };
    int left = R - 15;
    if (CBitmapRgnButton* meeting = BottomButton(1232)) {
        left = placeInRow(meeting, R - 15);
        meeting->setVisible(extras);
    }
    int noticeLeft = R - 60;
    if (CBitmapRgnButton* notice = BottomButton(1231))
        noticeLeft = placeInRow(notice, extras ? left - 15 : R - 60);
    int findLeft = noticeLeft;
    if (CBitmapRgnButton* find = BottomButton(1206))
        findLeft = placeInRow(find, noticeLeft - (extras ? 15 : 30));
    if (CBitmapRgnButton* dialPad = BottomButton(1442)) {
        const int top = B - kButtonRowInset;
        dialPad->move(findLeft - 15 - dialPad->width(), top);
    }
    if (CBitmapRgnButton* menu = BottomButton(1234))
        menu->setGeometry(RectLTRB(R - kEdgeInset - menu->GetBitmapWidth(), B - kEdgeInset - menu->GetBitmapHeight(),
                                   R - kEdgeInset, B - kEdgeInset));
    if (CBitmapRgnButton* home = BottomButton(1972))
        home->setGeometry(RectLTRB(L + kEdgeInset, B - kEdgeInset - home->GetBitmapHeight(),
                                   L + kEdgeInset + home->GetBitmapWidth(), B - kEdgeInset));

    update(RectLTRB(L, T, R, T + kUpperBand));
    update(RectLTRB(L, T + kLowerBand, R, B));
    RepaintBottomButtons();
}

// The mode matters only to the side web page, which this window does not have.
void CMainDlg::ShowContactsArea([[maybe_unused]] int mode)
{
    if (m_calls->PageShown())
        return;
    ShowSections(true);
    if (m_nOpenSection == 0)
        m_tree->show();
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
