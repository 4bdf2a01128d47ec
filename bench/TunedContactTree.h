/*
 * Shows groups of contacts in a QTreeView that the model itself owns, and keeps it current as
 * statuses change. The constructor fills the vectors before attaching the view, after which
 * contacts only change class and row. A single change is announced as one row move, while a burst
 * updates presence first and then reorders each touched group within one layout change. Both paths
 * depend on three things agreeing whenever the view asks: a group's member order, each contact's
 * stored row, and the group's class counts.
 */
#pragma once

// The contact tree's anchor: a custom model over plain structs under a QTreeView, as lean as such a tree
// goes. Groups are the top rows and hold their members' indexes in shown order, ordered by presence class
// (available first, each change taking its member to the front of its new class, as the product orders
// them); per-class counts give a member's new row at once. Texts are made when the view asks for them.

#include <QAbstractItemModel>
#include <QHash>
#include <QPixmap>
#include <QString>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

// An index carries its place in internalId: 0 marks a group row, and a member row holds its
// group's number plus one. So the third member of group 4 has row 2 and id 5, and its parent is
// found without a search. The id doesn't say which contact it is; only the row does, so reordering
// changes what an index means.
class TunedContactTree : public QAbstractItemModel {
public:
    struct Input {
        std::uint32_t uid;
        std::string name;
        // Used unchecked as a subscript, so it must lie from 0 to one less than the number of
        // groups.
        int group;
    };

    TunedContactTree(int groups, const std::vector<Input>& contacts)
    {
        QPixmap online(16, 16);
        online.fill(Qt::green);
        QPixmap offline(16, 16);
        offline.fill(Qt::gray);
        // Indexed by presence class, so classes 1 to 3 share the grey picture.
        m_icons = {online, offline, offline, offline};
        m_groups.resize(static_cast<std::size_t>(groups));
        for (int g = 0; g < groups; ++g)
            m_groups[static_cast<std::size_t>(g)].name = QStringLiteral("group%1").arg(g);
        // Contacts are added only here, so positions in this vector are lasting handles for the
        // groups and the uid hash.
        m_contacts.reserve(contacts.size());
        m_byUid.reserve(static_cast<qsizetype>(contacts.size()));
        for (const Input& input : contacts) {
            Group& group = m_groups[static_cast<std::size_t>(input.group)];
            const int index = static_cast<int>(m_contacts.size());
            // Everyone starts logged out, so input order is already a valid class order, and the
            // group's size before the push is the new member's row.
            m_contacts.push_back({input.uid, QString::fromStdString(input.name),
                                  static_cast<std::uint16_t>(input.group), kLoggedOut,
                                  static_cast<int>(group.members.size())});
            group.members.push_back(index);
            ++group.counts[kLoggedOut];
            // If a uid occurs twice, both rows are shown but later changes reach only the last
            // one, since the insert replaces the earlier entry.
            m_byUid.insert(input.uid, index);
        }
        // Attached only once the data is complete, so no row insertions have to be announced and
        // expandAll finds every group.
        m_view.setModel(this);
        m_view.setHeaderHidden(true);
        m_view.setUniformRowHeights(true);
        m_view.resize(260, 700);
        m_view.expandAll();
        m_view.show();
    }

    // Detaches the view while the vectors behind index() and data() still exist.
    ~TunedContactTree() override { m_view.setModel(nullptr); }

    // One change, announced as it is made: the member's move and its row, and its group's text.
    void Apply(std::uint32_t uid, std::string_view status)
    {
        Contact* contact = Find(uid);
        if (contact == nullptr)
            return;
        const std::uint8_t presence = ClassOf(status);
        Group& group = m_groups[contact->group];
        const QModelIndex parent = createIndex(contact->group, 0, quintptr(0));
        if (presence != contact->presence) {
            const int from = contact->row;
            // Must be worked out before Reclass, because FrontOf expects the member to be still
            // counted in its old class.
            const int to = FrontOf(group, contact->presence, presence);
            // Qt wants the destination as the row to insert before, numbered as before the move,
            // hence the extra one when moving down. With counts {2,0,0,3}, the member at row 0
            // logging out gets to = 1 and passes 2. Qt refuses a move onto its own place, so equal
            // rows skip it.
            if (from != to && beginMoveRows(parent, from, from, parent, to > from ? to + 1 : to)) {
                Move(group, from, to);
                endMoveRows();
            }
            // Needed even when the row stays the same, as for a group's only member, since the
            // class and counts still change.
            Reclass(group, *contact, presence);
            const QModelIndex label = createIndex(contact->group, 0, quintptr(0));
            emit dataChanged(label, label);
        }
        // Built from the contact's row after the move; the old row may now belong to someone else.
        const QModelIndex row = createIndex(contact->row, 0, quintptr(contact->group) + 1);
        emit dataChanged(row, row);
    }

