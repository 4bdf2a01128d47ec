/*
 * Fills, measures and paints a popup menu from records kept beside the Qt actions. Appending puts
 * an action into the menu and its record into m_items under that action, except for a side bar,
 * which is held apart in m_sideBar and has no action. The hooks MeasureEntry and PaintEntry find
 * the record through ItemOf and pass it to MeasureItem and DrawItem. DrawItem paints in layers
 * through virtual steps whose look depends on m_nStyle and the public colour fields.
 */
#include "MenuXP.h"

#include "MenuDrawing.h"
#include "SystemColors.h"

#include <QApplication>
#include <QFontMetrics>

#include <algorithm>

namespace {

constexpr int kTextFlags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;

// Raises each channel by the same amount and stops at 255, so a channel of 254 raised by 2 gives
// 255 and does not spill into its neighbour.
COLORREF Lighten(COLORREF c, int by)
{
    auto up = [by](int channel) { return std::min(channel + by, 255); };
    return MakeColorRef(up(c & 0xFF), up((c >> 8) & 0xFF), up((c >> 16) & 0xFF));
}

// Tab stops every eight average characters, as text drawing expands tabs.
int TabStop(const QFontMetrics& fm)
{
    return 8 * fm.averageCharWidth();
}

QString TextBeforeTab(const QString& text)
{
    const qsizetype tab = text.indexOf(u'\t');
    return tab < 0 ? text : text.left(tab);
}

} // namespace

CMenuXP::CMenuXP(QWidget* parent)
    : COwnerDrawMenu(parent),
      m_fontMenu(QApplication::font("QMenu")),
      m_clrBackground(GetSysColor(COLOR_MENU)),
      m_clrSelectedBar(GetSysColor(COLOR_HIGHLIGHT)),
      m_clrText(GetSysColor(COLOR_MENUTEXT)),
      m_clrSelectedText(GetSysColor(COLOR_HIGHLIGHTTEXT)),
      m_clrDisabledText(GetSysColor(COLOR_GRAYTEXT)),
      m_clrSideBarStart(MakeColorRef(0, 0, 192)),
      m_clrSideBarEnd(MakeColorRef(0, 0, 0)),
      m_clrIconArea(m_clrBackground)
{
    // The widget gets its own copy of the font; a later change to m_fontMenu reaches measuring and
    // drawing here, but not the widget's font.
    setFont(m_fontMenu);
}

CMenuXP::~CMenuXP() = default;

// The item must not be null. The menu is the action's parent, and m_items owns the record. The
// action carries just the label, while the record keeps the full text with its accelerator part
// for drawing.
QAction* CMenuXP::AddEntry(UINT flags, std::unique_ptr<CMenuXPItem> item)
{
    auto* action = new QAction(TextBeforeTab(item->m_strText), this);
    action->setData(item->m_nID);
    action->setSeparator(item->m_bSeparator != 0);
    action->setEnabled((flags & (MF_GRAYED | MF_DISABLED)) == 0);
    if (flags & MF_CHECKED) {
        action->setCheckable(true);
        action->setChecked(true);
    }
    addAction(action);
    m_items[action] = std::move(item);
    return action;
}

bool CMenuXP::AppendItem(UINT flags, std::unique_ptr<CMenuXPItem> item, const ACCEL* accel)
{
    if (!item)
        return false;
    QString keys;
    CAccelKeyText(accel).GetText(keys);
    // With the label "Open" and the key text "Ctrl+O" the record holds "Open", a tab and "Ctrl+O",
    // which DrawMenuText splits again.
    if (!keys.isEmpty())
        item->m_strText += u'\t' + keys;
    if (item->m_bSideBar) {
        m_sideBar = std::move(item);
        const QSize bar = MeasureItem(*m_sideBar);
        // MeasureItem has taken kMenuCheckWidth off, so it is added back: a size of 16 gives a
        // left margin of 17 pixels. A second side bar replaces the first.
        setContentsMargins(bar.width() + kMenuCheckWidth, 0, 0, 0);
        return true;
    }
    AddEntry(flags, std::move(item));
    return true;
}

bool CMenuXP::AppendItem(UINT id, const QString& text, const QPixmap& icon)
{
    auto item = std::make_unique<CMenuXPItem>();
    item->m_nID = id;
    item->m_strText = text;
    item->m_hIcon = icon;
    return AppendItem(0, std::move(item));
}

bool CMenuXP::AppendSeparator()
{
    auto item = std::make_unique<CMenuXPItem>();
    item->m_bSeparator = 1;
    AddEntry(0, std::move(item));
    return true;
}

bool CMenuXP::AppendPopup(UINT flags, CMenuXP* popup, std::unique_ptr<CMenuXPItem> item)
{
    if (!popup || !item)
        return false;
    // Passing the window flags along keeps the popup a window of its own; setParent with a parent
    // alone would drop the window type and embed it as a child widget. On the failure path above,
    // the popup keeps its old parent.
    popup->setParent(this, popup->windowFlags());
    // This action belongs to the popup, not to this menu, so none is created here. Its data is 0,
    // and the record's own id is not used.
    QAction* action = popup->menuAction();
    action->setText(TextBeforeTab(item->m_strText));
    action->setData(0u);
    action->setEnabled((flags & (MF_GRAYED | MF_DISABLED)) == 0);
    addAction(action);
    m_items[action] = std::move(item);
    return true;
}

