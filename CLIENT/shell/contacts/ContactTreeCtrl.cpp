/*
 * Gives the contact tree calls that work on item handles over a Qt model, and adds renaming a
 * group in place and dragging a user to another group or list. A drag runs from the mouse events
 * through OnBeginDrag and OnMouseMove to OnLButtonUp; a rename runs from EditLabel through
 * closeEditor to OnEndLabelEdit. Both end in a request to the owner, and the view itself moves no
 * user. Handles kept between events (dragged item, drop target, highlight, edited item) are
 * cleared by ForgetStyles before their rows are removed.
 */
#include "ContactTreeCtrl.h"

#include "ContactGroups.h"
#include "ContactTreeDelegate.h"
#include "GbkText.h"
#include "TimerSource.h"
#include "ToolkitFont.h"
#include "UserRecord.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Where the drag image sits relative to the cursor.
const QPoint kDragImageOffset(10, 15);

QFont SelectionFont()
{
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(12);
    font.setWeight(QFont::Normal);
    return font;
}

// True from 200 up to, but not including, kFirstUserUid, which covers the three roots and the
// groups. The 0 that GetItemData gives for a dead item falls outside.
bool IsRootOrGroupData(std::uint32_t data)
{
    return data >= kContactRootData && data < kFirstUserUid;
}

} // namespace

CContactTreeCtrl::CContactTreeCtrl(QWidget* parent)
    : QTreeView(parent),
      m_clrSelectFill(InterfaceColors::Get(InterfaceColors::kTreeSelection)),
      m_clrSelectFrame(InterfaceColors::Get(InterfaceColors::kFrame)),
      m_fontSelect(SelectionFont())
{
    // The model must be set before the header is disconnected below, because setModel is what
    // makes that connection.
    setModel(&m_model);
    setItemDelegate(new CContactTreeDelegate(this));
    setHeaderHidden(true);
    // The hidden header's one column stretches with the view and is never sized to the items, so the header
    // need not hear of their changes: each would have it lay itself out again after every move of an item.
    disconnect(&m_model, &QAbstractItemModel::dataChanged, header(), nullptr);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setExpandsOnDoubleClick(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    // An item that leaves the tree takes its colour along, so a new item at the same address starts plain.
    connect(&m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &CContactTreeCtrl::ForgetStyles);
    // A reset reports no single rows, so ForgetStyles does not run for it and all kept handles
    // have to be dropped here.
    connect(&m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        m_mapItemStyle.clear();
        m_hDragItem = m_hDropTarget = m_hDropHilite = m_hEditItem = nullptr;
    });
}

// The model is a member and is destroyed before the QTreeView base. The view lets go of it first,
// and the disconnect keeps the model's signals from reaching members that are being destroyed.
CContactTreeCtrl::~CContactTreeCtrl()
{
    disconnect(&m_model, nullptr, this, nullptr);
    setModel(nullptr);
}

void CContactTreeCtrl::SetImageList(std::vector<QPixmap> images)
{
    m_images = std::move(images);
    viewport()->update();
}

// An index outside the list gives a null pixmap, so an item may name an image that has not been
// set.
QPixmap CContactTreeCtrl::Image(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_images.size()))
        return {};
    return m_images[static_cast<std::size_t>(index)];
}

// The cast relies on the delegate installed by the constructor; another delegate type would break
// it. The new layout is needed because uniform row heights are measured once and then reused.
void CContactTreeCtrl::SetItemHeightExtra(int extra)
{
    static_cast<CContactTreeDelegate*>(itemDelegate())->m_nHeightExtra = extra;
    m_nItemHeightExtra = extra;
    scheduleDelayedItemsLayout();
}

HTREEITEM CContactTreeCtrl::InsertItemLast(const QString& text, int image, int selectedImage, HTREEITEM parent)
{
    // Insert clamps the row to the end; counting the children copies none, so a fill stays linear.
    const int row = parent == nullptr ? m_model.TopLevelCount()
                                      : (m_model.IsLive(parent) ? static_cast<int>(parent->children.size()) : 0);
    return m_model.Insert(parent, row, text, image, selectedImage);
}

