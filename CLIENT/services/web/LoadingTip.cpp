#include "LoadingTip.h"

#include "SkinStatic.h"

#include <QSize>

CSkinStatic* CreateLoadingTip(QWidget* parent)
{
    auto* tip = new CSkinStatic(QStringLiteral("正在加载...."), parent);
    tip->setObjectName(QStringLiteral("loadingTip"));
    tip->SetTransparent(true);
    tip->setGeometry(0, 0, 80, 15);
    tip->hide();
    return tip;
}

void CentreLoadingTip(CSkinStatic& tip, const QSize& client)
{
    tip.setGeometry(client.width() / 2 - 40, client.height() / 2 - 8, 80, 16);
}
