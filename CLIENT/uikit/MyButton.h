#pragma once

#include "FlatButton.h"
#include "InterfaceColors.h"

#include <QImage>
#include <QPixmap>
#include <QString>

class QMenu;

// The toolkit's owner-drawn push button: flat with a hover border, optional idle and hover images,
// centred word-wrapped text, tooltip, check-box mode, a popup menu or web address on a click, and a
// window shape with rounded corners.
class CMyButton : public CFlatButton {
    Q_OBJECT

public:
    enum ImageAlign {
        kAlignHoriz = 0,       // image left of the text
        kAlignVert = 1,        // image above the text
        kAlignHorizRight = 2,  // image right of the text
    };

    explicit CMyButton(QWidget* parent = nullptr);
    CMyButton(const QString& text, QWidget* parent = nullptr);
    ~CMyButton() override;

    // Images shown at rest (out) and under the mouse or pressed (in); a null out image shows the in image.
    void SetIcon(const QPixmap& in, const QPixmap& out = QPixmap());
    // The out image becomes a grey copy of the in image.
    void SetIconGreyOut(const QPixmap& in);
    void SetBitmaps(const QImage& in, COLORREF inKey, const QImage& out = QImage(), COLORREF outKey = 0);

    virtual void SetCheck(bool checked, bool repaint = true);
    bool GetCheck() const { return m_checked; }

    void SetDefaultColors(bool repaint = true);
    void SetColor(ColorIndex index, COLORREF colour, bool repaint = true);
    COLORREF GetColor(ColorIndex index) const { return m_colors[index]; }
    void SetTooltipText(const QString& text, bool activate = true);
    // Keeps at most 259 characters.
    void SetURL(const QString& url);
    const QString& GetURL() const { return m_url; }
    // Pops up the menu on a click; the chosen action's data (an int) comes back as MenuCommand.
    void SetMenu(QMenu* menu);
    void SetFlat(bool flat) { m_flat = flat; update(); }
    void SetAlign(ImageAlign align) { m_align = align; update(); }
    void SetTransparent(bool transparent) { m_transparent = transparent; update(); }
    void SetAlwaysTrack(bool always) { m_alwaysTrack = always; }
    void SetDrawBorder(bool draw) { m_drawBorder = draw; update(); }
    void SetFlatFocus(bool draw) { m_drawFlatFocus = draw; update(); }
    void SetBtnCursor(const QCursor& cursor) { setCursor(cursor); }

    // Where an image of this size goes, and how the text rectangle makes room for it.
    QRect ImageRect(const QSize& image, bool hasTitle, bool pressed, QRect& caption) const;

    // The idle-look grey of an icon: every pixel that is not black becomes its luminance.
    static QPixmap GreyIcon(const QPixmap& icon);
    // An icon at its top-left corner; disabled, a faint grey copy.
    static void DrawStateIcon(QPainter& p, const QPoint& at, const QPixmap& icon, bool disabled);
    // A word-wrapped title centred in caption: embossed when disabled, else in colour.
    static void DrawCentredTitle(QPainter& p, const QRect& caption, const QString& title, bool disabled,
        const QColor& colour);

signals:
    void MenuCommand(int id);

protected:
    virtual void OnDrawBackground(QPainter& p, const QRect& r);
    virtual void OnDrawBorder(QPainter& p, const QRect& r);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    bool TracksHover() const override { return m_flat; }

    bool IsPressed() const;
    bool m_flat = true;
    bool m_transparent = false;
    bool m_noFocusFrame = false;

private:
    struct ImageEntry {
        QPixmap icon;
        QImage bitmap;
        COLORREF key = 0;
    };

    void Init();
    void OnClicked();
    void TrackHover(const QPoint& pos);
    void DrawItem(QPainter& p);
    void DrawTheIcon(QPainter& p, bool hasTitle, QRect& caption);
    void DrawTheBitmap(QPainter& p, bool hasTitle, QRect& caption);
    void DrawTitle(QPainter& p, QRect caption);
    const ImageEntry& CurrentImage(bool isIcon) const;

    ImageAlign m_align = kAlignHoriz;
    bool m_drawBorder = true;
    bool m_drawFlatFocus = false;
    bool m_menuShown = false;
    bool m_showDisabledBitmap = true;
    bool m_checked = false;
    QMenu* m_menu = nullptr;
    QString m_tooltip;
    bool m_alwaysTrack = true;
    QString m_url;
    ImageEntry m_in;
    ImageEntry m_out;
};

// The standard push button of the dialogs: a rounded gradient face whose ring colour shows idle,
// focus or default, hover, pressed and disabled.
class CThemedButton : public CMyButton {
    Q_OBJECT

public:
    explicit CThemedButton(QWidget* parent = nullptr);
    CThemedButton(const QString& text, QWidget* parent = nullptr);

    struct FaceColors {
        QColor ringTop, ringBottom, innerTop, innerBottom;
        int innerLeftInset;
    };
    // The face colours for a state; later states win (disabled over pressed over hover over focus).
    static FaceColors FaceFor(bool focusedOrDefault, bool hover, bool pressed, bool disabled);

protected:
    void OnDrawBackground(QPainter& p, const QRect& r) override;
    void OnDrawBorder(QPainter& p, const QRect& r) override;
};
