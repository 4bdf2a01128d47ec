/*
 * Turns mouse input and two timers into tab clicks, button scrolling, label editing and drags that
 * move or copy a tab. A left press reaches HandleButtonDown, which records in m_nPressed a tab
 * index, a scroll button's negative hit code or TABHIT_NOWHERE; the moves, timer ticks and release
 * that follow act on that value. For a tab, the drag timer puts up a cursor, mouse moves shift
 * m_nDropTarget, and the release hands both indexes to RelocateItem or DuplicateItem. For a
 * button, the repeat timer calls StepButton while its state stays 3.
 */
#include "CustomTabCtrl.h"

#include "CopyLabel.h"
#include "TimerSource.h"

#include <QGuiApplication>
#include <QMouseEvent>

#include <algorithm>

void CCustomTabCtrl::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        NotifyOwner(TABNOTIFY_RIGHT_CLICK, ItemFromPoint(point), point);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    NotifyOwner(TABNOTIFY_CLICK, ItemFromPoint(point), point);
    // The owner may have changed the tabs while it heard of the click.
    HandleButtonDown(ItemFromPoint(point), event->modifiers(), point);
}

void CCustomTabCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    // Qt delivers the double-click in place of the second press, so the press handling has to run
    // here as well.
    const int hit = HandleButtonDown(ItemFromPoint(point), event->modifiers(), point);
    if (hit < 0)
        return;
    // Disarms the drag that HandleButtonDown may have prepared. Its timer still fires once, finds
    // no pressed tab and stops.
    m_nPressed = TABHIT_NOWHERE;
    // Only when the click did not scroll another tab under the mouse.
    if (ItemFromPoint(point) == hit)
        BeginLabelEdit(hit, true);
}

int CCustomTabCtrl::HandleButtonDown(int hit, Qt::KeyboardModifiers modifiers, const QPoint& point)
{
    // Tested before the other negative codes because this one has no slot in m_nButtonState.
    if (hit == TABHIT_NOWHERE) {
        m_nPressed = TABHIT_NOWHERE;
        return hit;
    }
    if (hit < 0) {
        m_nPressed = hit;
        ButtonState(hit) = 3;
        StepButton(hit);
        m_timers.Start(kRepeatTimer, kRepeatPeriodMs);
        return hit;
    }
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool canMove = (m_style & TABSTYLE_DRAG_MOVE) && !ctrl && m_hCursorMove;
    const bool canCopy = (m_style & TABSTYLE_DRAG_COPY) && ctrl && m_hCursorCopy;
    if (canMove || canCopy) {
        // The drop target starts on the pressed tab, so a move released without passing another
        // tab leaves the order alone.
        m_nPressed = m_nDropTarget = hit;
        m_timers.Start(kDragTimer, kDragDelayMs);
    } else {
        m_nPressed = TABHIT_NOWHERE;
    }
    if ((m_style & TABSTYLE_MULTI_HIGHLIGHT) && ctrl) {
        SetItemHighlight(hit, true, true);
    } else {
        // Compared before ChangeSelection, which can update m_nSelected.
        const bool differed = hit != m_nSelected;
        ChangeSelection(hit, true, ctrl);
        if (differed)
            NotifyOwner(TABNOTIFY_SELECTION_CHANGED, m_nSelected, point);
    }
    // Counted again on every turn: the owner may delete tabs while it hears of one.
    for (int i = 0; i < GetItemCount(); ++i) {
        if (m_arrItems[static_cast<std::size_t>(i)].m_bHighlightChanged) {
            // Cleared before the owner is told, because the owner may change the tabs during the
            // call and i could then mean another entry.
            m_arrItems[static_cast<std::size_t>(i)].m_bHighlightChanged = false;
            NotifyOwner(TABNOTIFY_HIGHLIGHT_CHANGED, i, point);
        }
    }
    return hit;
}

void CCustomTabCtrl::StepButton(int hit)
{
    static constexpr int kModes[4] = {kArrangeFirst, kArrangePrevious, kArrangeNext, kArrangeLast};
    // Hit codes -1 to -4 map to slots 0 to 3; -3, the next button, picks kModes[2].
    ArrangeTabs(kModes[-hit - 1], m_nSelected);
    update();
    m_dwLastStep = ::GetTickCount();
}