// The new item goes right behind after. When after is dead or sits under a parent other than the
// one given, the new item takes the first place.
HTREEITEM CContactTreeCtrl::InsertItemAfter(const QString& text, int image, int selectedImage, HTREEITEM parent,
                                            HTREEITEM after)
{
    const int row = m_model.IsLive(after) && after->parent == (parent ? parent : after->parent) ? after->row + 1 : 0;
    return m_model.Insert(parent, row, text, image, selectedImage);
}

void CContactTreeCtrl::DeleteItem(HTREEITEM item)
{
    // The edit is cancelled while the item is still live, so OnEndLabelEdit can tell the owner. If
    // the row went first, ForgetStyles would clear m_hEditItem and the end of the edit would not
    // be reported.
    if (item == m_hEditItem)
        EndEditLabelNow(true);
    m_model.Remove(item);
}

void CContactTreeCtrl::DeleteAllItems()
{
    EndEditLabelNow(true);
    m_model.Clear();
}

void CContactTreeCtrl::MoveItemAfter(HTREEITEM item, HTREEITEM after)
{
    if (!m_model.IsLive(item))
        return;
    int row = 0;
    // The row is counted as if the item had already been taken out. Moving row 4 behind row 1
    // gives row 2; moving row 1 behind row 3 gives row 3, because the item at row 3 slides up to
    // 2. Without a live sibling to follow, the item goes to the first place.
    if (m_model.IsLive(after) && after->parent == item->parent)
        row = after->row < item->row ? after->row + 1 : after->row;
    m_model.Move(item, row);
}

HTREEITEM CContactTreeCtrl::GetParentItem(HTREEITEM item) const
{
    return m_model.ParentOf(item);
}

HTREEITEM CContactTreeCtrl::GetChildItem(HTREEITEM item) const
{
    if (!m_model.IsLive(item) || item->children.empty())
        return nullptr;
    return item->children.front().get();
}

HTREEITEM CContactTreeCtrl::GetNextSiblingItem(HTREEITEM item) const
{
    if (!m_model.IsLive(item))
        return nullptr;
    const auto& siblings = item->parent->children;
    const auto next = static_cast<std::size_t>(item->row) + 1;
    return next < siblings.size() ? siblings[next].get() : nullptr;
}

bool CContactTreeCtrl::ItemHasChildren(HTREEITEM item) const
{
    return m_model.IsLive(item) && !item->children.empty();
}

// The result is a separate list of handles, so a caller can move or delete children while going
// through it.
std::vector<HTREEITEM> CContactTreeCtrl::Children(HTREEITEM item) const
{
    std::vector<HTREEITEM> result;
    if (!m_model.IsLive(item))
        return result;
    result.reserve(item->children.size());
    for (const auto& child : item->children)
        result.push_back(child.get());
    return result;
}

// A live item counts as its own ancestor. The walk ends at the first parent that is not a live
// item, and a dead item gives false at once.
bool CContactTreeCtrl::IsAncestor(HTREEITEM ancestor, HTREEITEM item) const
{
    for (HTREEITEM at = item; m_model.IsLive(at); at = at->parent) {
        if (at == ancestor)
            return true;
    }
    return false;
}

std::uint32_t CContactTreeCtrl::GetItemData(HTREEITEM item) const
{
    return m_model.IsLive(item) ? item->data : 0;
}

void CContactTreeCtrl::SetItemData(HTREEITEM item, std::uint32_t data)
{
    m_model.SetData(item, data);
}

QString CContactTreeCtrl::GetItemText(HTREEITEM item) const
{
    return m_model.IsLive(item) ? m_model.Text(*item) : QString();
}

void CContactTreeCtrl::SetItemText(HTREEITEM item, const QString& text)
{
    m_model.SetText(item, text);
}

void CContactTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage)
{
    m_model.SetImages(item, image, selectedImage);
}

void CContactTreeCtrl::SetItemBold(HTREEITEM item, bool bold)
{
    m_model.SetBold(item, bold);
}

bool CContactTreeCtrl::IsTreeItemBold(HTREEITEM item) const
{
    return m_model.IsLive(item) && item->bold;
}

void CContactTreeCtrl::SetItemColor(HTREEITEM item, COLORREF colour)
{
    // A dead handle must not get an entry, since ForgetStyles only removes entries for rows that
    // leave the model.
    if (m_model.IsLive(item))
        m_mapItemStyle[item].crText = colour;
}

