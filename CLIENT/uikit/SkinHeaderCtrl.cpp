/*
 * Paints the leading columns of a list header over a picture and leaves the others to Qt.
 * paintEvent lets QHeaderView draw the sections, which calls paintSection for them, and then
 * carries the last column's background on to the right edge. The owner-draw count decides, by
 * logical index, which columns take the skinned path.
 */
#include "SkinHeaderCtrl.h"

#include "SkinBitmap.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QStyleOptionHeader>

CSkinHeaderCtrl::CSkinHeaderCtrl(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{
}

void CSkinHeaderCtrl::SetOwnerDraw(int count)
{
    // The list passes its count at every paint, so an unchanged one must not request another
    // repaint.
    if (count == m_ownerDraw)
        return;
    m_ownerDraw = count;
    viewport()->update();
}

void CSkinHeaderCtrl::DrawBackground(QPainter& p, const QRect& section) const
{
    const QImage background = LoadSkinResource(kBackgroundPicture);
    if (background.isNull())
        return;
    // The width is fixed, so a narrow column cuts the picture instead of squeezing it: a section
    // at 150 gets it from 150 to 1349.
    p.drawImage(QRect(section.left(), section.top(), kBackgroundWidth, section.height()), background);
}

void CSkinHeaderCtrl::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (logicalIndex >= m_ownerDraw) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    painter->save();
    DrawBackground(*painter, rect);
    painter->setFont(QApplication::font());
    painter->setPen(Qt::black);
    const QString text = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    painter->drawText(rect.adjusted(4, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, text);
    painter->restore();
}

// Qt measures every section in bold, room for a highlighted one; this header highlights none and draws its
// labels in the regular font. Measured in bold, a hidden list alone would load the bold Chinese face.
QSize CSkinHeaderCtrl::sectionSizeFromContents(int logicalIndex) const
{
    // Qt's own measuring stays in use when sections are highlighted, since those need the bold
    // width.
    if (highlightSections() || !model())
        return QHeaderView::sectionSizeFromContents(logicalIndex);
    const QVariant hint = model()->headerData(logicalIndex, orientation(), Qt::SizeHintRole);
    if (hint.isValid())
        return hint.toSize();
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.section = logicalIndex;
    const QVariant font = model()->headerData(logicalIndex, orientation(), Qt::FontRole);
    option.fontMetrics = QFontMetrics(font.canConvert<QFont>() ? font.value<QFont>() : this->font());
    option.text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    const QVariant decoration = model()->headerData(logicalIndex, orientation(), Qt::DecorationRole);
    option.icon = decoration.value<QIcon>();
    if (option.icon.isNull())
        option.icon = decoration.value<QPixmap>();
    if (isSortIndicatorShown())
        option.sortIndicator = QStyleOptionHeader::SortDown;
    return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
}

void CSkinHeaderCtrl::paintEvent(QPaintEvent* event)
{
    QHeaderView::paintEvent(event);
    if (count() == 0)
        return;
    const int last = logicalIndex(count() - 1);
    if (last >= m_ownerDraw || isSectionHidden(last))
        return;
    // The stretched background of the last column also covers the empty header after it.
    const int left = sectionViewportPosition(last);
    const int end = left + sectionSize(last);
    if (end >= viewport()->width())
        return;
    QPainter p(viewport());
    // The clip protects the label already painted. With the last section at 300, 100 wide, in a
    // 600 pixel viewport, the picture starts at 300 again but only 400 to 599 changes, so it
    // continues without a seam.
    p.setClipRect(QRect(end, 0, viewport()->width() - end, viewport()->height()));
    DrawBackground(p, QRect(left, 0, sectionSize(last), viewport()->height()));
}
