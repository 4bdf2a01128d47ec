/*
 * Holds the contact tree as nodes owned by their parents and presents it to Qt views as a
 * one-column item model. An index carries a pointer to the parent node plus a row, so each node's
 * stored row must match its place among its siblings, and insertions, removals, moves and reorders
 * renumber what they shift. Handles given out to callers are raw node pointers, checked against a
 * set of live nodes before they are used. Changes to text and images go through one announcing
 * step, which emits at once or, between BeginBatch and EndBatch, collects the items and emits one
 * row span per parent. Each parent also counts its branch children, which lets the flags of a
 * plain user row be answered without reading the user's node.
 */
#include "ContactTreeModel.h"

#include "UserRecord.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <unordered_map>

CContactTreeModel::CContactTreeModel(QObject* parent)
    : QAbstractItemModel(parent)
{
}

CContactTreeModel::~CContactTreeModel() = default;

namespace {

// Data below kFirstUserUid marks an item that is no user, so a group without members still counts
// as a branch. A user counts as one only while it has children.
bool IsBranch(const ContactTreeNode& node)
{
    return !node.children.empty() || node.data < kFirstUserUid;
}

} // namespace

HTREEITEM CContactTreeModel::NodeOf(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    // The pointer in an index is the parent of the named item, not the item itself. It is followed
    // without a look at m_live, so an index may be used only while that parent exists.
    const auto* parent = static_cast<const ContactTreeNode*>(index.internalPointer());
    const auto row = static_cast<std::size_t>(index.row());
    // A row past the end, as an index kept across a removal may have, gives null.
    return row < parent->children.size() ? parent->children[row].get() : nullptr;
}

QModelIndex CContactTreeModel::IndexOf(HTREEITEM item) const
{
    if (!IsLive(item))
        return {};
    return createIndex(item->row, 0, item->parent);
}

HTREEITEM CContactTreeModel::ParentOf(HTREEITEM item) const
{
    if (!IsLive(item) || item->parent == &m_top)
        return nullptr;
    return item->parent;
}

QModelIndex CContactTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    // The children of the invisible top are the roots; it has no index of its own and is reached
    // through an invalid parent.
    const ContactTreeNode* node = parent.isValid() ? NodeOf(parent) : &m_top;
    if (node == nullptr || row >= static_cast<int>(node->children.size()))
        return {};
    return createIndex(row, 0, node);
}

QModelIndex CContactTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid() || child.model() != this)
        return {};
    const auto* parent = static_cast<const ContactTreeNode*>(child.internalPointer());
    // An index that points to m_top names a top-level item, whose parent is the invalid index.
    // Otherwise the parent's own index is built from its row and from its parent in turn.
    if (parent == &m_top || parent->parent == nullptr)
        return {};
    return createIndex(parent->row, 0, parent->parent);
}

int CContactTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    const ContactTreeNode* node = parent.isValid() ? NodeOf(parent) : &m_top;
    return node == nullptr ? 0 : static_cast<int>(node->children.size());
}

int CContactTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

QVariant CContactTreeModel::data(const QModelIndex& index, int role) const
{
    const HTREEITEM node = NodeOf(index);
    if (node == nullptr)
        return {};
    switch (role) {
    // Editing and the tooltip get the same text as the display, so an editor that starts from
    // EditRole also shows the suffix or counters.
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole:
        return Text(*node);
    case ItemDataRole:
        return static_cast<qulonglong>(node->data);
    case ImageRole:
        return node->image;
    case SelectedImageRole:
        return node->selectedImage;
    case BoldRole:
        return node->bold;
    default:
        return {};
    }
}

Qt::ItemFlags CContactTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this)
        return Qt::NoItemFlags;
    const auto* parent = static_cast<const ContactTreeNode*>(index.internalPointer());
    const auto row = static_cast<std::size_t>(index.row());
    if (row >= parent->children.size())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Editing is switched for the whole tree; groups and users are not told apart here.
    if (m_bLabelEditing)
        result |= Qt::ItemIsEditable;
    // A user is a leaf: the view keeps no open state for it and passes it over when it lays out the rows.
    // The view asks this of every row it lays out; a group of users answers without reading them.
    if (parent->branchChildren == 0 || !IsBranch(*parent->children[row]))
        result |= Qt::ItemNeverHasChildren;
    return result;
}