const ContactItemStyle* CContactTreeCtrl::StyleOf(HTREEITEM item) const
{
    const auto it = m_mapItemStyle.find(item);
    return it == m_mapItemStyle.end() ? nullptr : &it->second;
}

// Runs before the rows are removed, while their nodes can still be read. Rows first to last, both
// included, are walked with everything below them, using a list of pending nodes instead of
// recursion, because removing a group takes its members along without a signal for each.
void CContactTreeCtrl::ForgetStyles(const QModelIndex& parent, int first, int last)
{
    for (int row = first; row <= last; ++row) {
        std::vector<HTREEITEM> pending{m_model.NodeOf(m_model.index(row, 0, parent))};
        while (!pending.empty()) {
            const HTREEITEM next = pending.back();
            pending.pop_back();
            if (next == nullptr)
                continue;
            m_mapItemStyle.erase(next);
            if (next == m_hEditItem)
                m_hEditItem = nullptr;
            if (next == m_hDragItem || next == m_hDropTarget || next == m_hDropHilite) {
                // Losing the dragged item ends the drag at once, so its image and cursor do not
                // stay behind.
                if (next == m_hDragItem)
                    EndDrag();
                m_hDragItem = m_hDragItem == next ? nullptr : m_hDragItem;
                m_hDropTarget = m_hDropTarget == next ? nullptr : m_hDropTarget;
                m_hDropHilite = m_hDropHilite == next ? nullptr : m_hDropHilite;
            }
            for (const auto& child : next->children)
                pending.push_back(child.get());
        }
    }
}

void CContactTreeCtrl::Expand(HTREEITEM item, bool expand)
{
    const QModelIndex index = m_model.IndexOf(item);
    if (index.isValid())
        setExpanded(index, expand);
}

bool CContactTreeCtrl::IsItemExpanded(HTREEITEM item) const
{
    const QModelIndex index = m_model.IndexOf(item);
    return index.isValid() && isExpanded(index);
}

void CContactTreeCtrl::SelectItem(HTREEITEM item)
{
    const QModelIndex index = m_model.IndexOf(item);
    // A null or dead item clears the selection instead of leaving the old one.
    if (!index.isValid()) {
        clearSelection();
        return;
    }
    setCurrentIndex(index);
}

HTREEITEM CContactTreeCtrl::GetSelectedItem() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? nullptr : m_model.NodeOf(selected.front());
}

HTREEITEM CContactTreeCtrl::HitTest(const QPoint& viewportPoint) const
{
    return m_model.NodeOf(indexAt(viewportPoint));
}

QRect CContactTreeCtrl::GetItemRect(HTREEITEM item, bool textOnly) const
{
    const QRect row = visualRect(m_model.IndexOf(item));
    // An item with no visible row, for example inside a collapsed group, leaves here with an empty
    // rectangle, before item is dereferenced below.
    if (row.isEmpty() || !textOnly)
        return row;
    QFont textFont = font();
    // Bold text is wider, so the text box has to be measured with the same face.
    if (item->bold)
        textFont = BoldFromRegularFace(textFont);
    return CContactTreeDelegate::TextBox(row, m_model.Text(*item), textFont);
}

void CContactTreeCtrl::UpdateItem(HTREEITEM item)
{
    const QRect row = visualRect(m_model.IndexOf(item));
    if (!row.isEmpty())
        viewport()->update(row);
}

void CContactTreeCtrl::SelectDropTarget(HTREEITEM item)
{
    if (item == m_hDropHilite)
        return;
    // Both the old and the new row are repainted, since the highlight is drawn by the items and
    // not kept by Qt's selection.
    UpdateItem(m_hDropHilite);
    m_hDropHilite = m_model.IsLive(item) ? item : nullptr;
    UpdateItem(m_hDropHilite);
}

// Without keyboard focus no item is drawn selected, not even the drop highlight. With focus, the
// highlight and the real selection can show at the same time.
bool CContactTreeCtrl::IsDrawnSelected(HTREEITEM item) const
{
    if (!hasFocus() || item == nullptr)
        return false;
    if (item == m_hDropHilite)
        return true;
    const QModelIndex index = m_model.IndexOf(item);
    return index.isValid() && selectionModel()->isSelected(index);
}

