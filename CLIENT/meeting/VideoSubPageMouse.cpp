/*
 * Turns mouse and key input on the video tiles into a selected member and into numeric commands
 * for the conference window. Mouse moves and right clicks go through HitTestTile, which stores the
 * member's id and slot; the menu, the hover bar and the full tile then work on that selection.
 * Commands leave through Send to the sink, those of the menu by way of the event queue. While one
 * tile fills the page, moves and clicks no longer hit test, so the selection stays on its member
 * until LeaveFullTile lays the tiles out again.
 */
#include "VideoSubPage.h"

#include "MeetingHost.h"
#include "MenuEx.h"
#include "MenuResource.h"
#include "TimerSource.h"
#include "WinRect.h"

#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>

#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcMeeting)

namespace {

constexpr UINT kTileMenuId = 468;
constexpr RECT kHiddenRect{0, 0, 1, 1};
constexpr unsigned kModeVideo = 32884;
constexpr unsigned kModeNormal = 32885;
constexpr unsigned kModeFour = 32887;
constexpr unsigned kModeOneAndFive = 32888;
constexpr unsigned kModeNine = 32889;
constexpr unsigned kModeThirtySix = 32927;
// Positions of the popups in the order RegisterTileMenu lists them; ShowContextMenu hands them to
// GetSubMenu, so both must change together.
constexpr int kMenuTiles = 0;
constexpr int kMenuFullTile = 1;
constexpr int kMenuLargeTile = 2;

std::vector<MenuTemplateItem> TileMenuItems(bool largeTile)
{
    using Item = MenuTemplateItem;
    std::vector<Item> items = {
        Item::Command(CVideoSubPage::ID_STOP_AV, QStringLiteral("停止接收对方的视音频")),
        Item::Command(CVideoSubPage::ID_STOP_VIDEO, QStringLiteral("停止接收对方的视频")),
        Item::Separator(),
        Item::Command(CVideoSubPage::ID_ZOOM, QStringLiteral("调节视频大小")),
        Item::Command(CVideoSubPage::ID_FULL_SCREEN, QStringLiteral("全屏显示视频")),
    };
    // The large tile of one-and-five can also take the whole screen inside the window.
    if (largeTile)
        items.push_back(Item::Command(CVideoSubPage::ID_FULL_VIEW, QStringLiteral("铺满屏幕")));
    items.push_back(Item::Separator());
    items.push_back(Item::Command(kModeNormal, QStringLiteral("普通窗口模式")));
    items.push_back(Item::Command(kModeFour, QStringLiteral("四分屏幕")));
    items.push_back(Item::Command(kModeOneAndFive, QStringLiteral("一大五小屏幕")));
    items.push_back(Item::Command(kModeNine, QStringLiteral("九分屏幕")));
    items.push_back(Item::Command(kModeThirtySix, QStringLiteral("三十六分屏幕")));
    return items;
}

void RegisterTileMenu()
{
    using Item = MenuTemplateItem;
    RegisterMenuResource(kTileMenuId, {
        Item::Popup(QStringLiteral("视频右键菜单"), TileMenuItems(false)),
        Item::Popup(QStringLiteral("视频右键菜单（全屏）"), {
            Item::Command(CVideoSubPage::ID_FULL_VIEW, QStringLiteral("恢复原始大小")),
        }),
        Item::Popup(QStringLiteral("视频右键菜单(放大后)"), TileMenuItems(true)),
    });
}

// Gives the menu entry that gets the check mark. Both list layouts and the initial -1 fall to the
// default: layout 5 checks 32889, layout 2 checks 32885.
unsigned ModeCommand(int layoutMode)
{
    switch (layoutMode) {
    case CVideoSubPage::FOUR:
        return kModeFour;
    case CVideoSubPage::ONE_AND_FIVE:
        return kModeOneAndFive;
    case CVideoSubPage::NINE:
        return kModeNine;
    case CVideoSubPage::THIRTY_SIX:
        return kModeThirtySix;
    default:
        return kModeNormal;
    }
}

} // namespace

void CVideoSubPage::Send(unsigned command)
{
    if (m_sink)
        m_sink(command);
}

int CVideoSubPage::HitTestTile(const QPoint& at)
{
    // Cleared before the search, so a miss or an empty tile leaves no selection. A hit on unused
    // slot 7 still returns 7, but m_selIndex stays -1.
    m_selUid = 0;
    m_selIndex = -1;
    for (int i = 0; i < MAX_TILES; ++i) {
        const Tile& tile = m_tiles[static_cast<std::size_t>(i)];
        // A hidden tile has a rectangle one pixel wide; {0, 0, 1, 1} gives 1 - 0 <= 1 and is
        // skipped, so the page's corner does not hit it.
        if (tile.rect.right - tile.rect.left <= 1 || !FromWinRect(tile.rect).contains(at))
            continue;
        if (tile.used) {
            m_selUid = tile.uid;
            m_selIndex = i;
        }
        return i;
    }
    return -1;
}

void CVideoSubPage::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::RightButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    ShowContextMenu(event->position().toPoint());
}

