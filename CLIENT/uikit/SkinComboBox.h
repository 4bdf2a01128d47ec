#pragma once

#include <QComboBox>
#include <QFont>
#include <QRect>

// A drop-down list painted flat: a one-pixel frame in the interface's frame colour, a picture drop
// button that lights up under the mouse, and the selected text.
class CSkinComboBox : public QComboBox {
    Q_OBJECT

public:
    static constexpr unsigned kDropHoverPicture = 748;
    static constexpr unsigned kDropPicture = 749;

    explicit CSkinComboBox(QWidget* parent = nullptr);

    bool IsDropHover() const { return m_hover; }
    // Where the drop button was last painted.
    QRect DropButtonRect() const { return m_dropRect; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_hover = false;
    QRect m_dropRect;
    QFont m_font;
};
