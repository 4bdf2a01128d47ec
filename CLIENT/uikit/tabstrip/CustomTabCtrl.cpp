/*
 * Runs a scrollable strip of slanted, overlapping tabs with optional scroll buttons, tooltips,
 * multiple highlighting, and markers for dragging. Changes to the tabs, font, style or size end in
 * ArrangeTabs, which measures the row from x = 0, chooses the first visible tab and shifts the row
 * into place. Painting, hit testing and tooltips then use the stored rectangles, shapes and button
 * states, so they agree only after an arrangement. The selection is held twice, as m_nSelected and
 * as the m_bSelected mark of its tab, and both must change together.
 */
#include "CustomTabCtrl.h"

#include "DrawHelpers.h"
#include "GbkText.h"
#include "SystemColors.h"
#include "ToolkitFont.h"
#include "WindowTable.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QResizeEvent>
#include <QToolTip>

#include <algorithm>

namespace {

const QColor kStripBack(240, 243, 250);

} // namespace

CCustomTabCtrl::CCustomTabCtrl(QWidget* parent)
    : QWidget(parent), m_timers(*this, [this](UINT_PTR id) { OnTimer(id); }),
      m_fontNormal(ToolkitFont(12)), m_fontBold(ToolkitFont(12, QFont::Bold))
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_clrGlyph.fill(ColorRefToQColor(GetSysColor(COLOR_BTNTEXT)));
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (m_wndLabelEdit)
            CancelLabelEdit();
    });
    ReadTheme();
}

CCustomTabCtrl::~CCustomTabCtrl()
{
    if (m_wndLabelEdit)
        qApp->removeEventFilter(this);
}

bool CCustomTabCtrl::Create(QWidget* parent, const QRect& rect, int id, HWND owner)
{
    if (!parent)
        return false;
    setParent(parent);
    m_id = id;
    m_owner = owner;
    setGeometry(rect);
    // Arranged after setGeometry, because the layout depends on the strip's width and height.
    ArrangeTabs(kArrangeAfterChange, m_nSelected);
    show();
    return true;
}

// Width reserved at the left for the scroll buttons. With 10-pixel buttons it is 23 for two and 43
// for four, which is where the last rectangle of GetButtonRect ends.
int CCustomTabCtrl::ButtonArea() const
{
    return ButtonWidth() * (IsFourButtons() ? 4 : 2) + 3;
}

bool CCustomTabCtrl::AnyButtonState() const
{
    return std::any_of(m_nButtonState.begin(), m_nButtonState.end(), [](int s) { return s != 0; });
}

void CCustomTabCtrl::SetAllButtonStates(int state)
{
    m_nButtonState.fill(state);
}

int CCustomTabCtrl::GetButtonState(int hit) const
{
    // Button codes are negative and run from TABHIT_LAST_BUTTON, the lowest, up to
    // TABHIT_FIRST_BUTTON; anything else is a tab or no hit.
    if (hit < TABHIT_LAST_BUTTON || hit > TABHIT_FIRST_BUTTON)
        return 0;
    return ButtonState(hit);
}

// These are the areas that react to the mouse. They adjoin without gaps: with w = 10, four buttons
// take 0 to 11, 11 to 21, 21 to 32 and 32 to 43. The uneven widths take up the 3 extra pixels of
// ButtonArea.
QRect CCustomTabCtrl::GetButtonRect(int hit) const
{
    const int w = ButtonWidth();
    const int h = height();
    if (!IsFourButtons()) {
        if (hit == TABHIT_PREV_BUTTON)
            return RectLTRB(0, 0, w + 1, h);
        if (hit == TABHIT_NEXT_BUTTON)
            return RectLTRB(w + 1, 0, 2 * w + 3, h);
        return {};
    }
    switch (hit) {
    case TABHIT_FIRST_BUTTON:
        return RectLTRB(0, 0, w + 1, h);
    case TABHIT_PREV_BUTTON:
        return RectLTRB(w + 1, 0, 2 * w + 1, h);
    case TABHIT_NEXT_BUTTON:
        return RectLTRB(2 * w + 1, 0, 3 * w + 2, h);
    case TABHIT_LAST_BUTTON:
        return RectLTRB(3 * w + 2, 0, 4 * w + 3, h);
    default:
        return {};
    }
}