// The pointer stays owned by m_items and must not be deleted by the caller. A record whose magic
// number does not match is treated as if there were none.
const CMenuXPItem* CMenuXP::ItemOf(const QAction* action) const
{
    const auto it = m_items.find(action);
    if (it == m_items.end() || it->second->m_dwMagic != CMenuXPItem::kMagic)
        return nullptr;
    return it->second.get();
}

QSize CMenuXP::MeasureItem(const CMenuXPItem& item) const
{
    QSize size;
    if (item.m_bSideBar) {
        size = QSize(item.m_nSize, 0);
    } else if (item.m_bSeparator) {
        size = QSize(0, kMenuCheckHeight / 2);
    } else {
        const QFontMetrics fm(m_fontMenu);
        const QRect text = fm.boundingRect(QRect(), Qt::TextSingleLine | Qt::TextExpandTabs | Qt::TextShowMnemonic,
            item.m_strText, TabStop(fm));
        // The icon needs m_nSize plus the two pixels DrawItem leaves on each side. With size 16
        // and a text of 60 by 14, the entry is 20 high and 60 + 32 + 12 = 104 wide before the
        // check-mark correction.
        const int height = std::max(text.height(), item.m_nSize + 4);
        size = QSize(item.m_bIconOnly ? height : text.width() + 2 * item.m_nSize + 12, height);
    }
    // The system adds the check-mark width to owner-drawn entries; take it back but for one pixel.
    size.rwidth() += 1 - kMenuCheckWidth;
    return size;
}

bool CMenuXP::MeasureEntry(const QAction* action, QSize& size) const
{
    // An action without a record yields false and leaves size untouched.
    const CMenuXPItem* item = ItemOf(action);
    if (!item)
        return false;
    size = MeasureItem(*item);
    return true;
}

bool CMenuXP::PaintEntry(QPainter& p, const QStyleOptionMenuItem& option, const QAction* action) const
{
    const CMenuXPItem* item = ItemOf(action);
    if (!item)
        return false;
    DrawItem(p, option, *item);
    return true;
}

// The order of the steps matters, since each layer covers the one before: background, icon column,
// button box, icon or tick, then text and arrow.
void CMenuXP::DrawItem(QPainter& p, const QStyleOptionMenuItem& option, const CMenuXPItem& item) const
{
    const QRect r = option.rect;
    const int h = r.height();
    if (item.m_bSeparator) {
        DrawBackground(p, r, false, false);
        const int mid = r.top() + h / 2;
        DrawEtchedTop(p, RectLTRB(r.left(), mid, r.left() + r.width(), r.top() + h));
        // Comes after the etched line, so the icon column covers the line's left end.
        if (m_nStyle == kStyleIconArea)
            DrawIconArea(p, QRect(r.left(), r.top(), item.m_nSize + 4, item.m_nSize + 4), false, false, false);
        return;
    }
    const bool selected = option.state & QStyle::State_Selected;
    const bool disabled = !(option.state & QStyle::State_Enabled);
    const bool checked = option.checked;
    const bool bold = option.menuItemType == QStyleOptionMenuItem::DefaultItem;

    DrawBackground(p, r, selected, disabled);
    const QRect square(r.left(), r.top(), h, h);
    if (m_nStyle == kStyleIconArea)
        DrawIconArea(p, square, selected, disabled, checked);
    const QRect iconBox = item.m_bIconOnly ? r : square;
    const bool hasIcon = !item.m_hIcon.isNull();
    if (hasIcon || checked)
        DrawButton(p, iconBox, selected, disabled, checked);
    const QRect inner = iconBox.adjusted(2, 2, -2, -2);
    // The icon wins over the tick: a checked entry with an icon shows its state through DrawButton
    // alone.
    if (hasIcon)
        DrawIcon(p, inner, item.m_hIcon, selected, disabled);
    else if (checked)
        DrawCheckMark(p, inner, selected);
    if (item.m_bIconOnly)
        return;
    // The edge just past the entry; QRect::right() would be one pixel less. For an entry 200 wide
    // and 20 high with size 16, the text runs from 22 to 184 and the submenu arrow takes 184 to
    // 200.
    const int right = r.left() + r.width();
    DrawItemText(p, RectLTRB(r.left() + iconBox.width() + 2, r.top(), right - item.m_nSize, r.top() + h),
        item.m_strText, selected, disabled, bold);
    if (option.menuItemType == QStyleOptionMenuItem::SubMenu) {
        const COLORREF arrow = disabled ? m_clrDisabledText : selected ? m_clrSelectedText : m_clrText;
        DrawSubmenuArrow(p, RectLTRB(right - item.m_nSize, r.top(), right, r.top() + h), ColorRefToQColor(arrow));
    }
}

