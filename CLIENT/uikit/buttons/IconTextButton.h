#pragma once

#include "FlatButton.h"

#include <QPixmap>

// A flat push button with an icon and its text: no border at rest, raised under the mouse, sunken while
// pressed; the icon stands 3 pixels from the left before the text, or centred without text. The text is
// centred and left out when it is wider than the room beside the icon. In check-box mode a click toggles a
// checked state that keeps the pressed look.
class CIconTextButton : public CFlatButton {
    Q_OBJECT

public:
    explicit CIconTextButton(QWidget* parent = nullptr);
    CIconTextButton(const QString& text, QWidget* parent = nullptr);

    // Icons are values: a new one simply replaces the one before. A null in icon only repaints.
    int SetIcon(const QPixmap& in, const QPixmap& out = QPixmap());

    bool IsChecked() const { return m_checked; }
    // The pressed look as a mark the owner sets, whatever the mouse does (a running activity).
    void SetSelectedLook(bool on);
    bool HasSelectedLook() const { return m_selectedLook; }
    const QPixmap& InIcon() const { return m_iconIn; }
    // Where the icon goes and how much room it leaves the text, for the current size and title.
    QRect IconRect(const QSize& icon, bool hasTitle, bool pressed, QRect& caption) const;

protected:
    virtual int OnDrawBackground(QPainter& p, const QRect& r);
    virtual int OnDrawBorder(QPainter& p, const QRect& r);

    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void OnClicked();
    const QPixmap& CurrentIcon() const;
    void DrawTitle(QPainter& p, QRect caption);

    bool m_checked = false;
    bool m_selectedLook = false;
    QPixmap m_iconIn;
    QPixmap m_iconOut;
};
