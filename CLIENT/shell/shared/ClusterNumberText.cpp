#include "ClusterNumberText.h"

QString ClusterNumberText(std::uint32_t majorid, std::uint32_t minorid)
{
    return QStringLiteral("%1%2").arg(majorid).arg(minorid, 2, 10, QLatin1Char('0'));
}