// One edit at a time, and only while label editing is switched on.
bool CContactTreeCtrl::EditLabel(HTREEITEM item)
{
    const QModelIndex index = m_model.IndexOf(item);
    if (!index.isValid() || !LabelEditing() || m_hEditItem != nullptr)
        return false;
    scrollTo(index);
    m_hEditItem = item;
    edit(index);
    // indexWidget finds the open editor; when there is none, the edit did not start, and the
    // handle must be cleared or every later edit would be refused.
    if (indexWidget(index) == nullptr) {
        m_hEditItem = nullptr;
        return false;
    }
    return true;
}

void CContactTreeCtrl::EndEditLabelNow(bool cancel)
{
    if (m_hEditItem == nullptr)
        return;
    QWidget* editor = indexWidget(m_model.IndexOf(m_hEditItem));
    if (editor == nullptr) {
        m_hEditItem = nullptr;
        return;
    }
    closeEditor(editor, cancel ? QAbstractItemDelegate::RevertModelCache : QAbstractItemDelegate::SubmitModelCache);
}

// Every way an edit ends passes through here. Only RevertModelCache counts as cancelled and leaves
// text empty; any other hint, such as the one sent when the editor loses focus, hands on what was
// typed.
void CContactTreeCtrl::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    const HTREEITEM item = m_hEditItem;
    std::optional<QString> text;
    if (auto* edit = qobject_cast<QLineEdit*>(editor); edit != nullptr && hint != QAbstractItemDelegate::RevertModelCache)
        text = edit->text();
    // Cleared before the base call, which may move the focus and close again: a nested call then
    // finds no item and does not report the edit twice. The text was read above, while the editor
    // still existed.
    m_hEditItem = nullptr;
    QTreeView::closeEditor(editor, hint);
    if (item != nullptr)
        OnEndLabelEdit(item, text);
}

// Gives the text the editor starts with. A group's label also holds its counters, as in
// "Friends(2/5)", so the editor gets the bare name from the record, and the item's own text is
// emptied so that it does not show behind the editor.
QString CContactTreeCtrl::OnBeginLabelEdit(HTREEITEM item)
{
    if (!m_model.IsLive(item))
        return {};
    const UserRecord* group = m_pOwner != nullptr ? m_pOwner->FindGroupRecord(item->data) : nullptr;
    if (group == nullptr || !group->IsGroupEntry())
        return m_model.Text(*item);
    m_model.SetText(item, QString());
    return GbkToQString(RecordText(group->nick));
}

void CContactTreeCtrl::RestoreGroupLabel(HTREEITEM item, const UserRecord* group)
{
    if (group != nullptr)
        SetItemText(item, GbkToQString(FormatGroupLabel(*group)));
}

// No text means the edit was cancelled. Cancelled or empty input brings the old label back, and so
// does a name that is unchanged, taken by another group, or typed while another group request is
// pending. Only ids 250 to 999 reach the rename request.
void CContactTreeCtrl::OnEndLabelEdit(HTREEITEM item, const std::optional<QString>& text)
{
    if (!m_model.IsLive(item))
        return;
    if (text)
        SetItemText(item, *text);
    // Editing is switched off again after every edit, so the next EditLabel needs it switched on
    // first.
    SetLabelEditing(false);
    if (m_pOwner == nullptr)
        return;
    m_pOwner->EndGroupRenaming();
    UserRecord* group = m_pOwner->FindGroupRecord(item->data);
    if (group != nullptr && !group->IsGroupEntry())
        group = nullptr;
    if (!text || text->isEmpty()) {
        RestoreGroupLabel(item, group);
        return;
    }
    if (!IsUserGroupId(item->data) || group == nullptr)
        return;
    const std::string newName = QStringToGbk(*text);
    const std::string oldName(RecordText(group->nick));
    if (m_pOwner->IsGroupRequestPending() || m_pOwner->IsGroupNameTaken(newName.c_str(), group->uid)
        || newName == oldName) {
        RestoreGroupLabel(item, group);
        return;
    }
    // Until the server answers the item shows the typed name; a request that never left shows the old one.
    if (m_pOwner->RequestGroupRename(oldName.c_str(), newName.c_str(), group->uid) != 1)
        RestoreGroupLabel(item, group);
}

