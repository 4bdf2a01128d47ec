#pragma once

#include "ControlTimers.h"

#include <QRect>
#include <QWidget>

class CBitmapRgnButton;

// The video tile that owns a hover toolbar and carries out its buttons' commands.
class IPromptPopupOwner {
public:
    virtual ~IPromptPopupOwner() = default;
    virtual void OnTileCommand(int code, int param) = 0;
};

// A small top-most toolbar shown at the bottom-right corner of a conference video tile while the mouse is over
// the tile: stop receiving the member, back to the normal window mode, enlarge the video.
class CPromptPopupWnd : public QWidget {
    Q_OBJECT

public:
    static constexpr int kToolbarMode = 3;
    static constexpr int kWidth = 66;
    static constexpr int kHeight = 22;
    static constexpr int IDC_STOP = 1139;
    static constexpr int IDC_NORMAL = 1141;
    static constexpr int IDC_ZOOM = 1143;
    static constexpr int kCommandStop = 1;
    static constexpr int kCommandNormal = 8;
    static constexpr int kCommandZoom = 9;
    // Timer 0 arms the toolbar after Popup, timer 1 shows it, timer 2 hides it.
    static constexpr UINT_PTR kReadyTimer = 0;
    static constexpr UINT_PTR kShowTimer = 1;
    static constexpr UINT_PTR kHideTimer = 2;
    static constexpr UINT kReadyDelayMs = 30;
    static constexpr UINT kShowDelayMs = 300;
    static constexpr int kMouseLeft = 0;
    static constexpr int kMouseEntered = 5;

    CPromptPopupWnd();
    ~CPromptPopupWnd() override;

    // Creates the hidden toolbar for the tile at target (screen coordinates); 0 for any mode but 3, or when
    // a button cannot be made.
    int Popup(int mode, const QRect& target, IPromptPopupOwner* owner);
    // The mouse moved over the tile: once armed, the toolbar shows at the tile's bottom-right corner.
    void MoveToCursor(const QRect& place, const QRect& tile);
    // 0: the mouse left the tile; 5: it entered. 0 before Popup, else 1.
    int NotifyMouseState(int state);

    void SetShowTime(int ms) { m_nShowTime = ms; }
    void SetHideDelay(int ms) { m_nHideDelay = ms; }
    bool IsReady() const { return m_bReady; }
    bool IsShown() const { return m_bShown; }
    QRect PlaceRect() const { return m_rcPlace; }
    CBitmapRgnButton* Button(int id) const;

    // Whether the global point lies on the shown toolbar: a tile that the mouse leaves for its toolbar
    // keeps the toolbar up.
    bool IsUnder(const QPoint& global) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    // Leaving the toolbar for anywhere but its tile hides it, as leaving the tile does.
    void leaveEvent(QEvent* event) override;

private:
    QRect Placement(const QRect& tile) const;
    bool CreateButtons();
    void ShowAt(const QRect& tile);
    void OnTimer(UINT_PTR id);

    CControlTimers m_timers;
    int m_nShowTime = -1;
    int m_nHideDelay = 0;
    QRect m_rcTarget;
    IPromptPopupOwner* m_pOwner = nullptr;
    bool m_bReady = false;
    bool m_bShown = false;
    int m_nMode = -1;
    QRect m_rcPlace;
    QRect m_rcAnchor;
    CBitmapRgnButton* m_btnStop = nullptr;
    CBitmapRgnButton* m_btnNormal = nullptr;
    CBitmapRgnButton* m_btnZoom = nullptr;
};
