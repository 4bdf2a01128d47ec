/*
 * Turns the mouse position into one of three choices and shows the matching picture. Pictures are
 * numbered by selected third times 3 plus hovered third, counted from the first one.
 */
#include "HoverBitmapStatic.h"

#include "SkinBitmap.h"

#include <QMouseEvent>

CHoverBitmapStatic::CHoverBitmapStatic(QWidget* parent)
    : QLabel(parent)
{
    setMouseTracking(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ShowPicture(kFirstPicture);
}

// At width 100 a third is 33: x up to 32 is left, 33 to 66 middle, and 67 onwards right.
int CHoverBitmapStatic::ThirdAt(int x) const
{
    const int third = width() / 3;
    if (x < third)
        return 0;
    if (x > 2 * third)
        return 2;
    return 1;
}

void CHoverBitmapStatic::ShowPicture(UINT id)
{
    // Moves within one third stop here without loading the picture again.
    if (id == m_pictureId)
        return;
    m_pictureId = id;
    const QImage picture = LoadSkinResource(id);
    if (picture.isNull())
        qWarning("three-choice picture: skin picture %u cannot be read", id);
    setPixmap(QPixmap::fromImage(picture));
}

void CHoverBitmapStatic::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_selected = ThirdAt(event->position().toPoint().x());
        // Selected and hovered third are equal after a click, so 3 times plus 1 times becomes 4:
        // the middle gives 477.
        ShowPicture(kFirstPicture + 4 * m_selected);
        emit clicked();
    }
    event->accept();
}

void CHoverBitmapStatic::mouseMoveEvent(QMouseEvent* event)
{
    ShowPicture(kFirstPicture + 3 * m_selected + ThirdAt(event->position().toPoint().x()));
    event->accept();
}

void CHoverBitmapStatic::leaveEvent(QEvent* event)
{
    ShowPicture(kFirstPicture + 4 * m_selected);
    QLabel::leaveEvent(event);
}
