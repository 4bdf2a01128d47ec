/*
 * Gives each page an object name built from its template number, attaches it hidden to a parent,
 * refusing a null one, and paints it white.
 */
#include "SectionPages.h"

#include "InterfaceColors.h"

#include <QPainter>

CSectionPage::CSectionPage(int templateId, QWidget* parent)
    : QWidget(parent), m_templateId(templateId)
{
    setObjectName(QStringLiteral("page%1").arg(templateId));
}

bool CSectionPage::Create(QWidget* parent)
{
    if (!parent)
        return false;
    setParent(parent);
    hide();
    return true;
}

void CSectionPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
}