QRect CCustomTabCtrl::ButtonToolRect(int hit) const
{
    // A button in state 0 is hidden and gets an empty rectangle, so it shows no tip.
    if (ButtonState(hit) == 0)
        return {};
    // The previous button's tip reaches over the gap before next in both modes.
    if (hit == TABHIT_PREV_BUTTON && IsFourButtons())
        return RectLTRB(ButtonWidth() + 1, 0, 2 * ButtonWidth() + 3, height());
    return GetButtonRect(hit);
}

// The painted faces are exactly w wide and lie inside the reacting areas of GetButtonRect, leaving
// a margin at the top and bottom.
QRect CCustomTabCtrl::ButtonFaceRect(int hit) const
{
    const int w = ButtonWidth();
    const int h = height();
    if (!IsFourButtons())
        return hit == TABHIT_PREV_BUTTON ? RectLTRB(1, 2, w + 1, h - 1) : RectLTRB(w + 2, 2, 2 * w + 2, h - 1);
    switch (hit) {
    case TABHIT_FIRST_BUTTON:
        return RectLTRB(1, 2, w + 1, h - 1);
    case TABHIT_PREV_BUTTON:
        return RectLTRB(w + 1, 2, 2 * w + 1, h - 1);
    case TABHIT_NEXT_BUTTON:
        return RectLTRB(2 * w + 2, 2, 3 * w + 2, h - 1);
    default:
        return RectLTRB(3 * w + 2, 2, 4 * w + 2, h - 1);
    }
}

int CCustomTabCtrl::InsertItem(int index, const QString& text, DWORD data)
{
    if (index < 0 || index > GetItemCount())
        return TABERR_BAD_INDEX;
    // The limit counts GBK bytes, so a Chinese character uses two of it.
    if (QStringToGbk(text).size() > static_cast<std::size_t>(kTabLabelMaxBytes))
        return TABERR_TEXT_TOO_LONG;
    CCustomTabEntry entry;
    entry.m_strText = text;
    entry.m_dwData = data;
    m_arrItems.insert(m_arrItems.begin() + index, std::move(entry));
    // The selection stays with its tab, which has moved one place on. With nothing selected
    // m_nSelected is -1 and fails this test for every valid index.
    if (m_nSelected >= index)
        ++m_nSelected;
    FollowInsert(index);
    ArrangeTabs(kArrangeAfterChange, m_nSelected);
    update();
    return index;
}

// Removes a tab and, if it was the selected one, passes the selection to the next tab, or to the
// previous one when the last was removed. The owner gets no message from here.
int CCustomTabCtrl::DeleteItem(int index)
{
    if (!IsIndex(index))
        return TABERR_BAD_INDEX;
    const int count = GetItemCount();
    // The editor edits the selected tab; it has nothing left to restore once that tab is gone.
    if (m_wndLabelEdit && index == m_nSelected)
        CloseLabelEditor();
    if (count == 1) {
        m_nSelected = -1;
    } else if (index == m_nSelected) {
        if (index == count - 1)
            --m_nSelected;
        // The neighbour is marked before the erase, hence index + 1. Deleting selected tab 1 of
        // three marks tab 2, which then moves to 1, so m_nSelected may stay. Deleting selected tab
        // 2 marks tab 1 and has lowered m_nSelected to 1.
        m_arrItems[static_cast<std::size_t>(index == count - 1 ? index - 1 : index + 1)].m_bSelected = true;
    } else if (m_nSelected > index) {
        --m_nSelected;
    }
    m_arrItems.erase(m_arrItems.begin() + index);
    // Must follow the erase, because it limits the drop target by the new count.
    FollowDelete(index);
    ArrangeTabs(kArrangeAfterChange, m_nSelected);
    update();
    return 0;
}

