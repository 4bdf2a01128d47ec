#pragma once

#include <QImage>
#include <QWidget>

// The picture a video display shows inside a window: a child widget over the display's rectangle that
// paints the latest picture stretched to its size. Mouse input goes through to the window beneath.
class CVideoFrameView final : public QWidget {
public:
    explicit CVideoFrameView(QWidget* window);

    void SetPicture(QImage picture);
    const QImage& Picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};
