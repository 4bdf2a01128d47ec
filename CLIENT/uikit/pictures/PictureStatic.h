#pragma once

#include "InterfaceColors.h"

#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>

// A strip that stretches a numbered skin picture over its whole area and writes a short text over it,
// starting at its top-left corner.
class CPictureStatic : public QWidget {
    Q_OBJECT

public:
    explicit CPictureStatic(QWidget* parent = nullptr);

    // Replaces the picture by the numbered one; whether it loaded. Nothing is repainted.
    bool SetBitmap(unsigned resourceId);
    void SetText(const QString& text);
    const QString& Text() const { return m_strText; }
    bool Loaded() const { return m_bLoaded; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_bitmap;
    bool m_bLoaded = false;
    QString m_strText;
    QFont m_font;
    COLORREF m_clrText = MakeColorRef(0, 0, 0);
};
