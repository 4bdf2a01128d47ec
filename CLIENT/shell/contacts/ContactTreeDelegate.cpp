/*
 * Draws one row of the contact tree and supplies the line edit for its in-place rename. TextBox is
 * the measure that painting and the edit share, so the edit opens exactly where the name stood.
 * The edit takes its starting text from the tree when it is created, and the two empty data
 * overrides keep Qt's default transfer from touching that text or writing the model behind the
 * tree's back.
 */
#include "ContactTreeDelegate.h"

#include "ContactTreeCtrl.h"
#include "DrawHelpers.h"
#include "GbkText.h"
#include "SystemColors.h"
#include "ToolkitFont.h"

#include <QLineEdit>
#include <QPainter>
#include <QValidator>

#include <algorithm>

namespace {

// Refuses a text whose GBK form is longer than the limit, as the edit of a byte-counting tree would.
class GbkLengthValidator : public QValidator {
public:
    GbkLengthValidator(int limit, QObject* parent)
        : QValidator(parent),
          m_limit(limit)
    {
    }

    State validate(QString& input, int&) const override
    {
        // Invalid, rather than Intermediate, makes the line edit refuse the keystroke at once.
        // With a limit of 32, sixteen Chinese characters of two bytes each fit and a seventeenth
        // would make 34.
        return static_cast<int>(QStringToGbk(input).size()) <= m_limit ? Acceptable : Invalid;
    }

private:
    int m_limit;
};

// The edit starts a little wider than the name, so that typing does not scroll it at once.
const QString kEditSlack = QStringLiteral("      ");

} // namespace

CContactTreeDelegate::CContactTreeDelegate(CContactTreeCtrl* tree)
    : QStyledItemDelegate(tree),
      m_tree(tree)
{
}

QRect CContactTreeDelegate::TextBox(const QRect& row, const QString& text, const QFont& font)
{
    // The 4 extra pixels leave a margin around the text: a name 40 pixels wide in a row starting
    // at 0 gets a box from 19 that is 44 wide.
    const int width = QFontMetrics(font).horizontalAdvance(text) + 4;
    return QRect(row.left() + kTextIndent, row.top(), width, row.height());
}

void CContactTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const HTREEITEM item = m_tree->Model().NodeOf(index);
    if (item == nullptr)
        return;
    QPainter& p = *painter;
    p.save();
    const QRect row = option.rect;
    p.fillRect(row, option.palette.base());

    // The icon follows the view's own selected state, while the text look below asks
    // IsDrawnSelected, which also needs the focus. A selected row in an unfocused tree therefore
    // keeps its selected icon but loses the filled text box.
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const QPixmap icon = m_tree->Image(selected ? item->selectedImage : item->image);
    if (!icon.isNull())
        p.drawPixmap(row.left() + 1, row.top() + (row.height() - CContactTreeCtrl::kIconSize) / 2, icon);

    QFont font = m_tree->font();
    if (item->bold)
        font = BoldFromRegularFace(font);
    const QString label = m_tree->Model().Text(*item);
    // Measured after the bold font is chosen, since a box measured in the regular face could be
    // too narrow for a bold name.
    const QRect text = TextBox(row, label, font);

    if (m_tree->IsDrawnSelected(item)) {
        p.fillRect(text, ColorRefToQColor(m_tree->m_clrSelectFill));
        Draw3dRect(p, text, m_tree->m_clrSelectFrame, m_tree->m_clrSelectFrame);
        p.setFont(m_tree->m_fontSelect);
        p.setPen(ColorRefToQColor(m_tree->m_clrSelectText));
        p.drawText(text, Qt::AlignCenter | Qt::TextSingleLine, label);
    } else if (const ContactItemStyle* style = m_tree->StyleOf(item)) {
        // kDefaultColor is a marker and no drawable colour, so it has to be replaced before it
        // reaches the painter.
        const COLORREF colour
            = style->crText == ContactItemStyle::kDefaultColor ? GetSysColor(COLOR_WINDOWTEXT) : style->crText;
        p.setFont(font);
        p.setPen(ColorRefToQColor(colour));
        p.drawText(text.adjusted(2, 4, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, label);
    } else {
        const bool dropTarget = item == m_tree->GetDropHilightItem();
        if (dropTarget)
            p.fillRect(text, option.palette.highlight());
        p.setFont(font);
        p.setPen(dropTarget ? option.palette.highlightedText().color() : ColorRefToQColor(GetSysColor(COLOR_WINDOWTEXT)));
        p.drawText(text.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
    }
    p.restore();
}

QSize CContactTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QFontMetrics metrics(option.font);
    // The icon sets the least height: a 14 pixel font with an extra of 5 gives 16 + 2 + 5 = 23.
    const int height = std::max(metrics.height(), CContactTreeCtrl::kIconSize) + 2 + m_nHeightExtra;
    return QSize(kTextIndent + metrics.horizontalAdvance(index.data().toString()) + 4, height);
}

QWidget* CContactTreeDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const
{
    auto* edit = new QLineEdit(parent);
    // The validator is a child of the edit and is destroyed with it.
    edit->setValidator(new GbkLengthValidator(CContactTreeCtrl::kLabelLimit, edit));
    edit->setText(m_tree->OnBeginLabelEdit(m_tree->Model().NodeOf(index)));
    edit->selectAll();
    return edit;
}

void CContactTreeDelegate::setEditorData(QWidget*, const QModelIndex&) const
{
    // The edit got its text when it was made; the item's own text is blank while it runs.
}

void CContactTreeDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const
{
    // The tree takes the typed text when the edit closes.
}

void CContactTreeDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                const QModelIndex&) const
{
    const auto* edit = static_cast<QLineEdit*>(editor);
    QRect box = TextBox(option.rect, edit->text() + kEditSlack, option.font);
    // The edit reaches at least to the row's right edge, and further when the name and its slack
    // need more.
    box.setRight(std::max(box.right(), option.rect.right()));
    editor->setGeometry(box);
}
