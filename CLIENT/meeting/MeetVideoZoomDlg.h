#pragma once

#include "WindowTable.h"

#include <QDialog>

class QLabel;
class QPushButton;

// A tile's place at the media hub, kept so that the tile gets its video back.
struct ZoomTile {
    DWORD roomId = 0;
    DWORD peerUid = 0;
    HWND window = 0;
    RECT localRect{};
    RECT remoteRect{};
};

// What the zoom window needs of the conference window: every change of a video entry goes through the
// hub under its lock.
class IVideoZoomOwner {
public:
    virtual ~IVideoZoomOwner() = default;
    virtual void SetVideoRect(DWORD roomId, DWORD uid, const RECT& localRect, const RECT& remoteRect, DWORD local,
                              HWND window) = 0;
    virtual void SetVideoKeepAspect(DWORD roomId, DWORD uid, DWORD keepAspect) = 0;
    // The size menu's "关闭": the owner forgets the window, which then closes.
    virtual void OnCloseZoom() = 0;
};

// "放大视频": one member's video drawn large instead of in its tile. The owner must outlive it.
class CMeetVideoZoomDlg : public QDialog, public IWindowReceiver {
public:
    static constexpr UINT IDC_SIZE_MENU = 1988;
    static constexpr UINT IDC_CLOSE = 2;
    static constexpr UINT IDC_BAR = 1492;
    static constexpr UINT ID_SIZE_176 = 32921;
    static constexpr UINT ID_SIZE_320 = 32922;
    static constexpr UINT ID_SIZE_352 = 32923;
    static constexpr UINT ID_SIZE_640 = 32924;
    static constexpr UINT ID_FULL_SCREEN = 32925;
    static constexpr UINT ID_CLOSE_ZOOM = 32926;
    static constexpr UINT ID_SIZE_720 = 32929;
    static constexpr UINT ID_SIZE_800 = 32930;
    static constexpr UINT_PTR TIMER_REPAINT = 3;

    explicit CMeetVideoZoomDlg(QWidget* parent = nullptr);
    ~CMeetVideoZoomDlg() override;

    void SetOwner(IVideoZoomOwner* owner) { m_owner = owner; }
    void SetSource(DWORD ownUid, DWORD shownUid, DWORD roomId);
    void SetTitle(const QString& text) { setWindowTitle(text); }
    void AttachTile(const ZoomTile& tile);
    void UpdateTileRect(DWORD roomId, DWORD shownUid, const RECT& rect, bool local);
    bool IsShowing(DWORD roomId, DWORD shownUid) const;
    bool IsFullScreen() const { return m_fullScreen; }
    const ZoomTile* SavedTile() const { return m_attached ? &m_savedTile : nullptr; }
    QRect VideoArea() const { return m_videoArea; }
    HWND GetSafeHwnd() const { return m_registration.hwnd(); }

    // The size menu's commands, as the popup under "图像缩放" sends them.
    void OnCommand(UINT id);
    void LeaveFullScreen();

    LRESULT OnWindowMessage(UINT, WPARAM, LPARAM) override { return 0; }
    void OnTimer(UINT_PTR nIDEvent) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool IsLocal() const { return m_ownUid == m_shownUid; }
    void Layout();
    void MoveVideo();
    void GiveTileBack();
    void ShowSizeMenu();
    void ApplySize(int halfWidth, int halfHeight, int width, int height);
    void EnterFullScreen();

    IVideoZoomOwner* m_owner = nullptr;
    DWORD m_ownUid = 0;
    DWORD m_shownUid = 0;
    DWORD m_roomId = 0;
    ZoomTile m_savedTile;
    bool m_attached = false;
    bool m_fullScreen = false;
    bool m_shown = false;
    QRect m_videoArea;
    QRect m_savedGeometry;
    QPushButton* m_sizeButton = nullptr;
    QPushButton* m_closeButton = nullptr;
    QLabel* m_bar = nullptr;
    CWindowRegistration m_registration{*this, *this};
};
