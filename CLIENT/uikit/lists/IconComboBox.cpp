/*
 * Offers icons as choices, each item carrying its pixmap in the decoration role and its number in
 * a role of its own. The delegate draws the rows of the open list, while paintEvent draws the
 * closed field; both go through DrawIcon, so the icon sits alike in each. DDX_IconComboIndex
 * copies the number between a variable and the selection.
 */
#include "IconComboBox.h"

#include "SystemColors.h"

#include <QPainter>
#include <QStyledItemDelegate>
#include <QStylePainter>

namespace {

constexpr int kValueRole = Qt::UserRole;
constexpr int kFieldHeight = 18;

// Scales the pixmap to 32 by 32 whatever its own size, one pixel in from the top left; with a
// pixel below as well this makes the 34 pixel row.
void DrawIcon(QPainter& p, const QRect& rect, const QVariant& icon)
{
    const QPixmap pixmap = icon.value<QPixmap>();
    if (!pixmap.isNull())
        p.drawPixmap(QRect(rect.left() + 1, rect.top() + 1, CSmallIconComboBox::kIconSize,
                         CSmallIconComboBox::kIconSize),
            pixmap);
}

class IconItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), CSmallIconComboBox::kItemHeight};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect,
            selected ? ColorRefToQColor(GetSysColor(COLOR_HIGHLIGHT)) : QColor(255, 255, 255));
        DrawIcon(*painter, option.rect, index.data(Qt::DecorationRole));
    }
};

} // namespace

CSmallIconComboBox::CSmallIconComboBox(QWidget* parent)
    : CSmallIconComboBox(kFieldHeight, parent)
{
}

CSmallIconComboBox::CSmallIconComboBox(int fieldHeight, QWidget* parent)
    : QComboBox(parent),
      m_fieldHeight(fieldHeight)
{
    // Having the combo box as parent, the delegate is deleted along with it.
    setItemDelegate(new IconItemDelegate(this));
    setIconSize(QSize(kIconSize, kIconSize));
    // Gives a total height of 24 for the small box and 40 for the large one.
    setFixedHeight(fieldHeight + 6);
}

int CSmallIconComboBox::AddIconItem(const QPixmap& icon, quint32 value)
{
    // The text stays empty because the item is shown by its icon alone.
    addItem(QString());
    const int index = count() - 1;
    setItemData(index, icon, Qt::DecorationRole);
    setItemData(index, value, kValueRole);
    return index;
}

quint32 CSmallIconComboBox::GetSelectedValue() const
{
    const int index = currentIndex();
    // A result of 0 can also be a stored value of 0, so it does not prove that nothing is
    // selected.
    return index < 0 ? 0 : itemData(index, kValueRole).toUInt();
}

int CSmallIconComboBox::SelectValue(quint32 value)
{
    for (int i = 0; i < count(); ++i) {
        const QVariant held = itemData(i, kValueRole);
        // An item without a value would convert to 0 and wrongly match a search for 0.
        if (held.isValid() && held.toUInt() == value) {
            setCurrentIndex(i);
            return i;
        }
    }
    return -1;
}

void CSmallIconComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // With text and icon emptied, the style draws just the frame and arrow, and the icon is added
    // by hand below.
    option.currentText.clear();
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The icon is taller than the small field: in 18 pixels, starting one down, its top 17 rows
    // show.
    painter.setClipRect(field);
    painter.fillRect(field, QColor(255, 255, 255));
    if (currentIndex() >= 0)
        DrawIcon(painter, field, itemData(currentIndex(), Qt::DecorationRole));
}

CLargeIconComboBox::CLargeIconComboBox(QWidget* parent)
    : CSmallIconComboBox(kItemHeight, parent)
{
}

void DDX_IconComboIndex(bool saveAndValidate, CSmallIconComboBox* combo, quint32& value)
{
    if (!combo) {
        qWarning("icon combo box: no control to exchange the value with");
        return;
    }
    if (saveAndValidate)
        value = combo->GetSelectedValue();
    else
        combo->SelectValue(value);
}