void CCustomTabCtrl::FollowInsert(int index)
{
    // A tooltip up on screen may name the tab that just moved along.
    QToolTip::hideText();
    if (m_nPressed >= index)
        ++m_nPressed;
    // The drop target is adjusted only while a tab is pressed.
    if (m_nPressed >= 0 && m_nDropTarget >= index)
        ++m_nDropTarget;
}

void CCustomTabCtrl::FollowDelete(int index)
{
    QToolTip::hideText();
    // Without the pressed tab there is nothing left to drag.
    if (m_nPressed == index) {
        EndDrag();
        return;
    }
    if (m_nPressed > index)
        --m_nPressed;
    if (m_nDropTarget > index)
        --m_nDropTarget;
    // The count itself is a valid drop target and means behind the last tab.
    m_nDropTarget = std::min(m_nDropTarget, GetItemCount());
}

int CCustomTabCtrl::SetCurSel(int index)
{
    return ChangeSelection(index, false, false);
}

int CCustomTabCtrl::SetItemData(int index, DWORD data)
{
    if (!IsIndex(index))
        return TABERR_BAD_INDEX;
    m_arrItems[static_cast<std::size_t>(index)].m_dwData = data;
    return 0;
}

int CCustomTabCtrl::SetItemTip(int index, const QString& text)
{
    if (!(m_style & TABSTYLE_TOOLTIPS))
        return TABERR_NO_TOOLTIP_STYLE;
    if (index < TABHIT_LAST_BUTTON || index >= GetItemCount())
        return TABERR_BAD_INDEX;
    m_tooltipsCreated = true;
    // Tabs use their index; the negative button codes map to slots from 0 by -index - 1.
    if (index >= 0)
        m_arrItems[static_cast<std::size_t>(index)].m_strTip = text;
    else
        m_buttonTips[static_cast<std::size_t>(-index - 1)] = text;
    ArrangeTabs(kArrangeAfterChange, m_nSelected);
    update();
    return 0;
}

// Moves the selection, then scrolls and updates the highlighting. The notify flag sends nothing
// here: it chooses how the row is scrolled and whether highlight changes are marked. The result of
// SetItemHighlight is dropped, so a strip without multiple highlighting still returns 0.
int CCustomTabCtrl::ChangeSelection(int index, bool notify, bool ctrl)
{
    if (!IsIndex(index))
        return TABERR_BAD_INDEX;
    if (IsIndex(m_nSelected))
        m_arrItems[static_cast<std::size_t>(m_nSelected)].m_bSelected = false;
    m_arrItems[static_cast<std::size_t>(index)].m_bSelected = true;
    m_nSelected = index;
    // A selection made by the program shows the tab as the first one; a click only scrolls it into view.
    if (!notify)
        m_nFirstVisible = index;
    ArrangeTabs(notify ? kArrangeShowItem : kArrangeAfterChange, m_nSelected);
    update();
    SetItemHighlight(index, notify, ctrl);
    return 0;
}

// Without ctrl the tab becomes highlighted and the others lose it, except the selected tab; with
// ctrl it is toggled. If tabs 0 and 1 are highlighted and tab 2 is clicked, 2 gains the highlight,
// 0 and 1 lose it, and all three are marked as changed.
int CCustomTabCtrl::SetItemHighlight(int index, bool notify, bool ctrl)
{
    if (!(m_style & TABSTYLE_MULTI_HIGHLIGHT))
        return TABERR_NO_MULTI_HIGHLIGHT;
    if (!IsIndex(index))
        return TABERR_BAD_INDEX;
    // The marks describe the latest call only, so those of the previous one are cleared first.
    for (CCustomTabEntry& e : m_arrItems)
        e.m_bHighlightChanged = false;
    CCustomTabEntry& tab = m_arrItems[static_cast<std::size_t>(index)];
    if (!ctrl) {
        // Clicking a tab inside a highlighted group keeps the group.
        if (!tab.m_bHighlighted) {
            tab.m_bHighlighted = true;
            tab.m_bHighlightChanged = true;
            for (int i = 0; i < GetItemCount(); ++i) {
                CCustomTabEntry& other = m_arrItems[static_cast<std::size_t>(i)];
                if (i == index || i == m_nSelected || !other.m_bHighlighted)
                    continue;
                other.m_bHighlighted = false;
                other.m_bHighlightChanged = notify;
            }
        }
    } else if (index != m_nSelected) {
        // Ctrl on the selected tab is passed over, so this route cannot take its highlight away.
        tab.m_bHighlighted = !tab.m_bHighlighted;
        if (!notify) {
            update();
            return 0;
        }
        tab.m_bHighlightChanged = true;
    }
    if (notify)
        ArrangeTabs(kArrangeShowItem, index);
    update();
    return 0;
}

