#pragma once

#include "InterfaceColors.h"
#include "WinTypes.h"

#include <QPixmap>
#include <QPushButton>

// A flat button with an icon and left-aligned text: the text turns red under the mouse, a pressed button shows
// a thin sunken frame, and a selected button keeps a pale blue filled frame through presses and hovering.
class CHoverIconButton : public QPushButton {
    Q_OBJECT

public:
    enum State {
        kStateNormal = 0,
        kStatePressed = 1,
        kStateHover = 2,
        kStateSelected = 4,
    };

    // Out id -2 gives a grey copy of the in icon as the out icon.
    static constexpr int kGreyOutIcon = -2;

    explicit CHoverIconButton(QWidget* parent = nullptr);
    CHoverIconButton(const QString& text, QWidget* parent = nullptr);

    // Numbered skin icons (out 0: none, kGreyOutIcon: grey copy of in). 1 when the in icon cannot be read (it
    // is logged and the button keeps no icon), else 0.
    int SetIcons(UINT inId, int outId);
    // A null in icon only repaints.
    int SetIcons(const QPixmap& in, const QPixmap& out);
    // 4 selects the button, 0 clears it (any value becomes the state).
    void SetSelected(int state);

    int GetState() const { return m_state; }
    bool IsSelected() const { return m_state == kStateSelected; }
    bool IsHoverWhileSelected() const { return m_hoverSelected; }
    const QPixmap& InIcon() const { return m_iconIn; }
    const QPixmap& OutIcon() const { return m_iconOut; }
    // Where the text starts for the current icon.
    int TextLeft() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void Init();

    int m_state = kStateNormal;
    QPixmap m_iconIn;
    QPixmap m_iconOut; // kept for the callers; only the in icon is drawn
    COLORREF m_frameColor = MakeColorRef(182, 199, 236);
    bool m_hoverSelected = false;
};