    // A burst: every change made, then each touched group takes its new order in one layout change.
    void ApplyBurst(const std::vector<std::pair<std::uint32_t, std::string_view>>& changes)
    {
        std::vector<bool> touched(m_groups.size(), false);
        for (const auto& [uid, status] : changes) {
            Contact* contact = Find(uid);
            if (contact == nullptr)
                continue;
            const std::uint8_t presence = ClassOf(status);
            // Compared with the presence left by earlier entries of the same burst. A contact
            // going online and back offline is therefore stamped twice and ends at the front of
            // the logged-out class.
            if (presence == contact->presence)
                continue;
            Group& group = m_groups[contact->group];
            Reclass(group, *contact, presence);
            contact->stamp = ++m_stamp;
            touched[contact->group] = true;
        }
        QList<QPersistentModelIndex> parents;
        for (std::size_t g = 0; g < m_groups.size(); ++g) {
            if (touched[g])
                parents.append(QPersistentModelIndex(createIndex(static_cast<int>(g), 0, quintptr(0))));
        }
        if (parents.isEmpty())
            return;
        // Comes before the persistent indexes are read, so that any the view creates in response
        // are included in the list.
        emit layoutAboutToBeChanged(parents, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList before = persistentIndexList();
        std::vector<int> members;
        members.reserve(static_cast<std::size_t>(before.size()));
        // Resolves each index to its contact while the old order still stands; after Reorder the
        // same row could name another member. Groups get -1, as they never move.
        for (const QModelIndex& index : before)
            members.push_back(index.internalId() == 0 ? -1 : MemberOf(index));
        for (std::size_t g = 0; g < m_groups.size(); ++g) {
            if (touched[g])
                Reorder(m_groups[g]);
        }
        QModelIndexList after;
        after.reserve(before.size());
        // Qt pairs the two lists by position, so every old index gets an entry, including those of
        // groups and of members in untouched groups, which come out unchanged.
        for (qsizetype i = 0; i < before.size(); ++i) {
            const int member = members[static_cast<std::size_t>(i)];
            after.append(
                member < 0 ? before[i]
                           : createIndex(m_contacts[static_cast<std::size_t>(member)].row, 0, before[i].internalId()));
        }
        changePersistentIndexList(before, after);
        // Covers the member rows; the groups' own texts hold counts and are announced separately
        // below.
        emit layoutChanged(parents, QAbstractItemModel::VerticalSortHint);
        for (const QPersistentModelIndex& parent : parents)
            emit dataChanged(parent, parent);
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override
    {
        if (column != 0 || row < 0)
            return {};
        if (!parent.isValid())
            return row < static_cast<int>(m_groups.size()) ? createIndex(row, 0, quintptr(0)) : QModelIndex();
        // Members have no children, so a parent with a nonzero id yields no index.
        if (parent.internalId() != 0
            || row >= static_cast<int>(m_groups[static_cast<std::size_t>(parent.row())].members.size()))
            return {};
        return createIndex(row, 0, quintptr(parent.row()) + 1);
    }

    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid() || child.internalId() == 0)
            return {};
        return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr(0));
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        if (!parent.isValid())
            return static_cast<int>(m_groups.size());
        if (parent.internalId() != 0)
            return 0;
        return static_cast<int>(m_groups[static_cast<std::size_t>(parent.row())].members.size());
    }

    int columnCount(const QModelIndex& = {}) const override { return 1; }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        if (index.internalId() == 0) {
            const Group& group = m_groups[static_cast<std::size_t>(index.row())];
            if (role != Qt::DisplayRole)
                return {};
            const int total = static_cast<int>(group.members.size());
            // The first number is the members outside classes 2 and 3: five members with counts
            // {2,0,0,3} give "(2/5)".
            return QStringLiteral("%1(%2/%3)").arg(group.name).arg(total - LoggedOutCount(group)).arg(total);
        }
        const Contact& contact = MemberAt(index);
        if (role == Qt::DisplayRole)
            return contact.name
                + (contact.presence == kAvailable ? QStringLiteral("(在线)") : QStringLiteral("(离线)"));
        if (role == Qt::DecorationRole)
            return m_icons[contact.presence];
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid())
            return Qt::NoItemFlags;
        Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (index.internalId() != 0)
            result |= Qt::ItemNeverHasChildren;
        return result;
    }