int CCustomTabCtrl::ItemFromPoint(const QPoint& point) const
{
    // Buttons are tested before tabs and count only while shown; where a hidden button would be,
    // the point falls through to the tabs.
    if (IsFourButtons() && ButtonState(TABHIT_FIRST_BUTTON) != 0 && GetButtonRect(TABHIT_FIRST_BUTTON).contains(point))
        return TABHIT_FIRST_BUTTON;
    if (ButtonState(TABHIT_PREV_BUTTON) != 0 && GetButtonRect(TABHIT_PREV_BUTTON).contains(point))
        return TABHIT_PREV_BUTTON;
    if (ButtonState(TABHIT_NEXT_BUTTON) != 0 && GetButtonRect(TABHIT_NEXT_BUTTON).contains(point))
        return TABHIT_NEXT_BUTTON;
    if (IsFourButtons() && ButtonState(TABHIT_LAST_BUTTON) != 0 && GetButtonRect(TABHIT_LAST_BUTTON).contains(point))
        return TABHIT_LAST_BUTTON;
    // In list order, so an earlier tab's visible part wins over the slope of the one after it.
    for (int i = 0; i < GetItemCount(); ++i) {
        const CCustomTabEntry& e = m_arrItems[static_cast<std::size_t>(i)];
        if (e.m_nShape != CCustomTabEntry::kHidden && e.m_rgn.contains(point))
            return i;
    }
    return TABHIT_NOWHERE;
}

void CCustomTabCtrl::SetTabFont(const QFont& font, bool redraw)
{
    m_fontNormal = font;
    m_fontBold = font;
    m_fontBold.setWeight(QFont::Bold);
    // Without redraw the tabs keep the places measured with the old font until the next
    // arrangement.
    if (!redraw)
        return;
    ArrangeTabs(kArrangeAfterChange, m_nSelected);
    update();
}

BOOL CCustomTabCtrl::ModifyStyle(DWORD remove, DWORD add)
{
    // Removing the tooltip style also discards the texts, so adding it again later brings none
    // back.
    if (remove & TABSTYLE_TOOLTIPS) {
        m_tooltipsCreated = false;
        for (CCustomTabEntry& e : m_arrItems)
            e.m_strTip.clear();
        m_buttonTips.fill(QString());
        QToolTip::hideText();
    }
    if (remove & TABSTYLE_MULTI_HIGHLIGHT) {
        for (CCustomTabEntry& e : m_arrItems)
            e.m_bHighlighted = false;
    }
    // Multiple highlighting starts with the selected tab in the group.
    if ((add & TABSTYLE_MULTI_HIGHLIGHT) && IsIndex(m_nSelected))
        m_arrItems[static_cast<std::size_t>(m_nSelected)].m_bHighlighted = true;
    // The removal is applied first, so a bit given in both remove and add ends up set.
    m_style = (m_style & ~remove) | add;
    ArrangeTabs(kArrangeAfterChange, m_nSelected);
    update();
    return TRUE;
}

void CCustomTabCtrl::SetDragCursors(const std::optional<QCursor>& move, const std::optional<QCursor>& copy)
{
    m_hCursorMove = move;
    m_hCursorCopy = copy;
}

QString CCustomTabCtrl::GetItemText(int index) const
{
    return IsIndex(index) ? m_arrItems[static_cast<std::size_t>(index)].m_strText : QString();
}