void CContactTreeCtrl::drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const
{
    // The fill comes first; after the base call it would cover the branch marks.
    painter->fillRect(rect, palette().base());
    QTreeView::drawBranches(painter, rect, index);
}

void CContactTreeCtrl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dwPressTick = GetTickCount();
        m_ptPress = event->position().toPoint();
        m_bPressed = true;
        m_bDragTried = false;
        // The index and its expanded state are recorded before the base class sees the press,
        // because a click on the arrow may toggle the branch there. The index is persistent, so it
        // still names the same item at release when rows have moved.
        m_pressIndex = indexAt(m_ptPress);
        m_bPressExpanded = isExpanded(m_pressIndex);
    }
    QTreeView::mousePressEvent(event);
}

void CContactTreeCtrl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    m_ptLastMouse = point;
    if (m_bDragging) {
        OnMouseMove(point);
        return;
    }
    // The distance is the sum of both axes: with a start distance of 10, a move of 6 across and 4
    // down is enough. m_bDragTried allows one attempt for each press, and the item is taken from
    // where the button went down, not from where the cursor is now.
    if (m_bPressed && !m_bDragTried && (event->buttons() & Qt::LeftButton)
        && (point - m_ptPress).manhattanLength() >= QApplication::startDragDistance()) {
        m_bDragTried = true;
        OnBeginDrag(HitTest(m_ptPress));
        if (m_bDragging) {
            OnMouseMove(point);
            return;
        }
    }
    // After a refused drag the press keeps its selection: no sweeping over the items.
    if (m_bDragTried && (event->buttons() & Qt::LeftButton))
        return;
    QTreeView::mouseMoveEvent(event);
}

void CContactTreeCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class runs first because some styles toggle the branch on release, and the
    // comparison below must see that change too.
    QTreeView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // The flags are copied before the reset, and all of them are reset before OnLButtonUp and
    // ClickedAt run, so that code called from there finds the press finished.
    const bool dragTried = m_bDragTried;
    const bool endsDoubleClick = m_bDoubleClickPress;
    const bool toggledByArrow = m_pressIndex.isValid() && isExpanded(m_pressIndex) != m_bPressExpanded;
    m_pressIndex = QPersistentModelIndex();
    m_bPressed = false;
    m_bDoubleClickPress = false;
    OnLButtonUp(event->position().toPoint());
    // The double click's first click was one already: a group opened by it must not close again.
    if (!dragTried && !endsDoubleClick && !toggledByArrow)
        Q_EMIT ClickedAt(event->position().toPoint());
}

void CContactTreeCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_bDoubleClickPress = true;
    QTreeView::mouseDoubleClickEvent(event);
}

void CContactTreeCtrl::OnBeginDrag(HTREEITEM item)
{
    // Only users can be dragged, never a root or a group.
    if (GetParentItem(item) == nullptr || item->data < kFirstUserUid)
        return;
    m_hDragItem = item;
    // The item is selected before the delay is checked, so a press too short for a drag still
    // selects it.
    SelectItem(item);
    if (GetTickCount() - m_dwPressTick < kDragDelayMs)
        return;
    m_hDropTarget = nullptr;
    const QRect rect = GetItemRect(item, false);
    // The picture is taken before the groups collapse at the end, since the row may no longer be
    // visible after that.
    const QPixmap image = rect.isEmpty() ? QPixmap() : viewport()->grab(rect);
    if (image.isNull())
        return;
    m_bDragging = true;
    auto* label = new QLabel(viewport());
    // The label lies near the cursor and must let mouse events through to the viewport.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setPixmap(image);
    label->resize(image.size());
    label->move(m_ptPress + kDragImageOffset);
    label->show();
    m_pDragImage = label;
    if (m_pOwner != nullptr)
        m_pOwner->CollapseAllGroups();
}

