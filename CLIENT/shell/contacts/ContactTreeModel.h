#pragma once

#include <QAbstractItemModel>
#include <QSet>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

// What follows an item's own text when it is shown. Kept apart from the text, so that a change of
// presence or of a group's counters builds no text: the text is put together when the view asks.
enum class ContactTreeTail : std::uint8_t {
    None,
    // A user's presence suffix, such as "(在线)".
    Suffix,
    // A group's counters, "(online/total)".
    Counters,
};

// One item of the contact tree: a root, a contact group or a user.
struct ContactTreeNode {
    // What the view asks of every row when it lays the rows out comes first, close together.
    ContactTreeNode* parent = nullptr;
    std::vector<std::unique_ptr<ContactTreeNode>> children;
    int row = 0;
    std::uint32_t data = 0;
    int image = -1;
    int selectedImage = -1;
    bool bold = false;
    // Listed among the changes a running batch will announce.
    bool changePending = false;
    // What the item shows after its text; see CContactTreeModel::Text.
    ContactTreeTail tail = ContactTreeTail::None;
    // The presence suffix's place among the model's suffixes.
    std::uint8_t suffix = 0;
    // Children that are no user without children of its own: while none is, the view learns that every
    // child is a leaf without reading the children.
    int branchChildren = 0;
    // A group's counters, shown as "(online/total)".
    int online = 0;
    int total = 0;
    QString text;
};

// The handle by which the main window and the records keep a tree item. A handle of an item that
// is gone is refused by every operation.
using HTREEITEM = ContactTreeNode*;

// The items of the contact tree. Changes to texts and images made inside a batch are announced once,
// per parent, when the batch ends, so a burst of presence changes costs the view one update. An index
// names its item by row under the parent it points to, so laying out the rows reads the parents alone.
class CContactTreeModel : public QAbstractItemModel {
    Q_OBJECT

public:
    enum Role {
        ItemDataRole = Qt::UserRole + 1,
        SelectedImageRole,
        BoldRole,
        ImageRole,
    };

    explicit CContactTreeModel(QObject* parent = nullptr);
    ~CContactTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Null for the invisible top and for an index of another model.
    HTREEITEM NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(HTREEITEM item) const;
    bool IsLive(HTREEITEM item) const { return item != nullptr && m_live.contains(item); }
    // Null for a top-level item and for a handle that is gone.
    HTREEITEM ParentOf(HTREEITEM item) const;

    // Inserts under parent (null: the top level) at row (clamped to the ends); null when the parent
    // is gone.
    HTREEITEM Insert(HTREEITEM parent, int row, const QString& text, int image, int selectedImage);
    // Removes the item with everything under it.
    void Remove(HTREEITEM item);
    // Moves the item among its siblings so that it ends at row toRow.
    void Move(HTREEITEM item, int toRow);
    // Gives the children of each parent the new order: the rows they stood in, each row once.
    void Reorder(const std::vector<std::pair<HTREEITEM, std::vector<int>>>& orders);
    void Clear();

    // The text the item shows: its own text and what follows it.
    QString Text(const ContactTreeNode& item) const;
    // The whole text the item shows, with nothing after it.
    void SetText(HTREEITEM item, const QString& text);
    void SetImages(HTREEITEM item, int image, int selectedImage);
    void SetData(HTREEITEM item, std::uint32_t data);
    void SetBold(HTREEITEM item, bool bold);
    // A user's look at once, announced as one change: the name (none: the item's own text stays), the
    // presence suffix shown after it, images and data.
    void SetUserItem(HTREEITEM item, std::optional<QString> name, const QString& suffix, int image, int selectedImage,
                     std::uint32_t data);
    // A group's name (none: the item's own text stays) and the counters shown after it.
    void SetGroupItem(HTREEITEM item, std::optional<QString> name, int online, int total);
    // Items become editable in place only while label editing is allowed.
    void SetLabelEditing(bool on) { m_bLabelEditing = on; }
    bool LabelEditing() const { return m_bLabelEditing; }

    void BeginBatch();
    void EndBatch();
    bool InBatch() const { return m_nBatch > 0; }

    HTREEITEM Root(int row) const;
    int TopLevelCount() const { return static_cast<int>(m_top.children.size()); }

private:
    const ContactTreeNode* ParentNode(HTREEITEM item) const;
    ContactTreeNode* ParentNode(HTREEITEM item);
    QModelIndex ParentIndex(HTREEITEM item) const;
    void Changed(HTREEITEM item);
    // Keeps the parent's count of branch children right across a change of the item.
    template <typename Change> void KeepBranchCount(ContactTreeNode* item, Change change);
    void Forget(ContactTreeNode* node);
    static void Renumber(ContactTreeNode& parent, int from);
    // The suffix's place in m_suffixes, added when new; false when the list is full.
    bool SuffixIndex(const QString& suffix, std::uint8_t& index);

    // The rows a batch changed under one parent.
    struct Span {
        ContactTreeNode* parent;
        int first;
        int last;
    };
    static constexpr std::size_t kSpansSearched = 8;
    Span* SpanOf(const ContactTreeNode* parent);
    void AddSpan(const Span& span);

    ContactTreeNode m_top;
    QSet<const ContactTreeNode*> m_live;
    std::vector<HTREEITEM> m_changed;
    std::vector<Span> m_spans;
    std::unordered_map<const ContactTreeNode*, std::size_t> m_spanOf;
    // The presence suffixes items show, each once: an item keeps its suffix's place.
    std::vector<QString> m_suffixes;
    int m_nBatch = 0;
    bool m_bLabelEditing = false;
};