DWORD CCustomTabCtrl::GetItemData(int index) const
{
    return IsIndex(index) ? m_arrItems[static_cast<std::size_t>(index)].m_dwData : 0;
}

QString CCustomTabCtrl::GetItemTip(int index) const
{
    if (IsIndex(index))
        return m_arrItems[static_cast<std::size_t>(index)].m_strTip;
    if (index >= TABHIT_LAST_BUTTON && index <= TABHIT_FIRST_BUTTON)
        return m_buttonTips[static_cast<std::size_t>(-index - 1)];
    return {};
}

bool CCustomTabCtrl::IsItemHighlighted(int index) const
{
    return IsIndex(index) && m_arrItems[static_cast<std::size_t>(index)].m_bHighlighted;
}

int CCustomTabCtrl::GetItemShape(int index) const
{
    if (!IsIndex(index))
        return CCustomTabEntry::kHidden;
    return m_arrItems[static_cast<std::size_t>(index)].m_nShape;
}

QRect CCustomTabCtrl::GetItemRect(int index) const
{
    return IsIndex(index) ? ToQRect(m_arrItems[static_cast<std::size_t>(index)].m_rect) : QRect();
}

QRect CCustomTabCtrl::GetItemTextRect(int index) const
{
    return IsIndex(index) ? ToQRect(m_arrItems[static_cast<std::size_t>(index)].m_rectText) : QRect();
}

// Lays the row out from x = 0 without scrolling and returns its right end, 0 when there are no
// tabs. At height 24, texts 40 and 60 wide give tabs at 0 to 68 and 56 to 144, with their texts at
// 12 to 56 and 68 to 132; the result is 144.
int CCustomTabCtrl::MeasureTabs()
{
    const int h = height();
    // Measured in bold, the font of selected and highlighted tabs, so that a tab keeps its width
    // when its state changes.
    const QFontMetrics metrics(m_fontBold);
    std::vector<int> widths;
    widths.reserve(m_arrItems.size());
    for (const CCustomTabEntry& e : m_arrItems)
        widths.push_back(std::max(metrics.horizontalAdvance(e.m_strText), 0));
    if ((m_style & TABSTYLE_FIXED_WIDTH) && !widths.empty())
        std::fill(widths.begin(), widths.end(), *std::max_element(widths.begin(), widths.end()));
    int x = 0;
    for (std::size_t i = 0; i < m_arrItems.size(); ++i) {
        CCustomTabEntry& e = m_arrItems[i];
        const int t = widths[i];
        e.m_rect = RECT{x, 1, x + h + t + 4, h - 1};
        e.m_rectText = RECT{x + h / 2, 1, x + h / 2 + t + 4, h - 1};
        // Neighbours overlap by half the height.
        x += h + t + 4 - h / 2;
    }
    return m_arrItems.empty() ? 0 : m_arrItems.back().m_rect.right;
}

// Shifts the measured row so that the first visible tab starts at the given x. It changes the
// rectangles in place, so each call needs a fresh MeasureTabs before it; a second call alone would
// shift the row twice.
void CCustomTabCtrl::ApplyScroll(int x)
{
    const int h = height();
    const int first = m_nFirstVisible;
    const int count = GetItemCount();
    for (int i = 0; i < count; ++i) {
        CCustomTabEntry& e = m_arrItems[static_cast<std::size_t>(i)];
        const int width = e.m_rect.right - e.m_rect.left;
        if (i < first - 1) {
            e.m_nShape = CCustomTabEntry::kHidden;
            e.m_rectText = RECT{};
            // Each tab before the first visible one takes its step off the shift. With height 24,
            // x = 23 and a first tab of 68, the shift becomes 23 + 12 - 68 = -33, which brings a
            // second tab from 56 to 23.
            x += h / 2 - width;
        } else if (i == first - 1) {
            // The tab just before the first visible one remains as a strip half the height wide
            // beside the buttons.
            e.m_nShape = e.m_bSelected ? CCustomTabEntry::kSliverSelected : CCustomTabEntry::kSliver;
            x += h / 2 - width;
            e.m_rect = OffsetRectBy(RECT{0, 1, h / 2, h - 1}, ButtonArea());
            e.m_rectText = RECT{};
        } else {
            // The selected tab and the last one have nothing drawn over their right slope, so they
            // keep their full shape.
            e.m_nShape = (e.m_bSelected || i == count - 1) ? CCustomTabEntry::kFull : CCustomTabEntry::kUnderNext;
            e.m_rect = OffsetRectBy(e.m_rect, x);
            e.m_rectText = OffsetRectBy(e.m_rectText, x);
        }
        e.UpdateRegion();
    }
}

