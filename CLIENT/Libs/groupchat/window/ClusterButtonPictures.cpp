/*
 * Turns a table of button entries into child buttons of a bar, each with its pictures, tooltip and
 * click handler.
 */
#include "ClusterButtonPictures.h"

#include "buttons/BitmapRgnButton.h"

#include <QString>

bool LoadClusterButtonPictures(CBitmapRgnButton& button, const QString& name)
{
    const auto picture = [&name](const char* look) {
        // Name "send" with look "down" gives ":/groupchat/send_down.bmp".
        return QStringLiteral(":/groupchat/%1_%2.bmp").arg(name, QLatin1String(look));
    };
    return button.LoadBitmapFiles(picture("normal"), picture("down"), picture("hover"), QString(), QString());
}

void AddClusterBarButtons(QWidget& bar, const QString& namePrefix, std::initializer_list<ClusterBarButton> buttons,
                          const std::function<void(int)>& onClick)
{
    for (const ClusterBarButton& spec : buttons) {
        auto* button = new CBitmapRgnButton(&bar);
        button->setObjectName(namePrefix + QString::number(spec.id));
        LoadClusterButtonPictures(*button, QString::fromLatin1(spec.picture));
        button->SetTooltipText(QString::fromUtf8(spec.tip));
        // Copied because spec refers into the caller's list, which a later click can outlive.
        const int id = spec.id;
        QObject::connect(button, &QPushButton::clicked, &bar, [onClick, id] { onClick(id); });
    }
}
