#pragma once

#include "InterfaceColors.h"
#include "WinTypes.h"

#include <QImage>
#include <QPushButton>
#include <QRegion>
#include <QString>

class CColorTip;

// The window shape of a mask picture: every run of pixels of another colour than transparent, row by row,
// including a run that reaches the row's end. Empty for an empty or all-transparent mask.
QRegion BitmapToRegion(const QImage& mask, COLORREF transparent);

// A push button drawn entirely from pictures: normal, pressed, hover and disabled looks, and optionally a
// mask whose non-white pixels give the button its shape. Its text stands centred over the picture.
class CBitmapRgnButton : public QPushButton {
    Q_OBJECT

public:
    enum ImageMode {
        kImageNatural = 0,   // natural size; a mask also sizes the button
        kImageStretched = 1, // stretched over the button
        kImageTiled = 2,     // tiled from the top-left
    };

    explicit CBitmapRgnButton(QWidget* parent = nullptr);
    CBitmapRgnButton(const QString& text, QWidget* parent = nullptr);
    ~CBitmapRgnButton() override;

    // Replaces every picture with the numbered skin pictures (0: none; a disabled id of 0 takes the normal
    // picture). The mode is kept to 0..2 and the focus inset to 0 or more. A picture that cannot be read is
    // left out with a log line; false when any was.
    bool LoadBitmaps(UINT normal, UINT pressed, UINT hover, UINT disabled, UINT mask, short imageMode = 1,
        short drawEdge = 0, short focusInset = 0);
    // The same from picture files (absolute or relative to the program folder; empty: none).
    bool LoadBitmapFiles(const QString& normal, const QString& pressed, const QString& hover,
        const QString& disabled, const QString& mask, short imageMode = 1, short drawEdge = 0,
        short focusInset = 0);

    void SetTooltipText(const QString& text);
    CColorTip* Tooltip() const { return m_tooltip; }

    // The normal picture's size as loaded; the owner lays its buttons out with it.
    int GetBitmapWidth() const { return m_imageWidth; }
    int GetBitmapHeight() const { return m_imageHeight; }
    int ImageMode() const { return m_imageMode; }
    bool IsHover() const { return m_hover; }
    // A lit button wears its hover picture without the pointer over it, so it can blink for attention.
    void SetLit(bool lit);
    bool IsLit() const { return m_lit; }
    bool IsPressTracking() const { return m_pressTracking; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // Inside the shape, not just inside the rectangle: pressing and dragging follow the picture's outline.
    bool hitButton(const QPoint& pos) const override;

private:
    struct Picture {
        QImage image;
        QString path; // the file it came from (file form only), read again while the image is missing
    };
    struct Pictures {
        Picture normal, pressed, disabled, mask, hover;
    };

    void Init();
    void Apply(Pictures pictures, short imageMode, short drawEdge, short focusInset);
    void ApplyShape();
    const QImage& Image(Picture& picture);
    void DrawImage(QPainter& p, const QRect& r, const QImage& image);
    void DrawFace(QPainter& p, const QRect& r, Picture& picture, bool sunken);
    void HideTip();

    bool m_hover = false;
    bool m_lit = false;
    bool m_pressTracking = false;
    CColorTip* m_tooltip = nullptr;
    Pictures m_pictures;
    int m_focusInset = 0;
    COLORREF m_textColor;
    QRegion m_region; // the mask's shape; the button shows the part inside its rectangle
    bool m_drawEdge = false;
    int m_imageMode = kImageStretched;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
};