// Use this after changing m_nFirstVisible once the row has been shifted: it measures again before
// shifting.
void CCustomTabCtrl::Replace()
{
    MeasureTabs();
    ApplyScroll(ButtonArea());
}

// Recomputes the whole layout. The mode says what to do with the scroll position: one step back or
// on, to either end, bring a given tab into view, hold still for the label editor, or by default
// close any gap at the right.
void CCustomTabCtrl::ArrangeTabs(int mode, int index)
{
    const int W = width();
    const int A = ButtonArea();
    const int total = MeasureTabs();
    const int count = GetItemCount();
    // Tabs deleted behind the first shown one must not leave the row scrolled past its end.
    m_nFirstVisible = std::clamp(m_nFirstVisible, 0, std::max(count - 1, 0));
    // The row is compared with the full width, since hidden buttons reserve no space and the tabs
    // then start at 0.
    if ((m_style & TABSTYLE_AUTO_HIDE_BUTTONS) && (count < 2 || total <= W)) {
        SetAllButtonStates(0);
        m_nFirstVisible = 0;
        ApplyScroll(0);
        if (mode == kArrangeEditing)
            FitLabelEditor(0, index);
        return;
    }
    // Brings hidden buttons back in state 1 and leaves those in another state as they are.
    for (int& state : m_nButtonState) {
        if (state == 0)
            state = 1;
    }
    if (count == 0)
        return;
    // A reference into the list, so after each shift it shows the tab's new place.
    const CCustomTabEntry& last = m_arrItems.back();
    switch (mode) {
    case kArrangePrevious:
        ApplyScroll(A);
        if (m_nFirstVisible >= 1) {
            --m_nFirstVisible;
            Replace();
        }
        break;
    case kArrangeNext:
        ApplyScroll(A);
        // Steps on only while the last tab is cut off at the right.
        if (last.m_rect.right > W && m_nFirstVisible < count - 1) {
            ++m_nFirstVisible;
            Replace();
        }
        break;
    case kArrangeShowItem: {
        ApplyScroll(A);
        if (!IsIndex(index))
            break;
        const CCustomTabEntry& tab = m_arrItems[static_cast<std::size_t>(index)];
        // Such a tab lies directly before the first visible one, so a single step back uncovers
        // it.
        if (tab.m_nShape == CCustomTabEntry::kSliverSelected || tab.m_nShape == CCustomTabEntry::kSliver) {
            --m_nFirstVisible;
            Replace();
            break;
        }
        // Scrolls on until the tab's right end fits. The last test stops a tab wider than the
        // strip from being pushed out once it has reached the buttons. Each Replace updates the
        // rectangle that tab refers to.
        while (m_nFirstVisible < index && tab.m_nShape == CCustomTabEntry::kFull && tab.m_rect.right > W
            && tab.m_rect.left > A) {
            ++m_nFirstVisible;
            Replace();
        }
        break;
    }
    case kArrangeFirst:
        m_nFirstVisible = 0;
        Replace();
        break;
    case kArrangeLast:
        // Starts with just the last tab shown, then lets ArrangeAfterChange pull in as many
        // earlier ones as fit.
        m_nFirstVisible = count - 1;
        ArrangeAfterChange();
        break;
    case kArrangeEditing:
        ApplyScroll(A);
        FitLabelEditor(A, index);
        break;
    default:
        ArrangeAfterChange();
        break;
    }
}

