#pragma once

#include "InterfaceColors.h"
#include "WinTypes.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPixmap>

#include <string>
#include <string_view>

// The byte length of the longest beginning of the GBK text gbk whose width stays below limit; a byte of
// 0x80 or above and the byte after it count as one character, so a character is never cut in half.
std::size_t FitGbkPrefix(std::string_view gbk, const QFontMetrics& fm, int limit);

// A clickable label in the manner of a link: a hand cursor, a colour and underline that can change
// under the mouse, an optional picture before the text and background pictures, a text that ends
// in "..." when it does not fit, and clicked/doubleClicked for its parent.
class CHoverLabel : public QLabel {
    Q_OBJECT

public:
    explicit CHoverLabel(QWidget* parent = nullptr);
    CHoverLabel(const QString& text, QWidget* parent = nullptr);

    void SetTextColor(COLORREF colour) { m_textColor = colour; }
    void SetUnderline(bool on, COLORREF colour);
    void SetBkColor(COLORREF colour) { m_bkColor = colour; }
    void SetUnderlineOnHover(bool on);
    void SetAltColor(COLORREF colour) { m_awayColor = colour; }
    // The numbered skin picture before the text; an unknown one leaves the label without picture.
    void SetBitmap(UINT id);
    void SetBitmap(const QPixmap& picture) { m_bmpPicture = picture; }
    // The GBK text the label draws from now on, in place of its window text.
    void SetLabelText(const char* text);
    void SetBorder(bool on) { m_border = on; }
    void SetBorderColor(COLORREF colour) { m_borderColor = colour; }

    bool IsHover() const { return m_hover; }
    bool IsToggled() const { return m_toggled; }
    bool IsMouseAway() const { return m_mouseAway; }
    bool HasUnderline() const { return m_underline; }
    COLORREF TextColor() const { return m_textColor; }
    // Where the text starts for the current state and size.
    int TextStartX() const;

    QPixmap m_bmpNormalBk;
    QPixmap m_bmpHoverBk;
    QPixmap m_bmpToggledBk;
    QPixmap m_bmpHover;
    QPixmap m_bmpToggled;

signals:
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void EndHover();
    const std::string& LabelText();
    // The picture shown before the text now and whether it is stretched to the label's height.
    const QPixmap* StatePicture(bool& stretched) const;

    bool m_border = false;
    bool m_toggled = false;
    bool m_hover = false;
    bool m_underline = false;
    bool m_savedUnderline = false;
    bool m_underlineOnHover = false;
    bool m_colorOnHover = true;
    QPixmap m_bmpPicture;
    COLORREF m_textColor = MakeColorRef(0, 0, 0);
    COLORREF m_borderColor = MakeColorRef(0, 0, 0);
    COLORREF m_bkColor = MakeColorRef(255, 255, 255);
    COLORREF m_underlineColor = MakeColorRef(0, 0, 255);
    COLORREF m_savedTextColor = 0;
    bool m_mouseAway = true;
    COLORREF m_awayColor = MakeColorRef(240, 243, 250);
    std::string m_labelText; // GBK
    bool m_textSet = false;
};
