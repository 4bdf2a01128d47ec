#pragma once

#include "WindowTable.h"

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QRect>

#include <cstdint>

class CChatVideoPage;
class CSkinIconButton;
class CZoomVideoDlg;
class IChatMediaHost;

// The small bar at the zoom window's top-right corner: "全屏", "大窗口" and "退出".
class CFullScreenBar : public QDialog {
    Q_OBJECT

public:
    enum : int { IDC_FULL_SCREEN = 1998, IDC_SIZE = 1585, IDC_EXIT = 1479 };
    static constexpr int kWidth = 210;
    static constexpr int kHeight = 20;

    explicit CFullScreenBar(CZoomVideoDlg* zoom);

    void SetFullScreenText(const QString& text);
    void SetSizeText(const QString& text);
    CSkinIconButton* FullScreenButton() const { return m_btnFullScreen; }
    CSkinIconButton* SizeButton() const { return m_btnSize; }
    CSkinIconButton* ExitButton() const { return m_btnExit; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CZoomVideoDlg* m_pZoomDlg;
    CSkinIconButton* m_btnFullScreen;
    CSkinIconButton* m_btnSize;
    CSkinIconButton* m_btnExit;
};

// The peer's video in a window of its own: 320 × 240 or 640 × 480 in the middle of the screen, or the
// whole screen. It borrows the peer's display entry of the media hub and gives it back when it goes.
class CZoomVideoDlg : public QDialog, public IWindowReceiver {
    Q_OBJECT

public:
    static constexpr int kSmallCommand = 5590;
    static constexpr int kLargeCommand = 5592;
    static constexpr UINT_PTR TIMER_BAR = 1;
    static constexpr UINT kBarPollMs = 500;

    // page is the peer video page that opened it; the entry is (0, peerUid, 0) at the hub.
    CZoomVideoDlg(CChatVideoPage* page, IChatMediaHost* media, std::uint32_t ownUid, std::uint32_t peerUid);
    ~CZoomVideoDlg() override;

    // Takes a copy of the entry's place; false when the hub has no entry for the peer.
    bool TakeEntry();
    // Shows the window at 320 × 240 in the middle of the screen with its bar.
    void Open();
    void ToggleFullScreen();
    void ToggleSize();
    void LeaveFullScreen();

    LRESULT OnWindowMessage(UINT, WPARAM, LPARAM) override { return 0; }
    void OnTimer(UINT_PTR id) override;
    HWND GetSafeHwnd() const { return m_registration.hwnd(); }

    bool IsFullScreen() const { return m_bFullScreen; }
    int SizeCommand() const { return m_nSizeCommand; }
    CFullScreenBar* Bar() const { return m_pBar; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void PlaceCentred(int width, int height);
    void PlaceBar();
    void ShowBarFor(const QPoint& globalPos);
    void GiveEntryBack();

    QPointer<CChatVideoPage> m_pPage;
    IChatMediaHost* m_pMedia;
    std::uint32_t m_nOwnUid;
    std::uint32_t m_nPeerUid;
    int m_nSizeCommand = kSmallCommand;
    HWND m_savedWindow = 0;
    RECT m_savedLocal{};
    RECT m_savedRemote{};
    bool m_bHasEntry = false;
    bool m_bOpened = false;
    bool m_bFullScreen = false;
    QImage m_imgBack;
    bool m_bMouseDown = false;
    QPoint m_dragOffset;
    CFullScreenBar* m_pBar = nullptr;
    CWindowRegistration m_registration{*this, *this};
};