// Whether the item is a branch is compared before and after the change, and its parent's count
// moves by one only when the answer flips. A user that gets its first child, for example, adds 1
// to its parent's count. The item must have a parent, which is why callers leave m_top out.
template <typename Change> void CContactTreeModel::KeepBranchCount(ContactTreeNode* item, Change change)
{
    const bool before = IsBranch(*item);
    change();
    const bool after = IsBranch(*item);
    if (before != after)
        item->parent->branchChildren += after ? 1 : -1;
}

const ContactTreeNode* CContactTreeModel::ParentNode(HTREEITEM item) const
{
    return item == nullptr ? &m_top : item;
}

ContactTreeNode* CContactTreeModel::ParentNode(HTREEITEM item)
{
    return item == nullptr ? &m_top : item;
}

// The item must be live, since it is read without a check.
QModelIndex CContactTreeModel::ParentIndex(HTREEITEM item) const
{
    // The parent of a live item is live.
    return item->parent == &m_top ? QModelIndex() : createIndex(item->parent->row, 0, item->parent->parent);
}

void CContactTreeModel::Renumber(ContactTreeNode& parent, int from)
{
    for (std::size_t i = static_cast<std::size_t>(std::max(from, 0)); i < parent.children.size(); ++i)
        parent.children[i]->row = static_cast<int>(i);
}

HTREEITEM CContactTreeModel::Insert(HTREEITEM parent, int row, const QString& text, int image, int selectedImage)
{
    if (parent != nullptr && !IsLive(parent))
        return nullptr;
    ContactTreeNode* owner = ParentNode(parent);
    const int count = static_cast<int>(owner->children.size());
    // With 3 children a row of 10 becomes 3, which appends, and -1 becomes 0. The clamped row is
    // also the one announced, so the views and the vector agree.
    row = std::clamp(row, 0, count);
    auto node = std::make_unique<ContactTreeNode>();
    node->parent = owner;
    node->text = text;
    node->image = image;
    node->selectedImage = selectedImage;
    HTREEITEM item = node.get();
    beginInsertRows(parent == nullptr ? QModelIndex() : IndexOf(parent), row, row);
    const auto insert = [&] { owner->children.insert(owner->children.begin() + row, std::move(node)); };
    if (owner == &m_top)
        insert();
    else
        KeepBranchCount(owner, insert);
    // The new node still has data 0 here and is counted by that. A later SetData or SetUserItem
    // with a user's uid corrects the count through KeepBranchCount.
    owner->branchChildren += IsBranch(*item) ? 1 : 0;
    Renumber(*owner, row);
    // The handle must be live before endInsertRows, because receivers of that signal may ask for
    // the new item at once.
    m_live.insert(item);
    endInsertRows();
    return item;
}

// Takes the node and everything below it out of the live set and the pending changes. It must run
// before the nodes are freed, or EndBatch would read freed memory. The changePending flag spares a
// search of m_changed for nodes that are not in it.
void CContactTreeModel::Forget(ContactTreeNode* node)
{
    m_live.remove(node);
    if (node->changePending)
        std::erase(m_changed, node);
    for (auto& child : node->children)
        Forget(child.get());
}

void CContactTreeModel::Remove(HTREEITEM item)
{
    if (!IsLive(item))
        return;
    // The parent and row are copied first, because the erase below frees the item.
    ContactTreeNode* owner = item->parent;
    const int row = item->row;
    beginRemoveRows(ParentIndex(item), row, row);
    Forget(item);
    // This reads the item and so has to come before the erase. The owner's own branch state may
    // change with the loss of its last child, and KeepBranchCount handles that separately.
    owner->branchChildren -= IsBranch(*item) ? 1 : 0;
    const auto erase = [&] { owner->children.erase(owner->children.begin() + row); };
    if (owner == &m_top)
        erase();
    else
        KeepBranchCount(owner, erase);
    Renumber(*owner, row);
    endRemoveRows();
}

