#include "SkinListCtrl.h"

#include "SkinHeaderCtrl.h"

CSkinListCtrl::CSkinListCtrl(QWidget* parent)
    : QTreeWidget(parent),
      m_header(new CSkinHeaderCtrl(this))
{
    setHeader(m_header);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
}

void CSkinListCtrl::paintEvent(QPaintEvent* event)
{
    // The owner may have inserted columns since the last paint.
    m_header->SetOwnerDraw(m_nOwnerDrawColumns);
    QTreeWidget::paintEvent(event);
}