private:
    static constexpr std::uint8_t kAvailable = 0;
    static constexpr std::uint8_t kLoggedOut = 3;

    struct Contact {
        std::uint32_t uid;
        QString name;
        std::uint16_t group;
        std::uint8_t presence;
        // Always equals the contact's position in its group's members; Move and Reorder restore
        // this after changing the order.
        int row;
        // Nonzero only between a burst's change and the Reorder that uses it up.
        std::uint32_t stamp = 0;
    };
    struct Group {
        QString name;
        // Positions in m_contacts, in shown order and sorted by presence class.
        std::vector<int> members;
        std::array<int, 4> counts{};
    };

    // Only the exact text "online" counts as available; any other status, even an empty one, is
    // logged out.
    static std::uint8_t ClassOf(std::string_view status) { return status == "online" ? kAvailable : kLoggedOut; }
    static int LoggedOutCount(const Group& group) { return group.counts[2] + group.counts[kLoggedOut]; }

    Contact* Find(std::uint32_t uid)
    {
        const auto found = m_byUid.constFind(uid);
        return found == m_byUid.constEnd() ? nullptr : &m_contacts[static_cast<std::size_t>(*found)];
    }

    // Needs a member's index: a group's id of 0 would wrap around in the subtraction.
    int MemberOf(const QModelIndex& index) const
    {
        const Group& group = m_groups[static_cast<std::size_t>(index.internalId() - 1)];
        return group.members[static_cast<std::size_t>(index.row())];
    }

    const Contact& MemberAt(const QModelIndex& index) const
    {
        return m_contacts[static_cast<std::size_t>(MemberOf(index))];
    }

    // The row a member of class from takes at the front of class to, counted without the member itself.
    static int FrontOf(const Group& group, std::uint8_t from, std::uint8_t to)
    {
        // Sums the classes ahead of the target. Moving to a later class, the member is itself in
        // that sum and is taken off: counts {2,0,0,3} from class 0 to 3 give 2 - 1 = 1. Moving
        // from 3 to 0 gives 0.
        int row = std::accumulate(group.counts.begin(), group.counts.begin() + to, 0);
        return from < to ? row - 1 : row;
    }

    static void Reclass(Group& group, Contact& contact, std::uint8_t presence)
    {
        --group.counts[contact.presence];
        ++group.counts[presence];
        contact.presence = presence;
    }

    void Move(Group& group, int from, int to)
    {
        auto& members = group.members;
        const int member = members[static_cast<std::size_t>(from)];
        // The ranges overlap, so the copy direction matters: forwards when the others shift up a
        // row, backwards when they shift down. Moving row 0 to 2 turns a b c d into b c a d.
        if (from < to)
            std::copy(members.begin() + from + 1, members.begin() + to + 1, members.begin() + from);
        else
            std::copy_backward(members.begin() + to, members.begin() + from, members.begin() + from + 1);
        members[static_cast<std::size_t>(to)] = member;
        // Only rows between the two ends have shifted, so the rest keep their stored numbers.
        for (int row = std::min(from, to); row <= std::max(from, to); ++row)
            m_contacts[static_cast<std::size_t>(members[static_cast<std::size_t>(row)])].row = row;
    }

    // By class; within a class the members changed last first, then the others as they stood.
    void Reorder(Group& group)
    {
        auto& members = group.members;
        std::stable_sort(members.begin(), members.end(), [this](int a, int b) {
            const Contact& x = m_contacts[static_cast<std::size_t>(a)];
            const Contact& y = m_contacts[static_cast<std::size_t>(b)];
            if (x.presence != y.presence)
                return x.presence < y.presence;
            // Unstamped members hold 0 and compare equal, so the stable sort keeps their order
            // behind the stamped ones. Two contacts coming online with stamps 1 and 2 are shown as
            // 2, 1, then those already online.
            return x.stamp > y.stamp;
        });
        for (std::size_t row = 0; row < members.size(); ++row) {
            Contact& contact = m_contacts[static_cast<std::size_t>(members[row])];
            contact.row = static_cast<int>(row);
            // Cleared so that this burst's changes don't outrank unchanged members in the next
            // one.
            contact.stamp = 0;
        }
    }

    std::vector<Contact> m_contacts;
    std::vector<Group> m_groups;
    QHash<std::uint32_t, int> m_byUid;
    std::array<QPixmap, 4> m_icons;
    std::uint32_t m_stamp = 0;
    QTreeView m_view;
};