// Fills unused room at the right by scrolling back. Needs at least one tab, which ArrangeTabs has
// checked. For example, with width 200 and the last tab ending at 150, 190 and 240 for first tabs
// 2, 1 and 0, the loop stops at 0 and the step below returns to 1.
void CCustomTabCtrl::ArrangeAfterChange()
{
    const int W = width();
    ApplyScroll(ButtonArea());
    // Pull the row back while room is left at the right, then undo the step that went one too far.
    bool changed = false;
    while (m_nFirstVisible >= 0) {
        if (m_arrItems.back().m_rect.right >= W) {
            if (!changed)
                return;
            break;
        }
        --m_nFirstVisible;
        changed = true;
        // At -1 even tab 0 left room; the increment after the loop makes it 0 again.
        if (m_nFirstVisible >= 0)
            Replace();
    }
    ++m_nFirstVisible;
    Replace();
}

// Sends the owner a WM_NOTIFY and returns its answer. For a button code or no hit, the text stays
// empty and the data zero, and only the item number and point tell what happened.
LRESULT CCustomTabCtrl::NotifyOwner(UINT code, int item, const QPoint& point)
{
    TabNotifyRecord record{};
    record.hdr.hwndFrom = GetSafeHwnd();
    record.hdr.idFrom = static_cast<UINT_PTR>(m_id);
    record.hdr.code = code;
    record.nItem = item;
    record.ptMouse = POINT{point.x(), point.y()};
    if (IsIndex(item)) {
        const CCustomTabEntry& e = m_arrItems[static_cast<std::size_t>(item)];
        GbkSafeCopy(record.szText, sizeof record.szText, QStringToGbk(e.m_strText));
        record.dwData = e.m_dwData;
        record.rcText = e.m_rectText;
        record.bSelected = e.m_bSelected ? TRUE : FALSE;
        record.bHighlighted = e.m_bHighlighted ? TRUE : FALSE;
    }
    // The record lives in this call's frame, so the owner must copy what it wants to keep.
    return SendMessage(m_owner, WM_NOTIFY, static_cast<WPARAM>(m_id), reinterpret_cast<LPARAM>(&record));
}

bool CCustomTabCtrl::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    if (!(m_style & TABSTYLE_TOOLTIPS) || !m_tooltipsCreated) {
        event->ignore();
        return true;
    }
    // Looked up when the tip is asked for, so it always names the tab under the mouse now.
    for (int hit = TABHIT_FIRST_BUTTON; hit >= TABHIT_LAST_BUTTON; --hit) {
        const QRect tool = ButtonToolRect(hit);
        const QString& tip = m_buttonTips[static_cast<std::size_t>(-hit - 1)];
        if (!tip.isEmpty() && tool.contains(help->pos())) {
            QToolTip::showText(help->globalPos(), tip, this, tool);
            return true;
        }
    }
    // Hidden tabs and the strip before the first visible one have an empty text rectangle, so they
    // show no tip.
    for (const CCustomTabEntry& e : m_arrItems) {
        const QRect tool = ToQRect(e.m_rectText);
        if (!e.m_strTip.isEmpty() && tool.contains(help->pos())) {
            QToolTip::showText(help->globalPos(), e.m_strTip, this, tool);
            return true;
        }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}

void CCustomTabCtrl::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ThemeChange || event->type() == QEvent::StyleChange) {
        ReadTheme();
        update();
    }
}

void CCustomTabCtrl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A strip without area is not arranged; the next resize to a real size does it.
    if (width() > 0 && height() > 0)
        ArrangeTabs(kArrangeAfterChange, m_nSelected);
}

