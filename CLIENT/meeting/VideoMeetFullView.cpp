/*
 * Builds the media area with its tab strip, and switches the meeting window between the normal
 * layout and two full-screen layouts, one for the current view page and one for the selected video
 * tile. Both go through SetFullScreenWindow, which keeps the window geometry on the way in and
 * restores it with the panes on the way out. fullView is 1 in either layout, while viewFullScreen
 * is set only for the page layout. The local picture is moved to match through the host while
 * localAvOpen is 1.
 */
#include "VideoMeetDlg.h"

#include "ChatRichEd.h"
#include "ChatViewFrame.h"
#include "CustomTabCtrl.h"
#include "GbkText.h"
#include "MeetCompactButtons.h"
#include "VideoSubPage.h"
#include "WinRect.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace {

constexpr int kTabStripHeight = 22;

} // namespace

void CVideoMeetDlg::BuildViewArea(QWidget* centre, QBoxLayout* layout)
{
    m_mediaArea = new QWidget(centre);
    m_mediaArea->setObjectName(QStringLiteral("mediaArea1298"));
    auto* pages = new QGridLayout(m_mediaArea);
    pages->setContentsMargins(0, 0, 0, 0);
    m_mediaArea->setMinimumHeight(120);

    auto* strip = new QWidget(centre);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    m_viewTabs = new CCustomTabCtrl(strip);
    m_viewTabs->setObjectName(QStringLiteral("viewTabs1311"));
    m_viewTabs->Create(strip, QRect(0, 0, 300, kTabStripHeight), TAB_STRIP_ID, GetSafeHwnd());
    m_viewTabs->setMinimumHeight(kTabStripHeight);
    m_fullButton = new QPushButton(QStringLiteral("全屏"), strip);
    m_fullButton->setObjectName(QStringLiteral("button1306"));
    // In a Qt dialog an auto-default button can be pressed by Enter typed in another field, so
    // this is turned off for both buttons.
    m_fullButton->setAutoDefault(false);
    m_modeButton = new QPushButton(QStringLiteral("窗口模式"), strip);
    m_modeButton->setObjectName(QStringLiteral("windowModeButton"));
    m_modeButton->setAutoDefault(false);
    for (QPushButton* button : {m_fullButton, m_modeButton})
        LetShrinkToText(*button);
    row->addWidget(m_viewTabs, 1);
    row->addWidget(m_fullButton);
    row->addWidget(m_modeButton);
    connect(m_fullButton, &QPushButton::clicked, this, [this] { ToggleFullScreenView(); });
    connect(m_modeButton, &QPushButton::clicked, this, [this] { OnWindowModeButton(); });

    // The media area has the only stretch factor of the two, so extra height goes to it and not to
    // the strip.
    layout->addWidget(m_mediaArea, 4);
    layout->addWidget(strip);
}

void CVideoMeetDlg::OnWindowModeButton()
{
    // The window menu of the menu bar, with the current mode checked, above the cursor.
    for (QAction* top : m_menuBar->actions()) {
        QMenu* popup = top->menu();
        // The menu is found by its visible title, mnemonic included, so a renamed title must be
        // changed here too or the button opens nothing.
        if (!popup || top->text() != QStringLiteral("窗口(&W)"))
            continue;
        CheckWindowModeMenu(windowMode);
        const QPoint at = QCursor::pos() - QPoint(5, 5);
        // With the cursor at (400, 600) and a menu 120 high, the top left corner is (395, 475) and
        // the lower edge lies 5 pixels above the cursor.
        popup->popup(at - QPoint(0, popup->sizeHint().height()));
        return;
    }
}

void CVideoMeetDlg::SetLocalPreviewFull()
{
    if (localAvOpen == 1)
        m_host.SetVideoRect(roomId, m_host.OwnUid(), hiddenRect, hiddenRect, 1, GetSafeHwnd());
}

void CVideoMeetDlg::SetLocalPreviewNormal()
{
    if (localAvOpen == 1)
        m_host.SetVideoRect(roomId, m_host.OwnUid(), LocalVideoRect(), hiddenRect, 1, GetSafeHwnd());
}