void CContactTreeCtrl::OnMouseMove(const QPoint& point)
{
    if (m_pDragImage)
        m_pDragImage->move(point + kDragImageOffset);
    const HTREEITEM hit = HitTest(point);
    // Over empty space the last target and its highlight stay as they were.
    if (hit == nullptr)
        return;
    const HTREEITEM dragParent = GetParentItem(m_hDragItem);
    bool accepted = true;
    // For a contact in group 250, the group itself and its other members are refused, while group
    // 251 is accepted. For a contact directly under the contact root, group 250 has the same
    // parent but is accepted, because its data is a group id and not a uid.
    if (hit == dragParent)
        accepted = false;
    else if (GetParentItem(hit) == dragParent)
        accepted = IsRootOrGroupData(hit->data);
    if (accepted) {
        if (viewport()->cursor().shape() != Qt::ArrowCursor)
            viewport()->setCursor(Qt::ArrowCursor);
        SelectDropTarget(hit);
    } else {
        viewport()->setCursor(Qt::ForbiddenCursor);
        SelectDropTarget(nullptr);
    }
    // The target is kept even when refused, so OnLButtonUp has to check it again.
    m_hDropTarget = hit;
}

// The dragged item and the drop target are left set, because OnLButtonUp still reads both after
// this call.
void CContactTreeCtrl::EndDrag()
{
    m_bDragging = false;
    if (m_pDragImage)
        delete m_pDragImage.data();
    viewport()->unsetCursor();
    SelectDropTarget(nullptr);
}

void CContactTreeCtrl::OnLButtonUp(const QPoint& point)
{
    // Runs on every release of the left button, and without a drag there is nothing more to do
    // than clear the highlight.
    SelectDropTarget(nullptr);
    if (!m_bDragging)
        return;
    EndDrag();
    if (m_hDropTarget == m_hDragItem || m_hDropTarget == nullptr)
        return;
    // The hit is taken before the target is expanded, since expanding can shift the rows under the
    // cursor.
    const HTREEITEM hit = HitTest(point);
    if (hit == nullptr)
        return;
    const std::uint32_t uid = GetItemData(m_hDragItem);
    Expand(m_hDropTarget, true);
    const HTREEITEM dragParent = GetParentItem(m_hDragItem);
    // Nothing to do on the own group, on a user of the own group, or below the dragged item.
    if (hit == dragParent || (GetParentItem(hit) == dragParent && hit->data >= kFirstUserUid)
        || IsAncestor(m_hDragItem, m_hDropTarget))
        return;
    HTREEITEM target = m_hDropTarget;
    // A drop on a user means the group or root that holds that user.
    if (target->data >= kFirstUserUid)
        target = GetParentItem(target);
    if (target != nullptr)
        DropItem(uid, target);
}

// ChangeUserList takes the list to leave, the list to enter and the uid, with 0 for contacts, 1
// for the blacklist and 2 for strangers: a stranger dropped on the blacklist root becomes (2, 1,
// uid). Moves among groups go to MoveContactToGroup instead, because the user stays a contact.
void CContactTreeCtrl::DropItem(std::uint32_t uid, HTREEITEM target)
{
    if (m_pOwner == nullptr)
        return;
    const std::uint32_t into = GetItemData(target);
    const std::uint32_t from = GetItemData(GetParentItem(m_hDragItem));
    const bool contact = m_pOwner->FindContactRecord(uid) != nullptr;
    if (into == kBlackRootData) {
        m_pOwner->ChangeUserList(from == kStrangerRootData ? 2 : 0, 1, uid);
        return;
    }
    if (into == kContactRootData) {
        if (from == kBlackRootData)
            m_pOwner->ChangeUserList(1, 0, uid);
        else if (from == kStrangerRootData)
            m_pOwner->ChangeUserList(2, 0, uid);
        else if (contact)
            m_pOwner->MoveContactToGroup("", uid);
        return;
    }
    if (!IsRootOrGroupData(into))
        return;
    const UserRecord* group = m_pOwner->FindGroupRecord(into);
    // The id may have no group record, or a record that is not a group entry; the drop is then
    // ignored.
    if (group == nullptr || !group->IsGroupEntry())
        return;
    if (contact)
        m_pOwner->MoveContactToGroup(std::string(RecordText(group->nick)).c_str(), uid);
    else
        m_pOwner->ChangeUserList(from == kBlackRootData ? 1 : 2, 0, uid);
}
