#pragma once

#include "InterfaceColors.h"
#include "SkinBitmap.h"

#include <QDialog>
#include <QFont>
#include <QPixmap>
#include <QPoint>
#include <QRect>

#include <array>

// Dialog base with its own caption band (picture, window text, icon), three caption buttons in a
// normal, hover and pressed look, a one-pixel frame, rounded top corners and its own hit testing
// that moves the window by the band and resizes it at the left, right and bottom edges.
//
// The band takes the top of the widget; the contents margins keep layouts below it. A derived
// dialog that paints its own client area overrides paintEvent and calls CSkinDialog::paintEvent
// last, so the decoration stays on top.
class CSkinDialog : public QDialog {
    Q_OBJECT

public:
    // Window style bits that decide what the band shows and what the edges do.
    enum Style : unsigned {
        kCaption = 0x01,
        kSysMenu = 0x02,
        kMinimizeBox = 0x04,
        kMaximizeBox = 0x08,
        kThickFrame = 0x10,
    };

    enum HitCode {
        HTNOWHERE = 0,
        HTCLIENT = 1,
        HTCAPTION = 2,
        HTLEFT = 10,
        HTRIGHT = 11,
        HTBOTTOM = 15,
        HTBOTTOMLEFT = 16,
        HTBOTTOMRIGHT = 17,
    };

    enum ButtonState {
        kStateHidden = -1,
        kStateNormal = 1,
        kStateHover = 2,
        kStatePressed = 3,
    };

    enum CaptionImage {
        kImageBand,
        kImageMaxNormal,
        kImageMaxPressed,
        kImageMaxHover,
        kImageMinNormal,
        kImageMinPressed,
        kImageMinHover,
        kImageRestoreNormal,
        kImageRestorePressed,
        kImageRestoreHover,
        kImageCloseNormal,
        kImageClosePressed,
        kImageCloseHover,
        kCaptionImageCount,
    };

    // System sizes the layout is built from: frame widths and the system caption height.
    struct Metrics {
        int cxFrame = 4;
        int cyFrame = 4;
        int cyCaption = 25;
    };

    static constexpr int kBandHeight = 28;
    static constexpr int kButtonSize = 19;
    static constexpr int kButtonGap = 3;

    explicit CSkinDialog(QWidget* parent = nullptr, unsigned style = kCaption | kSysMenu | kMinimizeBox);
    ~CSkinDialog() override;

    void SetCaptionIcon(const QPixmap& icon);
    const QPixmap& CaptionIcon() const { return m_captionIcon; }
    // Stores the skin folder; no picture is read from it.
    void SetSkinFolder(const QString& folder) { m_skinFolder = folder; }
    const QString& SkinFolder() const { return m_skinFolder; }
    // Loads the band and button pictures and switches the window text to the skin's text colour.
    void LoadCaptionBitmaps();
    // The group windows' caption buttons: as big as their normal pictures, apart by the gap that
    // [interface] "caption_btn_space" of "VorlanConfig.ini" names (3 unless it names 0 to 99).
    void UseGroupCaptionButtons();
    int CaptionButtonGap() const { return m_buttonGap; }

    unsigned SkinStyle() const { return m_style; }
    void SetSkinStyle(unsigned style);
    const Metrics& GetMetrics() const { return m_metrics; }
    void SetMetrics(const Metrics& metrics);

    // Height of the band above the client area (0 without a caption).
    int CaptionHeight() const;
    // Added, with the system caption height, to a client y to reach the band's coordinates.
    int CursorRowAdjustment() const { return m_cursorRowAdjust; }

    QRect MinimiseRect() const { return m_minRect; }
    QRect MaximiseRect() const { return m_maxRect; }
    QRect CloseRect() const { return m_closeRect; }
    int MinimiseState() const { return m_minState; }
    int MaximiseState() const { return m_maxState; }
    int CloseState() const { return m_closeState; }
    bool PressUnderWay() const { return m_pressUnderWay; }
    COLORREF CaptionTextColor() const { return m_captionTextColor; }
    // Tooltip of the caption button at a window point; empty over no tool.
    QString CaptionToolTipAt(const QPoint& pos) const;

    // Hit code of a point in window coordinates for a window of the given size and style.
    static HitCode HitTest(const QSize& size, int clientTop, unsigned style, const QPoint& pos);
    // Hit code of a point in global coordinates.
    HitCode OnNcHitTest(const QPoint& globalPos) const;

    // The window's shape: rounded top corners, square bottom.
    static QRegion WindowRegion(const QSize& size);

    // The maximise button has a place of its own; a dialog without a maximise box may clear it, and
    // the minimise button then takes that place. The layout sets it again for a maximise box.
    bool m_maximiseButton = true;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;

    void LayoutCaptionButtons();
    void UpdateWindowRegion();
    void DrawCaptionBand(QPainter& p);
    void DrawCaptionButtons(QPainter& p);
    void DrawCaptionIcon(QPainter& p);
    // A caption button without its pictures still shows, so the window can be closed; button names the
    // button by its normal picture.
    void DrawPlainCaptionButton(QPainter& p, const QRect& rect, int state, CaptionImage button) const;
    void DrawFrame(QPainter& p);

private:
    void OnNcMouseMove(const QPoint& pos);
    void OnNcLButtonDown(const QPoint& pos);
    void OnLButtonUp(const QPoint& pos);
    void OnMouseMove();
    void OnMouseLeave();
    bool OnNcLButtonDblClk(const QPoint& pos);
    void CancelPress();
    void SetStates(int minState, int maxState, int closeState);
    // The point used against the button rectangles for a point in window coordinates.
    QPoint ButtonPoint(const QPoint& pos) const;
    bool Has(unsigned bits) const { return (m_style & bits) == bits; }
    void StartDrag(HitCode hit, const QPoint& globalPos);
    void UpdateCursor(HitCode hit);
    const CSkinBitmap& Image(CaptionImage which) const { return m_images[which]; }
    // A caption button's size: its normal picture's with the group windows' buttons, else the standard one.
    QSize ButtonSize(CaptionImage normal) const;

    bool m_initialised = false;
    QPixmap m_captionIcon;
    QRect m_minRect{45, 0, 19, 19};
    QRect m_closeRect{9, 0, 19, 19};
    QRect m_maxRect{27, 0, 19, 19};
    COLORREF m_captionColor = MakeColorRef(53, 101, 183);
    COLORREF m_borderColor = MakeColorRef(53, 101, 183);
    int m_cornerWidth = 9;
    int m_cornerHeight = 9;
    QFont m_captionFont;
    int m_minState = kStateNormal;
    int m_maxState = kStateNormal;
    int m_closeState = kStateNormal;
    bool m_pressUnderWay = false;
    COLORREF m_captionTextColor = MakeColorRef(255, 255, 255);
    std::array<CSkinBitmap, kCaptionImageCount> m_images;
    QString m_skinFolder;
    int m_cursorRowAdjust = 3;
    unsigned m_style;
    Metrics m_metrics;
    int m_buttonGap = kButtonGap;
    bool m_imageSizedButtons = false;

    HitCode m_dragHit = HTNOWHERE;
    QPoint m_dragStart;
    QRect m_dragGeometry;
};
