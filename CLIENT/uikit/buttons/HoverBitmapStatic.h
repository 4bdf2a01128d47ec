#pragma once

#include "WinTypes.h"

#include <QLabel>

// A picture of three side-by-side choices: a click selects the third under the mouse, and hovering shows which
// third a click would choose. The nine skin pictures 473..481 show every pairing of selected and hovered third.
class CHoverBitmapStatic : public QLabel {
    Q_OBJECT

public:
    static constexpr UINT kFirstPicture = 473;

    explicit CHoverBitmapStatic(QWidget* parent = nullptr);

    // 0 left, 1 middle, 2 right, for a point x on the control.
    int ThirdAt(int x) const;
    int GetSelected() const { return m_selected; }
    UINT PictureId() const { return m_pictureId; }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void ShowPicture(UINT id);

    int m_selected = 0;
    UINT m_pictureId = 0;
};
