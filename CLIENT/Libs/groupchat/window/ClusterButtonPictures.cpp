#include "ClusterButtonPictures.h"

#include "buttons/BitmapRgnButton.h"

#include <QString>

bool LoadClusterButtonPictures(CBitmapRgnButton& button, const QString& name)
{
    const auto picture = [&name](const char* look) {
        return QStringLiteral(":/groupchat/%1_%2.bmp").arg(name, QLatin1String(look));
    };
    return button.LoadBitmapFiles(picture("normal"), picture("down"), picture("hover"), QString(), QString());
}
