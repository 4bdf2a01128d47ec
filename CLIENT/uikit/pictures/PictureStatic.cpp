/*
 * A widget that shows a numbered skin picture stretched over its whole area with a line of text on
 * top.
 */
#include "PictureStatic.h"

#include "SkinBitmap.h"
#include "ToolkitFont.h"

#include <QPainter>

CPictureStatic::CPictureStatic(QWidget* parent)
    : QWidget(parent),
      m_font(ToolkitFont(12))
{
}

bool CPictureStatic::SetBitmap(unsigned resourceId)
{
    m_bitmap = LoadSkinResource(resourceId);
    m_bLoaded = !m_bitmap.isNull();
    if (!m_bLoaded)
        qWarning("picture strip: no picture numbered %u", resourceId);
    return m_bLoaded;
}

void CPictureStatic::SetText(const QString& text)
{
    m_strText = text;
    update();
}

void CPictureStatic::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(m_font);
    // The picture goes first because it covers the whole widget and would hide text drawn before
    // it.
    if (m_bLoaded)
        p.drawImage(rect(), m_bitmap);
    p.setPen(ColorRefToQColor(m_clrText));
    p.drawText(rect().adjusted(3, 3, 0, 0), Qt::AlignLeft | Qt::AlignTop, m_strText);
}
