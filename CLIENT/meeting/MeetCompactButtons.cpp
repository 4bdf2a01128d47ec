/*
 * Sizes push buttons by their text or picture, so that a row of them stays narrow.
 */
#include "MeetCompactButtons.h"

#include "SkinBitmap.h"

#include <QFontMetrics>
#include <QIcon>
#include <QPixmap>
#include <QPushButton>

namespace {

constexpr int kTextPadding = 16;
constexpr int kImagePadding = 10;

} // namespace

void LetShrinkToText(QPushButton& button)
{
    // The '&' of a shortcut mark takes no width. Text of 30 pixels beside a 16 pixel icon gives a
    // minimum of 30 + 26 + 16 = 72.
    const int text = button.fontMetrics().horizontalAdvance(button.text().remove(u'&'));
    const int picture = button.icon().isNull() ? 0 : button.iconSize().width() + kImagePadding;
    button.setMinimumWidth(text + picture + kTextPadding);
}

QPushButton* MakeImageButton(QWidget* parent, int control, const QString& name, unsigned icon)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("button%1").arg(control));
    button->setToolTip(name);
    // Otherwise Enter in a dialog could press this button.
    button->setAutoDefault(false);
    const QImage picture = LoadSkinResource(icon);
    if (picture.isNull()) {
        button->setText(name);
        LetShrinkToText(*button);
        return button;
    }
    button->setIcon(QIcon(QPixmap::fromImage(picture)));
    button->setIconSize(picture.size());
    // A picture 24 pixels wide gives a fixed width of 24 + 10 + 8 = 42.
    button->setFixedWidth(picture.width() + kImagePadding + kTextPadding / 2);
    return button;
}