void CCustomTabCtrl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    UpdateButtonHover(point, event->buttons());
    if (m_nPressed >= 0)
        TrackDrop(point);
}

// Works out each shown button's state afresh from the mouse position and m_nPressed; hidden
// buttons stay at 0. During a tab drag m_nPressed matches neither test, so the buttons remain at
// 1.
void CCustomTabCtrl::UpdateButtonHover(const QPoint& point, Qt::MouseButtons buttons)
{
    std::vector<int> shown{TABHIT_PREV_BUTTON, TABHIT_NEXT_BUTTON};
    if (IsFourButtons())
        shown = {TABHIT_FIRST_BUTTON, TABHIT_PREV_BUTTON, TABHIT_NEXT_BUTTON, TABHIT_LAST_BUTTON};
    bool changed = false;
    for (int hit : shown) {
        int& state = ButtonState(hit);
        if (state == 0)
            continue;
        // A held button shows pressed only while the mouse is on it, and its repeat pauses meanwhile.
        int next = 1;
        if (GetButtonRect(hit).contains(point)) {
            if (m_nPressed == hit)
                next = 3;
            else if (m_nPressed == TABHIT_NOWHERE && !buttons.testFlag(Qt::LeftButton))
                next = 2;
        }
        changed |= next != state;
        state = next;
    }
    if (changed)
        update();
}

// The drop target is a gap, not a tab: the dragged tab lands in front of the tab with that index,
// and a target equal to the count means after the last one.
void CCustomTabCtrl::TrackDrop(const QPoint& point)
{
    const int count = GetItemCount();
    if (count == 0)
        return;
    // The end gap has no entry to measure. With 5 tabs a target of 5 becomes 4 here, then 5 again
    // if the mouse is still far enough to the right.
    m_nDropTarget = std::clamp(m_nDropTarget, 0, count - 1);
    const RECT& text = m_arrItems[static_cast<std::size_t>(m_nDropTarget)].m_rectText;
    // Slack on both sides of the label. At height 20 and a label from 40 to 90, the target steps
    // right from x = 95, left below 35, and holds in between.
    const int q = height() / 4;
    if (point.x() >= width()) {
        // Past the right edge the row scrolls one tab per move.
        ++m_nDropTarget;
        ArrangeTabs(kArrangeNext, std::min(m_nDropTarget, count - 1));
    } else if (point.x() >= text.right + q) {
        ++m_nDropTarget;
        ArrangeTabs(kArrangeShowItem, std::min(m_nDropTarget, count - 1));
    } else if (point.x() < text.left - q) {
        if (m_nDropTarget > 0)
            --m_nDropTarget;
        ArrangeTabs(kArrangeShowItem, m_nDropTarget);
    }
    update();
}

void CCustomTabCtrl::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Both button modes include previous and next, so checking these two is enough.
    if (ButtonState(TABHIT_PREV_BUTTON) == 0 && ButtonState(TABHIT_NEXT_BUTTON) == 0)
        return;
    SetAllButtonStates(1);
    update();
    m_timers.Stop(kRepeatTimer);
}

void CCustomTabCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (AnyButtonState()) {
        SetAllButtonStates(1);
        update();
        m_timers.Stop(kRepeatTimer);
    }
    if (m_nPressed >= 0) {
        const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
        // Copied first because EndDrag resets the pressed tab and the cursor. The drag is over
        // before the owner hears of the move or copy.
        const int pressed = m_nPressed;
        const int target = m_nDropTarget;
        const DragCursor shown = m_shownCursor;
        EndDrag();
        // Cursor and Ctrl must agree. If Ctrl changed after the last timer tick, the release does
        // neither.
        if (shown == kCopyCursor && ctrl)
            DuplicateItem(pressed, target, true);
        else if (shown == kMoveCursor && !ctrl)
            RelocateItem(pressed, target, true);
    }
    m_nPressed = TABHIT_NOWHERE;
}

