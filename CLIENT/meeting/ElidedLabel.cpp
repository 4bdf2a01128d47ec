/*
 * Keeps the whole text apart from what QLabel displays and cuts it anew at each resize, so a label
 * that grows shows more of its text again.
 */
#include "ElidedLabel.h"

#include <QFontMetrics>
#include <QResizeEvent>

CElidedLabel::CElidedLabel(const QString& text, int leastWidth, QWidget* parent)
    : QLabel(text, parent), m_text(text), m_leastWidth(leastWidth)
{
}

// Measured on the whole text; with the shortened one, a cut label would never ask for its full
// width again.
QSize CElidedLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const int width = fontMetrics().horizontalAdvance(m_text) + margins.left() + margins.right() + 2 * margin();
    return {width, QLabel::sizeHint().height()};
}

QSize CElidedLabel::minimumSizeHint() const
{
    return {m_leastWidth, QLabel::minimumSizeHint().height()};
}

void CElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    Fit();
}

void CElidedLabel::Fit()
{
    const QString shown = fontMetrics().elidedText(m_text, Qt::ElideRight, contentsRect().width() - 2 * margin());
    if (shown != text())
        setText(shown);
    setToolTip(shown == m_text ? QString() : m_text);
}
