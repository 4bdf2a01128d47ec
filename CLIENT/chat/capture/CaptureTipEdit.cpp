/*
 * Shows text over a bitmap from the skins folder by painting the picture first and letting
 * QTextEdit draw on top.
 */
#include "CaptureTipEdit.h"

#include "AppFolder.h"

#include <QPainter>

CCaptureTipEdit::CCaptureTipEdit(QWidget* parent)
    : QTextEdit(parent),
      m_back(QString::fromStdString(GetAppPath("skins/CatchScr/backnew.bmp")))
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    // The picture shows through the text.
    viewport()->setAutoFillBackground(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, QColor(102, 51, 0));
    palette.setColor(QPalette::Base, Qt::transparent);
    setPalette(palette);
    resize(PictureSize());
}

QSize CCaptureTipEdit::PictureSize() const
{
    // Without a loadable bitmap the box takes a fixed size, and paintEvent fills it with a plain
    // colour.
    return m_back.isNull() ? QSize(kFallbackWidth, kFallbackHeight) : m_back.size();
}

void CCaptureTipEdit::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before QTextEdit starts its own; a widget can have
        // only one active painter at a time.
        QPainter p(viewport());
        if (m_back.isNull())
            p.fillRect(viewport()->rect(), QColor(255, 250, 226));
        else
            p.drawImage(QPoint(0, 0), m_back);
    }
    QTextEdit::paintEvent(event);
}