void CContactTreeModel::Move(HTREEITEM item, int toRow)
{
    if (!IsLive(item))
        return;
    ContactTreeNode* owner = item->parent;
    const int from = item->row;
    // The target is the final row, so the last valid one is size - 1, not size as for an
    // insertion.
    toRow = std::clamp(toRow, 0, static_cast<int>(owner->children.size()) - 1);
    // Qt refuses a move of a row onto itself, so this case ends before beginMoveRows.
    if (toRow == from)
        return;
    const QModelIndex parentIndex = ParentIndex(item);
    // The destination counts rows before the move: moving down names the row after the target.
    if (!beginMoveRows(parentIndex, from, from, parentIndex, toRow > from ? toRow + 1 : toRow))
        return;
    // Only the rows between the two places change. The item passes them one by one, each stepping over and
    // taking its new row in the same pass: a presence change may move an item past hundreds of others.
    auto& children = owner->children;
    // Moving A from row 0 to row 2 in A B C D swaps to B A C D and gives B row 0, then to B C A D
    // and gives C row 1. A gets row 2 after the loop, and D is never touched.
    const int step = from < toRow ? 1 : -1;
    for (int row = from; row != toRow; row += step) {
        const int next = row + step;
        auto& at = children[static_cast<std::size_t>(row)];
        at.swap(children[static_cast<std::size_t>(next)]);
        at->row = row;
    }
    item->row = toRow;
    endMoveRows();
}

// Entry i of an order is the old row of the child that will stand at row i: A B C with the order
// 2, 0, 1 becomes C A B. A parent that is gone, or an order whose length differs from the number
// of children, is passed over. A null parent is not live, so the top level cannot be reordered
// here.
void CContactTreeModel::Reorder(const std::vector<std::pair<HTREEITEM, std::vector<int>>>& orders)
{
    const auto applies = [this](HTREEITEM parent, const std::vector<int>& order) {
        return IsLive(parent) && order.size() == parent->children.size();
    };
    QList<QPersistentModelIndex> parents;
    for (const auto& [parent, order] : orders) {
        if (applies(parent, order))
            parents.append(QPersistentModelIndex(IndexOf(parent)));
    }
    if (parents.isEmpty())
        return;
    emit layoutAboutToBeChanged(parents, QAbstractItemModel::VerticalSortHint);
    // Taken after layoutAboutToBeChanged, since views may create persistent indexes in answer to
    // that signal. The nodes are looked up now, while the old rows still hold, and give the new
    // indexes after the sort.
    const QModelIndexList before = persistentIndexList();
    std::vector<HTREEITEM> nodes;
    nodes.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before)
        nodes.push_back(NodeOf(index));

    std::vector<std::unique_ptr<ContactTreeNode>> sorted;
    for (const auto& [parent, order] : orders) {
        if (!applies(parent, order))
            continue;
        auto& children = parent->children;
        sorted.clear();
        sorted.reserve(children.size());
        for (int row : order) {
            if (row < 0 || row >= static_cast<int>(children.size()))
                continue;
            auto& owned = children[static_cast<std::size_t>(row)];
            // A child already taken has left a null pointer behind, so a row named twice is used
            // only the first time.
            if (owned)
                sorted.push_back(std::move(owned));
        }
        // An order that names a row twice or one outside leaves the rest where they were.
        for (auto& leftover : children) {
            if (leftover)
                sorted.push_back(std::move(leftover));
        }
        // After the swap, sorted holds the old vector with its emptied pointers; the next parent
        // clears it and reuses its room.
        children.swap(sorted);
        Renumber(*parent, 0);
    }

    QModelIndexList after;
    after.reserve(before.size());
    // The list must stay in step with before, entry by entry, so an index without a node gets an
    // invalid index instead of being left out.
    for (HTREEITEM node : nodes)
        after.append(IsLive(node) ? IndexOf(node) : QModelIndex());
    changePersistentIndexList(before, after);
    emit layoutChanged(parents, QAbstractItemModel::VerticalSortHint);
}