void CVideoSubPage::ShowContextMenu(const QPoint& at)
{
    RegisterTileMenu();
    // The last menu tree is kept until the next right click, because popup() returns at once while
    // the menu is still open.
    delete m_menuRoot;
    m_menuRoot = new CMenuEx(this);
    m_menuRoot->LoadMenu(kTileMenuId);
    m_menuRoot->SetBkColor(RGB(240, 243, 250));
    int which = kMenuFullTile;
    if (!m_fullTile) {
        // The selection keeps the member of the full tile while it fills the window.
        HitTestTile(at);
        // Only a used slot 0 counts as the large tile; over an empty one m_selIndex is -1 and the
        // plain popup opens.
        which = m_layoutMode == ONE_AND_FIVE && m_selIndex == 0 ? kMenuLargeTile : kMenuTiles;
    }
    CMenuEx* menu = m_menuRoot->GetSubMenu(which);
    if (!menu)
        return;
    if (which != kMenuFullTile) {
        menu->CheckMenuItem(ModeCommand(m_layoutMode), true);
        // ID_FULL_VIEW needs no greying here: the large tile's popup opens only with slot 0
        // selected.
        if (m_selIndex < 0) {
            for (unsigned id : {ID_STOP_AV, ID_STOP_VIDEO, ID_ZOOM, ID_FULL_SCREEN})
                menu->EnableMenuItem(id, false);
        }
    }
    // The command runs once the menu has closed.
    connect(menu, &COwnerDrawMenu::MenuCommand, this, [this](int id) {
        // The queued call has the page as its context, so Qt drops it if the page is destroyed
        // first.
        QMetaObject::invokeMethod(this, [this, id] {
            if (id != kModeVideo)
                HideHoverBar();
            Send(static_cast<unsigned>(id));
        }, Qt::QueuedConnection);
    });
    m_shownMenu = menu;
    menu->popup(mapToGlobal(at));
}

QRect CVideoSubPage::GlobalTileRect(int slot) const
{
    // Tile rectangles are in page coordinates. Only the corner is mapped, since going to screen
    // coordinates shifts the tile but keeps its size.
    const QRect area = FromWinRect(m_tiles[static_cast<std::size_t>(slot)].rect);
    return QRect(mapToGlobal(area.topLeft()), area.size());
}

// Makes the bar once and returns early afterwards. The object is kept only when Popup succeeds, so
// a null m_hoverBar means there is no bar, and its users here check for that.
void CVideoSubPage::CreateHoverBar()
{
    if (m_hoverBar)
        return;
    auto bar = std::make_unique<CPromptPopupWnd>();
    if (!bar->Popup(CPromptPopupWnd::kToolbarMode, GlobalTileRect(0), this)) {
        qCInfo(lcMeeting) << "the tiles' hover bar could not be made; the menu offers its commands";
        return;
    }
    m_hoverBar = std::move(bar);
}

void CVideoSubPage::HideHoverBar()
{
    if (m_hoverBar)
        m_hoverBar->NotifyMouseState(CPromptPopupWnd::kMouseLeft);
}

void CVideoSubPage::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    // leaveEvent does nothing beyond the base handling until a move has set this.
    m_mouseTracked = true;
    // A hit test now would replace the selection, which Escape needs to end the full tile.
    if (m_fullTile)
        return;
    HitTestTile(event->position().toPoint());
    if (m_selIndex < 0) {
        HideHoverBar();
        return;
    }
    if (!m_hoverBar)
        return;
    const QRect tile = GlobalTileRect(m_selIndex);
    m_hoverBar->MoveToCursor(tile, tile);
    m_hoverBar->NotifyMouseState(CPromptPopupWnd::kMouseEntered);
}

void CVideoSubPage::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    if (!m_mouseTracked)
        return;
    // The leave event carries no position, so the cursor is read from the screen.
    const QPoint cursor = QCursor::pos();
    // Leaving the tile for its bar keeps the bar up.
    if (m_hoverBar && m_hoverBar->IsUnder(cursor))
        return;
    HideHoverBar();
    // The flag survives while the cursor is still within the page's rectangle, for instance over a
    // window on top of it, so the next leave is handled as well.
    if (!rect().contains(mapFromGlobal(cursor)))
        m_mouseTracked = false;
}

void CVideoSubPage::OnTileCommand(int code, int)
{
    // The bar stands over the tile last hit; a tile emptied meanwhile takes no command.
    if (m_selIndex < 0 || !m_tiles[static_cast<std::size_t>(m_selIndex)].used)
        return;
    switch (code) {
    case CPromptPopupWnd::kCommandStop:
        Send(ID_STOP_AV);
        break;
    case 2:
        Send(ID_STOP_VIDEO);
        break;
    // Only this code hides the bar here; stopping and enlarging leave it in place.
    case CPromptPopupWnd::kCommandNormal:
        HideHoverBar();
        Send(kModeNormal);
        break;
    case CPromptPopupWnd::kCommandZoom:
        Send(ID_ZOOM);
        break;
    default:
        break;
    }
}

// Does nothing without a selection. Otherwise the hub gets the given rectangle for the selected
// member and the one-pixel one for the other used tiles, which leaves a single video visible.
void CVideoSubPage::EnterFullTile(const RECT& rect)
{
    if (m_selIndex < 0)
        return;
    // Only the selected slot's stored rectangle changes; the other slots keep theirs, and just the
    // hub is told to hide them.
    m_tiles[static_cast<std::size_t>(m_selIndex)].rect = rect;
    for (int i = 0; i < MAX_TILES; ++i) {
        const Tile& tile = m_tiles[static_cast<std::size_t>(i)];
        if (tile.used)
            m_host.SetVideoRect(m_roomId, tile.uid, kHiddenRect, i == m_selIndex ? rect : kHiddenRect, 0,
                                GetSafeHwnd());
    }
    m_fullTile = true;
    HideHoverBar();
    // Without the focus, Escape would not reach keyPressEvent.
    setFocus();
    update();
}

void CVideoSubPage::LeaveFullTile()
{
    m_fullTile = false;
    ApplyTilePositions();
    update();
}

void CVideoSubPage::keyPressEvent(QKeyEvent* event)
{
    // Escape never closes the page or its window; it only ends the full tile.
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // Escape only asks: the sink gets the same command as the entry in the full tile's menu, and
    // the state ends when LeaveFullTile is called.
    if (m_fullTile && m_selIndex >= 0)
        Send(ID_FULL_VIEW);
}
