#pragma once

#include <QImage>
#include <QTextEdit>

// The capture window's tip box: read-only text over its own picture, sized to that picture.
class CCaptureTipEdit : public QTextEdit {
    Q_OBJECT

public:
    static constexpr int kFallbackWidth = 220;
    static constexpr int kFallbackHeight = 168;

    explicit CCaptureTipEdit(QWidget* parent);

    // 0 at the left of the screen, 1 at the right.
    int m_nSide = 0;

    QSize PictureSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_back;
};