void CContactTreeModel::Clear()
{
    beginResetModel();
    m_top.children.clear();
    m_top.branchChildren = 0;
    m_live.clear();
    // The pending items are freed with the tree and must not reach EndBatch. The batch depth is
    // kept, so a batch open around this call still needs its EndBatch.
    m_changed.clear();
    endResetModel();
}

// The item must be live. Within a batch it is listed once however often it changes, which
// changePending ensures.
void CContactTreeModel::Changed(HTREEITEM item)
{
    if (m_nBatch > 0) {
        if (!item->changePending)
            m_changed.push_back(item);
        item->changePending = true;
        return;
    }
    const QModelIndex index = createIndex(item->row, 0, item->parent);
    emit dataChanged(index, index);
}

QString CContactTreeModel::Text(const ContactTreeNode& item) const
{
    switch (item.tail) {
    case ContactTreeTail::None:
        return item.text;
    case ContactTreeTail::Suffix:
        return item.text + m_suffixes[item.suffix];
    case ContactTreeTail::Counters:
        break;
    }
    // "(online/total)", laid out without a format string: the view asks for every group it shows.
    std::array<char, 32> counters{};
    // Two numbers of at most 10 digits and three signs take 23 characters, so the buffer cannot
    // overflow. Negative counters are shown as 0: -1 online of 5 gives "(0/5)".
    char* end = counters.data();
    *end++ = '(';
    end = std::to_chars(end, counters.data() + counters.size(), std::max(item.online, 0)).ptr;
    *end++ = '/';
    end = std::to_chars(end, counters.data() + counters.size(), std::max(item.total, 0)).ptr;
    *end++ = ')';
    return item.text + QLatin1StringView(counters.data(), end);
}

void CContactTreeModel::SetText(HTREEITEM item, const QString& text)
{
    // Equal text is still a change when a suffix or counters follow it, because setting the text
    // drops them.
    if (!IsLive(item) || (item->tail == ContactTreeTail::None && item->text == text))
        return;
    item->text = text;
    item->tail = ContactTreeTail::None;
    Changed(item);
}

void CContactTreeModel::SetImages(HTREEITEM item, int image, int selectedImage)
{
    if (!IsLive(item) || (item->image == image && item->selectedImage == selectedImage))
        return;
    item->image = image;
    item->selectedImage = selectedImage;
    Changed(item);
}

void CContactTreeModel::SetData(HTREEITEM item, std::uint32_t data)
{
    // Only the branch count is kept right here; no dataChanged is emitted for new data.
    if (IsLive(item))
        KeepBranchCount(item, [&] { item->data = data; });
}

bool CContactTreeModel::SuffixIndex(const QString& suffix, std::uint8_t& index)
{
    // The suffixes come from the few presences; the same one is the same string.
    for (std::size_t i = 0; i < m_suffixes.size(); ++i) {
        // Copies of a QString share their buffer, so comparing the pointers usually settles it
        // before the characters are compared.
        if (m_suffixes[i].constData() == suffix.constData() || m_suffixes[i] == suffix) {
            index = static_cast<std::uint8_t>(i);
            return true;
        }
    }
    // A place has to fit in one byte: 256 suffixes take places 0 to 255, and a further new one is
    // refused.
    if (m_suffixes.size() > std::numeric_limits<std::uint8_t>::max())
        return false;
    index = static_cast<std::uint8_t>(m_suffixes.size());
    m_suffixes.push_back(suffix);
    return true;
}

void CContactTreeModel::SetUserItem(HTREEITEM item, std::optional<QString> name, const QString& suffix, int image,
                                    int selectedImage, std::uint32_t data)
{
    if (!IsLive(item))
        return;
    KeepBranchCount(item, [&] { item->data = data; });
    bool changed = false;
    // A name that is given counts as a change without being compared; callers pass none to keep
    // the text.
    if (name) {
        item->text = std::move(*name);
        changed = true;
    }
    std::uint8_t index = 0;
    if (!SuffixIndex(suffix, index)) {
        item->text += suffix;
        item->tail = ContactTreeTail::None;
        changed = true;
    } else if (item->tail != ContactTreeTail::Suffix || item->suffix != index) {
        item->tail = ContactTreeTail::Suffix;
        item->suffix = index;
        changed = true;
    }
    if (item->image != image || item->selectedImage != selectedImage) {
        item->image = image;
        item->selectedImage = selectedImage;
        changed = true;
    }
    if (changed)
        Changed(item);
}

