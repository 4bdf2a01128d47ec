#include "RoomPlacement.h"

QRect RoomWindowPlace(const QRect& workArea, const QRect& mainFrame, const QSize& least)
{
    const QRect covered = workArea.intersected(mainFrame);
    if (covered.isEmpty())
        return workArea;
    const QRect sides[] = {
        QRect(QPoint(workArea.left(), workArea.top()), QPoint(covered.left() - 1, workArea.bottom())),
        QRect(QPoint(covered.right() + 1, workArea.top()), workArea.bottomRight()),
        QRect(workArea.topLeft(), QPoint(workArea.right(), covered.top() - 1)),
        QRect(QPoint(workArea.left(), covered.bottom() + 1), workArea.bottomRight()),
    };
    QRect best;
    for (const QRect& side : sides) {
        if (side.width() < least.width() || side.height() < least.height())
            continue;
        if (best.isNull() || side.width() * side.height() > best.width() * best.height())
            best = side;
    }
    return best.isNull() ? workArea : best;
}