void CMenuXP::DrawBackground(QPainter& p, QRect rect, bool selected, bool disabled) const
{
    // In the icon-area style a greyed entry under the cursor stays plain; the other styles give it
    // the selection bar.
    const bool plainSelected = m_nStyle == kStyleIconArea && disabled;
    FillSolid(p, rect, selected && !plainSelected ? m_clrSelectedBar : m_clrBackground);
    if (m_nStyle == kStyleIconArea && selected && !disabled) {
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        // A one-pixel pen draws an outline one pixel wider and higher than its rectangle, hence
        // the -1 to stay inside.
        p.drawRect(rect.adjusted(0, 0, -1, -1));
    }
}

// The flat style paints nothing here. With buttons, a checked entry looks sunken and a merely
// selected one raised, while a greyed one gets no edge.
void CMenuXP::DrawButton(QPainter& p, QRect rect, bool selected, bool disabled, bool checked) const
{
    if (m_nStyle == kStyleButtons) {
        FillSolid(p, rect, checked && !selected ? Lighten(m_clrBackground, 2) : m_clrBackground);
        if (!disabled && (selected || checked)) {
            if (checked)
                DrawSunkenEdge(p, rect);
            else
                DrawRaisedEdge(p, rect);
        }
    } else if (m_nStyle == kStyleIconArea) {
        // Borrows the selected look, bar colour and black frame, to mark a checked entry. A
        // selected entry is left out because its bar already covers the box.
        if (checked && !disabled && !selected)
            DrawBackground(p, rect, true, false);
    }
}

void CMenuXP::DrawIcon(QPainter& p, QRect rect, const QPixmap& icon, bool, bool disabled) const
{
    if (disabled)
        DrawEmbossed(p, icon, rect);
    else
        p.drawPixmap(rect, icon);
}

void CMenuXP::DrawSideBar(QPainter& p, QRect rect, const QPixmap&, QString text) const
{
    p.drawImage(rect.topLeft(),
        CreateGradientBitmap(m_clrSideBarStart, m_clrSideBarEnd, rect.width() + 3, rect.height(), kGradientBottomUp,
            kMaxGradientSteps));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    font.setWeight(QFont::Bold);
    p.save();
    p.setFont(font);
    p.setPen(Qt::white);
    // Rotated a quarter turn, the text reads upwards from the bottom of the bar.
    p.translate(rect.left() + 2, rect.top() + rect.height() - 4);
    p.rotate(-90);
    // After the turn the text's width runs along the height of the bar, so the rectangle is as
    // wide as the bar is high.
    p.drawText(QRect(0, 0, rect.height(), QFontMetrics(font).height()), Qt::AlignLeft | Qt::AlignTop, text);
    p.restore();
}

void CMenuXP::DrawItemText(QPainter& p, QRect rect, QString text, bool selected, bool disabled, bool bold) const
{
    QFont font = m_fontMenu;
    if (bold)
        font.setWeight(QFont::Bold);
    p.setFont(font);
    // On the selection bar the light copy is left out. The icon-area style keeps it even when
    // selected, as DrawBackground paints no bar under a greyed entry there.
    if (disabled) {
        // Engraved: a light copy one pixel down and right under the grey text.
        if (!selected || m_nStyle == kStyleIconArea)
            DrawMenuText(p, rect.translated(1, 1), text, m_clrSelectedText);
        DrawMenuText(p, rect, text, m_clrDisabledText);
        return;
    }
    DrawMenuText(p, rect, text, selected ? m_clrSelectedText : m_clrText);
}

void CMenuXP::DrawMenuText(QPainter& p, QRect rect, QString text, COLORREF colour) const
{
    const qsizetype tab = text.indexOf(u'\t');
    p.setPen(ColorRefToQColor(colour));
    // Both halves share one rectangle, aligned to opposite sides. MeasureItem expands the tab,
    // which leaves a gap between them.
    p.drawText(rect, Qt::AlignLeft | kTextFlags, tab < 0 ? text : text.left(tab));
    if (tab > 0)
        p.drawText(rect, Qt::AlignRight | kTextFlags, text.mid(tab + 1));
}

void CMenuXP::DrawCheckMark(QPainter& p, QRect rect, bool) const
{
    DrawMenuCheck(p, rect, ColorRefToQColor(m_clrText));
}

void CMenuXP::DrawIconArea(QPainter& p, QRect rect, bool selected, bool disabled, bool) const
{
    // A selected, enabled entry keeps the bar and frame that DrawBackground has already painted
    // across the column.
    if (m_nStyle != kStyleIconArea || (selected && !disabled))
        return;
    FillSolid(p, rect, m_clrIconArea);
}

void CMenuXP::DrawEmptyArea(QPainter& p, const QRect& rect) const
{
    COwnerDrawMenu::DrawEmptyArea(p, rect);
    if (!m_sideBar)
        return;
    // The same sum as the margin AppendItem reserved, so the bar fills exactly the space the
    // entries leave free. Change both together.
    const int width = MeasureItem(*m_sideBar).width() + kMenuCheckWidth;
    DrawSideBar(p, QRect(kFrameWidth, kFrameWidth, width, height() - 2 * kFrameWidth), m_sideBar->m_hIcon,
        m_sideBar->m_strText);
}