void CContactTreeModel::SetGroupItem(HTREEITEM item, std::optional<QString> name, int online, int total)
{
    if (!IsLive(item))
        return;
    if (!name && item->tail == ContactTreeTail::Counters && item->online == online && item->total == total)
        return;
    if (name)
        item->text = std::move(*name);
    item->tail = ContactTreeTail::Counters;
    item->online = online;
    item->total = total;
    Changed(item);
}

void CContactTreeModel::SetBold(HTREEITEM item, bool bold)
{
    if (!IsLive(item) || item->bold == bold)
        return;
    item->bold = bold;
    Changed(item);
}

void CContactTreeModel::BeginBatch()
{
    ++m_nBatch;
}

void CContactTreeModel::EndBatch()
{
    // Batches nest, and only the end of the outermost one announces. An end without a begin does
    // nothing.
    if (m_nBatch == 0 || --m_nBatch > 0)
        return;
    // One announcement per parent, spanning the rows that changed under it. Items that left the tree
    // were taken off the list as they went. The lists keep their room: a lone change allocates nothing.
    m_spans.clear();
    m_spanOf.clear();
    // Rows are read now, not when the change was made, so items moved during the batch are
    // announced where they stand.
    for (HTREEITEM item : m_changed) {
        item->changePending = false;
        Span* span = SpanOf(item->parent);
        if (span == nullptr) {
            AddSpan({item->parent, item->row, item->row});
            continue;
        }
        // Changes in rows 2, 7 and 4 of one parent become the single span 2 to 7, which also
        // covers the unchanged rows between them.
        span->first = std::min(span->first, item->row);
        span->last = std::max(span->last, item->row);
    }
    // Emptied before anything is emitted, so a batch run by a receiver starts with a clean list.
    m_changed.clear();
    // A receiver may run a batch of its own: the spans are told from a list it does not touch.
    std::vector<Span> spans = std::move(m_spans);
    // An index names its item by row under the parent it points to; a receiver may have removed a parent.
    for (const Span& span : spans) {
        if (span.parent == &m_top || IsLive(span.parent))
            emit dataChanged(createIndex(span.first, 0, span.parent), createIndex(span.last, 0, span.parent));
    }
    // Hands the vector back empty but with its capacity, for the next batch.
    spans.clear();
    m_spans = std::move(spans);
}

// Up to kSpansSearched spans are searched in order, and beyond that through m_spanOf. The returned
// pointer holds only until the next AddSpan, which may move the vector's storage.
CContactTreeModel::Span* CContactTreeModel::SpanOf(const ContactTreeNode* parent)
{
    if (m_spans.size() <= kSpansSearched) {
        const auto found =
            std::find_if(m_spans.begin(), m_spans.end(), [parent](const Span& span) { return span.parent == parent; });
        return found == m_spans.end() ? nullptr : &*found;
    }
    const auto found = m_spanOf.find(parent);
    return found == m_spanOf.end() ? nullptr : &m_spans[found->second];
}

// To be called only when SpanOf found none for the parent, so that each parent keeps one span.
void CContactTreeModel::AddSpan(const Span& span)
{
    m_spans.push_back(span);
    // Past a few parents the spans are found by their parent rather than searched.
    if (m_spans.size() == kSpansSearched + 1) {
        // The ninth span puts all nine into the map, which was empty until then; from the tenth on
        // only the new one is added. The map stores positions rather than pointers, so growth of
        // m_spans does not upset it.
        for (std::size_t i = 0; i < m_spans.size(); ++i)
            m_spanOf.emplace(m_spans[i].parent, i);
    } else if (m_spans.size() > kSpansSearched + 1) {
        m_spanOf.emplace(span.parent, m_spans.size() - 1);
    }
}

HTREEITEM CContactTreeModel::Root(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_top.children.size()))
        return nullptr;
    return m_top.children[static_cast<std::size_t>(row)].get();
}
