#pragma once

#include <QLabel>

// A name that gives way in a small window: where it does not fit it is cut with "…" and the whole name
// becomes its tool tip, instead of being clipped in the middle of a character.
class CElidedLabel : public QLabel {
public:
    CElidedLabel(const QString& text, int leastWidth, QWidget* parent);

    const QString& FullText() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fit();

    QString m_text;
    int m_leastWidth;
};