void CCustomTabCtrl::paintEvent(QPaintEvent*)
{
    const int W = width();
    const int h = height();
    QImage bitmap(size(), QImage::Format_RGB32);
    if (bitmap.isNull())
        return;
    bitmap.fill(kStripBack);
    {
        QPainter p(&bitmap);
        // Without theme pictures the glyphs follow the system's text colour, read anew at each
        // paint.
        if (m_themeLeft.image.isNull())
            m_clrGlyph.fill(ColorRefToQColor(GetSysColor(COLOR_BTNTEXT)));
        int A = 0;
        if (ButtonState(TABHIT_PREV_BUTTON) != 0 && ButtonState(TABHIT_NEXT_BUTTON) != 0) {
            A = ButtonArea();
            p.setPen(QPen(kStripBack, 0));
            p.setBrush(Qt::white);
            p.drawRect(0, 1, A - 1, h - 2);
            PaintButtons(p);
        }
        // The selected tab is held back and drawn last, so that it covers the slopes of both
        // neighbours.
        const CCustomTabEntry* selected = nullptr;
        for (const CCustomTabEntry& e : m_arrItems) {
            if (e.m_nShape == CCustomTabEntry::kHidden)
                continue;
            if (e.m_bSelected) {
                selected = &e;
                continue;
            }
            e.Draw(p, e.m_bHighlighted ? m_fontBold : m_fontNormal);
        }
        if (selected)
            selected->Draw(p, m_fontBold);
        // Only the selected tab seems joined to what lies above the strip.
        if (selected) {
            DrawGdiLine(p, A, 1, selected->m_rect.left, 1, kStripBack);
            DrawGdiLine(p, selected->m_rect.right, 1, W, 1, kStripBack);
        } else {
            DrawGdiLine(p, A, 1, W, 1, kStripBack);
        }
        PaintDropMarker(p);
    }
    // The painter on the picture has ended with its block, so the finished strip reaches the
    // screen in one step.
    QPainter(this).drawImage(0, 0, bitmap);
}

void CCustomTabCtrl::PaintButtons(QPainter& p)
{
    std::vector<int> order;
    if (IsFourButtons())
        order = {TABHIT_FIRST_BUTTON, TABHIT_LAST_BUTTON, TABHIT_PREV_BUTTON, TABHIT_NEXT_BUTTON};
    else
        order = {TABHIT_PREV_BUTTON, TABHIT_NEXT_BUTTON};
    for (int hit : order) {
        const int state = ButtonState(hit);
        if (state == 0)
            continue;
        const QRect face = ButtonFaceRect(hit);
        const bool leftPointing = hit == TABHIT_FIRST_BUTTON || hit == TABHIT_PREV_BUTTON;
        const ThemedFace& themed = leftPointing ? m_themeLeft : m_themeRight;
        // State 0 is hidden, so shown states count from 1 and the pictures and glyph colours from
        // 0.
        if (!themed.image.isNull())
            DrawThemedButtonFace(p, face, themed, state - 1);
        else
            DrawClassicButtonFace(p, hit == TABHIT_NEXT_BUTTON ? face.translated(-1, 0) : face, state == 3);
        const QPoint at(face.left() + (face.width() - kGlyphWidth) / 2, face.top() + (face.height() - kGlyphHeight) / 2);
        DrawButtonGlyph(p, at, static_cast<TabGlyph>(-hit - 1), m_clrGlyph[static_cast<std::size_t>(state - 1)]);
    }
}

// Marks where a dragged tab would land, while a tab is pressed and a drag cursor is shown.
void CCustomTabCtrl::PaintDropMarker(QPainter& p)
{
    if (m_nPressed < 0 || m_shownCursor == kNoDragCursor || m_arrItems.empty())
        return;
    const int h = height();
    const int count = GetItemCount();
    // Centres the mark on the overlap of two tabs. At height 24, with one text ending at 56 and
    // the next starting at 68, the overlap's middle is 62 and x is 68 - 6 - 3 = 59. Behind the
    // last tab the place is reckoned from its text's end.
    int x = m_nDropTarget >= count
        ? m_arrItems.back().m_rectText.right + h / 4 - 3
        : m_arrItems[static_cast<std::size_t>(std::max(m_nDropTarget, 0))].m_rectText.left - h / 4 - 3;
    // Keeps the 7-pixel mark inside the strip's right edge.
    x = std::min(x, width() - 7);
    // A small triangle pointing down between the tabs.
    for (int row = 0; row < 4; ++row)
        DrawGdiLine(p, x + row, 1 + row, x + 7 - row, 1 + row, kStripBack);
}