void CCustomTabCtrl::OnTimer(UINT_PTR id)
{
    if (id == kDragTimer) {
        OnDragTimer();
        return;
    }
    if (id != kRepeatTimer)
        return;
    for (int hit = TABHIT_FIRST_BUTTON; hit >= TABHIT_LAST_BUTTON; --hit) {
        if (ButtonState(hit) != 3)
            continue;
        // With ticks every 100 ms, the 250 ms wait is met on the third, so a held button steps
        // about every 300 ms. The unsigned difference stays right when the tick count wraps.
        if (::GetTickCount() - m_dwLastStep >= kRepeatStepMs)
            StepButton(hit);
        return;
    }
}

void CCustomTabCtrl::OnDragTimer()
{
    m_timers.Stop(kDragTimer);
    if (m_nPressed < 0)
        return;
    // The first tick comes after the 300 ms hold; from here on it is every 10 ms.
    m_timers.Start(kDragTimer, kDragPeriodMs);
    // The cursor follows the Ctrl key, and the cursor shown decides what the release does.
    const bool ctrl = CtrlHeld();
    if ((m_style & TABSTYLE_DRAG_COPY) && ctrl && m_hCursorCopy) {
        setCursor(*m_hCursorCopy);
        m_shownCursor = kCopyCursor;
    } else if ((m_style & TABSTYLE_DRAG_MOVE) && !ctrl && m_hCursorMove) {
        setCursor(*m_hCursorMove);
        m_shownCursor = kMoveCursor;
    } else {
        // Ctrl now asks for a drag that the style or cursors do not allow. This also stops the
        // timer just started, so only a new press can drag again.
        EndDrag();
    }
    update();
}

void CCustomTabCtrl::EndDrag()
{
    m_timers.Stop(kDragTimer);
    m_nPressed = TABHIT_NOWHERE;
    if (m_shownCursor != kNoDragCursor)
        unsetCursor();
    m_shownCursor = kNoDragCursor;
    update();
}

bool CCustomTabCtrl::CtrlHeld() const
{
    // A timer tick carries no modifiers, so the keyboard is asked for its present state.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
}

int CCustomTabCtrl::RelocateItem(int from, int to, bool notify)
{
    if (!IsIndex(from) || to < 0 || to > GetItemCount())
        return TABERR_BAD_INDEX;
    // The gaps on either side of the tab both mean its present place, so nothing moves and no
    // notification is sent.
    if (to == from || to == from + 1)
        return from;
    CCustomTabEntry moved = std::move(m_arrItems[static_cast<std::size_t>(from)]);
    m_arrItems.erase(m_arrItems.begin() + from);
    FollowDelete(from);
    // Removing the tab shifts later gaps down by one. Moving B from 1 to 3 in A B C D leaves A C
    // D, and inserting at 2 gives A C B D.
    if (to > from)
        --to;
    m_arrItems.insert(m_arrItems.begin() + to, std::move(moved));
    FollowInsert(to);
    // The selection stays on its tab, wherever that tab now stands.
    const auto selected = std::find_if(m_arrItems.begin(), m_arrItems.end(),
        [](const CCustomTabEntry& e) { return e.m_bSelected; });
    m_nSelected = selected == m_arrItems.end() ? -1 : static_cast<int>(selected - m_arrItems.begin());
    ArrangeTabs(kArrangeShowItem, to);
    update();
    if (notify)
        NotifyOwner(TABNOTIFY_ITEM_MOVED, to, QPoint(0, 0));
    return to;
}

int CCustomTabCtrl::DuplicateItem(int from, int to, bool notify)
{
    if (!IsIndex(from) || to < 0 || to > GetItemCount())
        return TABERR_BAD_INDEX;
    QStringList labels;
    for (const CCustomTabEntry& e : m_arrItems)
        labels.append(e.m_strText);
    // Refers into m_arrItems, so it must not be used after InsertItem, which can move the entries.
    const CCustomTabEntry& source = m_arrItems[static_cast<std::size_t>(from)];
    // A copy whose name would be too long is refused by InsertItem, and nobody hears of it.
    const int copy = InsertItem(to, CopyLabel(source.m_strText, labels), source.m_dwData);
    if (copy < 0)
        return copy;
    // InsertItem leaves the selection off the new tab, so the copy is selected here before the
    // owner is told.
    SetCurSel(copy);
    if (notify)
        NotifyOwner(TABNOTIFY_ITEM_COPIED, copy, QPoint(0, 0));
    return copy;
}
