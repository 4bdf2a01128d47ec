#pragma once

#include "InterfaceColors.h"

#include <QPushButton>

// What the toolkit's flat push buttons share: six colours (background and text under the mouse or pressed,
// at rest, and focused), the settings of a dialog template's style (check box, default button), and a hover
// look that ends when the mouse leaves, the focus goes, the button is disabled or its window deactivated.
class CFlatButton : public QPushButton {
    Q_OBJECT

public:
    enum ColorIndex {
        kBkColorIn,   // background under the mouse or pressed
        kFgColorIn,
        kBkColorOut,  // background at rest
        kFgColorOut,
        kBkColorFocus,
        kFgColorFocus,
        kColorCount,
    };

    // Button types of a dialog template's style bits.
    static constexpr unsigned kTypePushButton = 0x00;
    static constexpr unsigned kTypeDefPushButton = 0x01;
    static constexpr unsigned kTypeMask = 0x1F;

    // Takes the settings a dialog template gives the button: bit 0x02 of the type makes it a check
    // box, the default push button type makes it the default button.
    void ApplyTemplateStyle(unsigned style);
    // Type 1 makes it the default button, 0 an ordinary one; other types leave that as it is.
    void SetButtonStyle(unsigned style);
    bool IsDefaultButton() const { return m_default; }
    bool IsCheckBoxMode() const { return m_checkBoxMode; }
    bool IsMouseOver() const { return m_mouseOver; }

protected:
    explicit CFlatButton(const QString& text, QWidget* parent);

    // The background for the state: in when hovered or pressed, else focus when focused, else out.
    QColor BackgroundColor() const;
    void CancelHover();
    // Whether the button shows a hover look at all.
    virtual bool TracksHover() const { return true; }

    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

    bool m_mouseOver = false;
    bool m_pressed = false;
    bool m_focused = false;
    bool m_disabled = false;
    bool m_default = false;
    bool m_checkBoxMode = false;
    COLORREF m_colors[kColorCount] = {};
};
