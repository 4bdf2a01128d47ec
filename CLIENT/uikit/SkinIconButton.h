#pragma once

#include "InterfaceColors.h"
#include "SkinBitmap.h"

#include <QPixmap>
#include <QPushButton>

// A flat button with an icon and, to its right, its text: a light rounded face at rest (or a skin
// picture with a stretched middle), a white face with a blue frame under the mouse, and icon and
// text one pixel down and right while pressed.
class CSkinIconButton : public QPushButton {
    Q_OBJECT

public:
    explicit CSkinIconButton(QWidget* parent = nullptr);
    CSkinIconButton(const QString& text, QWidget* parent = nullptr);

    // Loads a numbered skin icon; an unknown or missing one leaves the button without icon.
    void SetIcon(unsigned id);
    // Loads an icon file (.ico or any picture format); a missing or damaged one leaves no icon.
    void SetIconFile(const QString& path);
    void SetIconPixmap(const QPixmap& icon);
    void SetIconSize(int width, int height);
    void SetIconOffset(int x, int y);
    void SetBkColor(COLORREF colour) { m_normalColor = colour; }
    void SetFillColor(COLORREF colour) { m_fillColor = colour; }
    void SetCornerSize(int width, int height);
    void SetTooltipText(const QString& text);

    bool IsHover() const { return m_hover; }
    bool HasIcon() const { return !m_icon.isNull(); }
    // Where the text and the icon go, at rest or pressed.
    QRect TextRect(bool pressed) const;
    QPoint IconPos(bool pressed) const;

    // Optional picture of the face at rest; the owner loads it.
    CSkinBitmap m_skin;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void DrawRestFace(QPainter& p, const QRect& face, const QPoint& iconAt);
    void DrawHoverFace(QPainter& p, const QRect& face, const QPoint& iconAt);
    void DrawIcon(QPainter& p, const QPoint& at);

    QString m_tooltipText;
    QPixmap m_icon;
    COLORREF m_normalColor = MakeColorRef(240, 245, 251);
    COLORREF m_hoverColor = MakeColorRef(255, 255, 255);
    COLORREF m_hoverFrameColor = MakeColorRef(148, 178, 231);
    COLORREF m_textColor = MakeColorRef(49, 73, 148);
    COLORREF m_fillColor = MakeColorRef(255, 255, 255);
    bool m_hover = false;
    int m_iconWidth = 20;
    int m_iconHeight = 20;
    int m_iconOffsetX = 0;
    int m_iconOffsetY = 0;
    COLORREF m_transparentColor = MakeColorRef(255, 0, 255);
    int m_cornerWidth = 0;
    int m_cornerHeight = 0;
};
