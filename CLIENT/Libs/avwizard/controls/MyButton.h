#pragma once

#include "WinTypes.h"

#include <QImage>
#include <QPixmap>
#include <QPushButton>
#include <QString>

class QMenu;

namespace avwizard {

inline constexpr UINT WM_COMMAND = 0x0111;

// Button styles as the wizard's dialogs give them.
inline constexpr UINT BS_PUSHBUTTON = 0;
inline constexpr UINT BS_DEFPUSHBUTTON = 1;
inline constexpr UINT BS_CHECKBOX = 2;

// The wizard's owner-drawn push button or check box: flat or three-dimensional, optional icons or
// bitmaps beside the text, six state colours, hover tracking, a tooltip, a popup menu or web address on
// a click, and rounded corners.
class CMyButton : public QPushButton {
public:
    enum ColorIndex {
        BTNST_COLOR_BK_IN = 0,
        BTNST_COLOR_FG_IN = 1,
        BTNST_COLOR_BK_OUT = 2,
        BTNST_COLOR_FG_OUT = 3,
        BTNST_COLOR_BK_FOCUS = 4,
        BTNST_COLOR_FG_FOCUS = 5,
    };
    // Results of the setters.
    static constexpr int BTNST_OK = 0;
    static constexpr int BTNST_INVALIDRESOURCE = 1;
    static constexpr int BTNST_FAILEDMASK = 2;
    static constexpr int BTNST_INVALIDINDEX = 3;
    static constexpr int BTNST_INVALIDALIGN = 4;
    static constexpr int BTNST_BADPARAM = 5;

    CMyButton(const QString& text, QWidget* parent, UINT style = BS_PUSHBUTTON);

    int SetFlat(bool flat, bool redraw = true);
    // 0 image left of the text, 1 above it, 2 right of it.
    int SetAlign(int align, bool redraw = true);
    virtual int SetCheck(int check, bool redraw = true);
    int GetCheck() const { return m_checked ? 1 : 0; }
    int SetDefaultColors(bool redraw = true);
    int SetColor(int index, COLORREF colour, bool redraw = true);
    int GetColor(int index, COLORREF* colour) const;
    // Adds offset to red, green and blue alike, reduced so that no component leaves 0..255.
    int OffsetColor(int index, int offset, bool redraw = true);
    int SetAlwaysTrack(bool always);
    // A Qt cursor shape; 0 goes back to the usual cursor, an unknown shape gives 1.
    int SetBtnCursor(int shape, bool redraw = true);
    int DrawBorder(bool draw, bool redraw = true);
    int DrawFlatFocus(bool draw, bool redraw = true);
    void SetTooltipText(const QString& text, bool activate = true);
    void ActivateTooltip(bool activate);
    bool GetDefault() const { return m_default; }
    void DrawTransparent(bool redraw = true);
    // Opened on a click; empty removes it.
    void SetURL(const QString& url);
    // The menu (owned from now on) pops up on a click and the chosen action's data (an int) is posted to
    // owner as WM_COMMAND; nullptr removes it, a menu without entries gives 1.
    int SetMenu(QMenu* menu, HWND owner, bool redraw = true);
    // A null hover icon drops every image and gives 1; a null normal icon shows the hover one.
    int SetIcon(const QPixmap& hover, const QPixmap& normal = QPixmap());
    // The normal icon is a grey copy of the hover icon.
    int SetIconGreyed(const QPixmap& hover);
    // Pictures drawn with their key colours transparent; a null hover picture gives 1.
    int SetBitmaps(const QImage& hover, COLORREF hoverKey, const QImage& normal = QImage(), COLORREF normalKey = 0);

    bool IsCheckBox() const { return m_checkBox; }
    bool IsHovered() const { return m_hover; }

protected:
    // The face under the image and text.
    virtual void OnDrawBackground(QPainter& p, const QRect& r);
    virtual void OnDrawBorder(QPainter& p, const QRect& r);
    virtual void OnClicked();

    bool Pressed() const;
    bool Focused() const { return hasFocus(); }

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

    // What the icon button does differently.
    bool m_roundRegion = true;
    bool m_noDefaultFrame = false;
    bool m_keepBitmapsOnSetIcon = true;

private:
    void EndHover();
    void DrawImage(QPainter& p, QRect& text, bool hasText);
    void DrawText(QPainter& p, const QRect& text);

    bool m_checkBox = false;
    bool m_default = false;
    bool m_flat = true;
    bool m_drawBorder = true;
    bool m_drawFlatFocus = false;
    bool m_transparent = false;
    bool m_alwaysTrack = true;
    bool m_greyDisabled = true;
    bool m_hover = false;
    bool m_checked = false;
    bool m_menuOpen = false;
    int m_align = 0;
    COLORREF m_colors[6] = {};
    QPixmap m_hoverIcon;
    QPixmap m_normalIcon;
    QImage m_hoverBitmap;
    QImage m_normalBitmap;
    QMenu* m_menu = nullptr;
    HWND m_menuOwner = 0;
    QString m_url;
};

// The frame's buttons: a gradient face per state, no border of its own.
class ThemedButton : public CMyButton {
public:
    ThemedButton(const QString& text, QWidget* parent);

protected:
    void OnDrawBackground(QPainter& p, const QRect& r) override;
    void OnDrawBorder(QPainter&, const QRect&) override {}
};

// The pages' buttons and check-box style buttons: a rectangular CMyButton whose default frame is drawn
// whenever it is three-dimensional and focused or default, and whose SetIcon drops every earlier image.
class IconButton : public CMyButton {
public:
    IconButton(const QString& text, QWidget* parent, UINT style = BS_PUSHBUTTON);
};

} // namespace avwizard