void CVideoMeetDlg::HideNormalControls()
{
    // Text mode is left before the pages and panes are hidden, except while a page fills the
    // screen.
    if (textMode == 1 && viewFullScreen == 0)
        ToggleTextMode();
    for (const auto& view : m_views)
        SetViewPageShown(*view, false);
    // The tiles take the large area: the tree, the text and the local picture make room for them.
    m_leftPane->hide();
    m_centrePane->hide();
    m_localVideo->hide();
}

void CVideoMeetDlg::ShowNormalControls()
{
    m_leftPane->show();
    m_centrePane->show();
    m_localVideo->show();
    // HideNormalControls hid each page, so showing the panes is not enough and the current view is
    // selected again.
    SelectView(currentView);
}

void CVideoMeetDlg::SetFullScreenWindow(bool on)
{
    if (on) {
        // The geometry has to be read before showFullScreen, otherwise leaving would restore the
        // full-screen rectangle.
        m_savedGeometry = geometry();
        fullView = 1;
        m_menuBar->hide();
        m_statusRow->hide();
        m_leftPane->hide();
        showFullScreen();
        return;
    }
    showNormal();
    setGeometry(m_savedGeometry);
    m_menuBar->show();
    m_statusRow->show();
    // Only window mode 0 shows the tree, the centre pane and the local picture; in other modes
    // they stay hidden after full screen.
    const bool normal = windowMode == 0;
    m_leftPane->setVisible(normal);
    m_centrePane->setVisible(normal);
    m_rightPane->show();
    m_localVideo->setVisible(normal);
    m_view->show();
    m_inputArea->show();
    fullView = 0;
}

void CVideoMeetDlg::ToggleFullScreenView()
{
    // View 0 is refused only on the way in, so a page that is already full screen can still be
    // left.
    if (viewFullScreen == 0 && currentView == 0) {
        AppendNotice(Utf8ToGbk("文字模式下，不能全屏显示。\r\n"));
        return;
    }
    if (viewFullScreen == 0) {
        SetFullScreenWindow(true);
        m_rightPane->hide();
        m_view->hide();
        m_inputArea->hide();
        m_mediaArea->show();
        m_fullButton->setText(QStringLiteral("恢复"));
        ShowCurrentViewPage();
        viewFullScreen = 1;
        SetLocalPreviewFull();
        return;
    }
    SetFullScreenWindow(false);
    m_fullButton->setText(QStringLiteral("全屏"));
    if (textMode == 1)
        ToggleTextMode();
    else
        ShowCurrentViewPage();
    // The flag drops only after the page or text mode is back, so the calls above still see it as
    // 1.
    viewFullScreen = 0;
    SetLocalPreviewNormal();
    SelectView(currentView);
}

void CVideoMeetDlg::EnterFullScreenVideo()
{
    if (fullView == 1 || m_tiles->SelectedIndex() < 0)
        return;
    SetFullScreenWindow(true);
    // SetFullScreenWindow hides only the left pane, so the centre pane and the local picture are
    // hidden here.
    m_centrePane->hide();
    m_localVideo->hide();
    m_rightPane->show();
    SetLocalPreviewFull();
    m_tiles->show();
    const QRect page = m_tiles->rect();
    // The rectangle reaches past the page on each side: for a page of 800 by 600 it runs from (-1,
    // -3) to (803, 603).
    m_tiles->EnterFullTile(RECT{-1, -3, page.width() + 3, page.height() + 3});
}

void CVideoMeetDlg::LeaveFullScreenVideo()
{
    if (fullView == 0)
        return;
    SetFullScreenWindow(false);
    SetLocalPreviewNormal();
    m_tiles->LeaveFullTile();
    OnCommand(ID_MODE_FOUR);
    // Four tiles from the same mode lay nothing out again: the tiles take their rectangles back here.
    m_tiles->SetLayout(m_tiles->LayoutMode());
}
