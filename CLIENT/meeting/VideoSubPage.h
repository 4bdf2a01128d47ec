#pragma once

#include "PromptPopupWnd.h"
#include "WindowTable.h"

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CMenuEx;
class IMeetingHost;
class QMenu;

// The page of the conference window that shows the videos members send to the local user: up to 36 tiles
// in rows, or a grid of 4, 9 or 36, or one large tile with five small ones. The media hub draws each video
// into its tile's rectangle; the page places the tiles and writes their captions. User-interface thread only.
class CVideoSubPage : public QWidget, public IWindowReceiver, public IPromptPopupOwner {
public:
    static constexpr int MAX_TILES = 36;
    static constexpr int CAPTION_HEIGHT = 20;
    // The height of a row's placeholder picture in the list layout.
    static constexpr int ROW_PICTURE_HEIGHT = 120;
    static constexpr UINT_PTR TIMER_BIT_RATES = 2;
    static constexpr UINT BIT_RATE_MS = 1005;
    static constexpr UINT_PTR TIMER_HOVER_BAR = 3;
    static constexpr UINT HOVER_BAR_MS = 30;
    // The menu's commands that act on the selected member (greyed over an empty tile).
    static constexpr unsigned ID_STOP_AV = 32872;
    static constexpr unsigned ID_STOP_VIDEO = 32905;
    static constexpr unsigned ID_ZOOM = 32928;
    static constexpr unsigned ID_FULL_SCREEN = 32931;
    static constexpr unsigned ID_FULL_VIEW = 32874;
    enum Layout { LIST = 0, LIST_HIDDEN = 2, FOUR = 3, ONE_AND_FIVE = 4, NINE = 5, THIRTY_SIX = 6 };

    CVideoSubPage(IMeetingHost& host, std::uint32_t roomId, QWidget* parent);
    ~CVideoSubPage() override;
    CVideoSubPage(const CVideoSubPage&) = delete;
    CVideoSubPage& operator=(const CVideoSubPage&) = delete;

    HWND GetSafeHwnd() const { return m_registration.hwnd(); }

    // A tile for the member's video (and with kind 1 its audio source); 0 when all 36 are in use.
    int AddTile(std::uint32_t uid, const std::string& nick, int kind);
    // Frees the member's tile; the highest used tile moves into the hole.
    void RemoveTile(std::uint32_t uid, int kind);
    void SetLayout(int mode);
    // Every used tile's stream gets its rectangle at the hub.
    void ApplyTilePositions();
    void RefreshBitRates();
    void RemoveAllStreams();

    int LayoutMode() const { return m_layoutMode; }
    int TileCount() const { return m_tileCount; }
    int RowCount() const { return m_rowCount; }
    // The slot of the member's tile, -1 when it has none.
    int SlotOf(std::uint32_t uid) const;
    RECT TileRect(int slot) const { return m_tiles[static_cast<std::size_t>(slot)].rect; }
    QString Caption(int slot) const { return m_tiles[static_cast<std::size_t>(slot)].caption; }
    std::uint32_t BitRateOf(std::uint32_t uid) const;

    // Commands of the menu and the hover bar go to the conference window through sink.
    using CommandSink = std::function<void(unsigned command)>;
    void SetCommandSink(CommandSink sink) { m_sink = std::move(sink); }
    // A tile moves to another slot: true when an enlarged window shows its member, which then keeps the video.
    using ZoomHook = std::function<bool(std::uint32_t uid, const RECT& rect)>;
    void SetZoomHook(ZoomHook hook) { m_zoomHook = std::move(hook); }
    // The member and tile last hit by the mouse (0 and -1: none).
    std::uint32_t SelectedUid() const { return m_selUid; }
    int SelectedIndex() const { return m_selIndex; }
    // Finds the tile at a point of the page; a used one becomes the selected one.
    int HitTestTile(const QPoint& at);
    // One tile over rect while the others are hidden; back to the tiles.
    void EnterFullTile(const RECT& rect);
    void LeaveFullTile();
    bool IsFullTile() const { return m_fullTile; }
    QMenu* ContextMenu() const { return m_shownMenu; }
    CPromptPopupWnd* HoverBar() const { return m_hoverBar.get(); }
    // The hover bar's buttons (1 stop, 8 normal window mode, 9 enlarge).
    void OnTileCommand(int code, int param) override;

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR nIDEvent) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Tile {
        bool used = false;
        std::uint32_t uid = 0;
        std::string nick;
        std::uint32_t bitRate = 0;
        RECT rect{0, 0, 1, 1};
        QString caption;
    };
    void PlaceTiles();
    void SetCaption(int slot);
    void CompactTiles(int hole);
    void ShowContextMenu(const QPoint& at);
    void CreateHoverBar();
    void HideHoverBar();
    QRect GlobalTileRect(int slot) const;
    void Send(unsigned command);

    IMeetingHost& m_host;
    std::uint32_t m_roomId;
    int m_layoutMode = -1;
    int m_tileCount = 0;
    int m_rowCount = 0;
    std::array<Tile, MAX_TILES> m_tiles;
    CommandSink m_sink;
    ZoomHook m_zoomHook;
    std::uint32_t m_selUid = 0;
    int m_selIndex = -1;
    bool m_fullTile = false;
    CMenuEx* m_menuRoot = nullptr;
    QMenu* m_shownMenu = nullptr;
    std::unique_ptr<CPromptPopupWnd> m_hoverBar;
    bool m_mouseTracked = false;
    CWindowRegistration m_registration{*this, *this};
};
