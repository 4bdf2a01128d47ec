/*
 * Drives a real contact tree widget with synthetic mouse and key events and checks what it asks of
 * its owner, what it shows and what its model announces. The base fixture builds one fixed tree of
 * three roots, two groups and a few users, wired to an owner that logs requests as strings and to
 * a clock the tests advance by hand. Drag and rename tests read that log, paint tests count pixels
 * in a grabbed image, and model tests listen to dataChanged and compare child order. Event
 * positions come from item rectangles, so items must be unfolded and the window exposed before
 * events are sent.
 */
#include "ContactGroups.h"
#include "ContactTreeCtrl.h"
#include "FakeTimerSource.h"
#include "GbkText.h"
#include "SystemColors.h"
#include "UserList.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Records what the tree asks of the main window.
class FakeTreeOwner : public IContactTreeOwner {
public:
    // Counts the calls and folds nothing itself; the drag tests read the count as the number of
    // drags that started.
    void CollapseAllGroups() override { ++collapses; }
    // Logged as source list, blacklist flag and uid. By the drop table below, source 0 is the
    // contacts, 1 the blacklist and 2 the strangers, so "list 2 1 4001" sends stranger 4001 to the
    // blacklist.
    void ChangeUserList(int sourceKind, int toBlack, std::uint32_t uid) override
    {
        calls.push_back("list " + std::to_string(sourceKind) + " " + std::to_string(toBlack) + " " + std::to_string(uid));
    }
    // The group name is logged in quotes so that an empty one, which means leaving the group,
    // still shows as ''.
    int MoveContactToGroup(const char* groupName, std::uint32_t uid) override
    {
        calls.push_back("move '" + std::string(groupName) + "' " + std::to_string(uid));
        return 1;
    }
    int IsGroupNameTaken(const char* name, std::uint32_t groupId) override
    {
        // The leading :: is needed: unqualified, the name would find this two-parameter member and
        // the call with three arguments would not compile.
        return ::IsGroupNameTaken(&groups, name, groupId);
    }
    // The result is renameWritten; with 0 the tree puts the old label back at once instead of
    // waiting for an answer.
    int RequestGroupRename(const char* oldName, const char* newName, std::uint32_t groupId) override
    {
        calls.push_back("rename '" + std::string(oldName) + "' '" + newName + "' " + std::to_string(groupId));
        return renameWritten;
    }
    bool IsGroupRequestPending() const override { return pending; }
    void EndGroupRenaming() override { ++renamingEnded; }
    // The fixture gives records the same numbers as the item data, so a lookup made with an item's
    // data finds its record.
    UserRecord* FindContactRecord(std::uint32_t uid) override { return FindUserInList(&contacts, uid); }
    UserRecord* FindGroupRecord(std::uint32_t groupId) override { return FindUserInList(&groups, groupId); }

    UserList contacts;
    UserList groups;
    std::vector<std::string> calls;
    int collapses = 0;
    int renamingEnded = 0;
    // Result of RequestGroupRename: 1 for a request that went out, 0 for one that was not written.
    int renameWritten = 1;
    bool pending = false;
};

std::unique_ptr<UserRecord> MakeRecord(std::uint32_t uid, const char* nick)
{
    auto record = std::make_unique<UserRecord>();
    record->uid = uid;
    SetRecordText(record->nick, nick);
    return record;
}

// button is the one that changed and buttons are those held afterwards: a press has left in both,
// a move has none and left, a release has left and none. sendEvent runs the handlers before it
// returns, so tests can check the outcome on the next line.
void SendMouse(QWidget* target, QEvent::Type type, const QPoint& pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// The tree under test: the contact root holds A (250) with 2001 and 2002, B (251) with 2003, and
// the ungrouped 2004; the blacklist holds 3001 and the strangers 4001. Tests that change the tree
// rely on gtest building a new fixture for each test.
class ContactTreeCtrlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(12);
        // Without antialiasing the glyph pixels carry the exact text colour, which the paint tests
        // compare for equality.
        font.setStyleStrategy(QFont::NoAntialias);
        tree.setFont(font);
        tree.resize(240, 400);
        tree.SetOwner(&owner);

        contactRoot = AddItem("contacts", kContactRootData, nullptr);
        blackRoot = AddItem("black", kBlackRootData, nullptr);
        strangerRoot = AddItem("strangers", kStrangerRootData, nullptr);
        groupA = AddItem("A(0/2)", 250, contactRoot);
        groupB = AddItem("B(0/1)", 251, contactRoot);
        a1 = AddItem("a1", 2001, groupA);
        a2 = AddItem("a2", 2002, groupA);
        b1 = AddItem("b1", 2003, groupB);
        loose = AddItem("loose", 2004, contactRoot);
        black = AddItem("blacky", 3001, blackRoot);
        stranger = AddItem("stray", 4001, strangerRoot);
        // Only the four contacts get records; 3001 and 4001 exist in the tree alone.
        for (std::uint32_t uid : {2001u, 2002u, 2003u, 2004u})
            owner.contacts.push_back(MakeRecord(uid, "c"));
        owner.groups.push_back(MakeRecord(250, "A"));
        owner.groups.push_back(MakeRecord(251, "B"));
        // The totals match the counters written into the item texts, so a label rebuilt from the
        // record reads "A(0/2)" again.
        owner.groups.front()->memberTotal = 2;
        owner.groups.back()->memberTotal = 1;
        // Items inside folded parents have no rectangle, and Centre would then give no usable
        // point.
        tree.expandAll();
        tree.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    }

    // Roots, groups and users are all inserted the same way; text, parent and data number are what
    // sets them apart. A null parent puts the item at the top level.
    HTREEITEM AddItem(const char* text, std::uint32_t data, HTREEITEM parent)
    {
        HTREEITEM item = tree.InsertItemLast(QString::fromLatin1(text), -1, -1, parent);
        tree.SetItemData(item, data);
        return item;
    }

    // Passing true asks for the box of the text instead of the whole row. The point is in viewport
    // coordinates, which is why events go to the viewport and not to the tree itself.
    QPoint Centre(HTREEITEM item) { return tree.GetItemRect(item, true).center(); }

    // Presses on from, lets time pass, moves over each item of path and releases over the last.
    void Drag(HTREEITEM from, const std::vector<HTREEITEM>& path, DWORD pressAge = 100)
    {
        QWidget* view = tree.viewport();
        SendMouse(view, QEvent::MouseButtonPress, Centre(from), Qt::LeftButton, Qt::LeftButton);
        // The age of the press is measured by the fake clock, so no real waiting is needed. The
        // default of 100 lies above the drag delay.
        clock.Advance(pressAge);
        // Each position is taken just before its event, so a row that shifts during the drag is
        // still hit.
        for (HTREEITEM over : path)
            SendMouse(view, QEvent::MouseMove, Centre(over), Qt::NoButton, Qt::LeftButton);
        // With an empty path the release falls where the press was, which makes a plain click.
        const QPoint end = path.empty() ? Centre(from) : Centre(path.back());
        SendMouse(view, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
    }

    // Members are built in this order and destroyed in reverse, so the clock and the owner are
    // there before the tree and outlive it.
    CFakeTimerSource clock{1000};
    FakeTreeOwner owner;
    CContactTreeCtrl tree;
    HTREEITEM contactRoot = nullptr, blackRoot = nullptr, strangerRoot = nullptr;
    HTREEITEM groupA = nullptr, groupB = nullptr, a1 = nullptr, a2 = nullptr, b1 = nullptr, loose = nullptr;
    HTREEITEM black = nullptr, stranger = nullptr;
};

// The limit is inclusive: one millisecond less starts no drag, exactly kDragDelayMs does. The
// early press still selects the item, and the second drag of the same item shows that the first
// one left nothing behind.
TEST_F(ContactTreeCtrlTest, APressYoungerThanSixtyMillisecondsSelectsButDoesNotDrag)
{
    Drag(a1, {groupB}, CContactTreeCtrl::kDragDelayMs - 1);
    EXPECT_EQ(tree.GetSelectedItem(), a1);
    EXPECT_TRUE(owner.calls.empty());
    EXPECT_EQ(owner.collapses, 0);

    Drag(a1, {groupB}, CContactTreeCtrl::kDragDelayMs);
    EXPECT_EQ(owner.collapses, 1);
    EXPECT_EQ(owner.calls, std::vector<std::string>{"move 'B' 2001"});
}

TEST_F(ContactTreeCtrlTest, OnlyUsersCanBeDragged)
{
    for (HTREEITEM item : {contactRoot, groupA, blackRoot}) {
        tree.expandAll();
        // The path ends on the blacklist root, which accepts a dragged contact, so for the contact
        // root and the group the refusal has to come from the dragged item and not from the
        // target.
        Drag(item, {strangerRoot, blackRoot});
        EXPECT_FALSE(tree.IsDragging());
    }
    EXPECT_EQ(owner.collapses, 0);
    EXPECT_TRUE(owner.calls.empty());
}

// One row of the drop table: the item dragged, the item it is dropped on and the single owner call
// that must follow.
struct DropCase {
    const char* name;
    int from;   // index into the test's items
    int onto;
    const char* expected; // "" for nothing
};

TEST_F(ContactTreeCtrlTest, DropsFollowTheTableOfTargets)
{
    // Positions used by the table: 0 a1, 1 b1, 2 loose, 3 black, 4 stranger, 5 groupB, 6
    // contactRoot, 7 blackRoot, 8 strangerRoot, 9 a2, 10 groupA. New items belong at the end, or
    // the numbers in the rows shift.
    const std::vector<HTREEITEM> items = {a1, b1, loose, black, stranger, groupB, contactRoot, blackRoot, strangerRoot, a2,
                                          groupA};
    // A user as target stands for its group: a1 on b1 asks for B, while a1 on a2 asks for nothing
    // because both are in A. For strangers and blacklisted users a group counts as the contact
    // list as a whole, so 4001 on B gives "list 2 0 4001" and no move request.
    const std::vector<DropCase> cases = {
        {"contact on another group", 0, 5, "move 'B' 2001"},
        {"contact on a user of another group joins that group", 0, 1, "move 'B' 2001"},
        {"contact on a user of its own group", 0, 9, ""},
        {"contact on the contact root leaves its group", 0, 6, "move '' 2001"},
        {"contact on its own group", 0, 10, ""},
        {"contact to the blacklist", 0, 7, "list 0 1 2001"},
        {"contact on the strangers root", 0, 8, ""},
        {"stranger to the blacklist", 4, 7, "list 2 1 4001"},
        {"stranger into the contacts", 4, 6, "list 2 0 4001"},
        {"stranger on a group joins the contacts, group unused", 4, 5, "list 2 0 4001"},
        {"blacklisted on a group joins the contacts", 3, 5, "list 1 0 3001"},
        {"blacklisted into the contacts", 3, 6, "list 1 0 3001"},
        {"ungrouped contact into a group", 2, 5, "move 'B' 2004"},
    };
    for (const DropCase& c : cases) {
        // The owner logs requests without carrying them out, so the users stay where they are and
        // only the log has to be emptied between rows.
        owner.calls.clear();
        tree.expandAll();
        const HTREEITEM from = items[static_cast<std::size_t>(c.from)];
        // One move is enough: the same event starts the drag and sets the target that the release
        // then uses.
        Drag(from, {items[static_cast<std::size_t>(c.onto)]});
        // An empty expectation becomes an empty vector, since a vector holding one empty string
        // would not equal a log without calls.
        const std::vector<std::string> expected = *c.expected ? std::vector<std::string>{c.expected}
                                                              : std::vector<std::string>{};
        EXPECT_EQ(owner.calls, expected) << c.name;
        EXPECT_FALSE(tree.IsDragging()) << c.name;
    }
}

TEST_F(ContactTreeCtrlTest, OverItsOwnGroupTheRefusalCursorShowsAndNothingIsHighlighted)
{
    QWidget* view = tree.viewport();
    SendMouse(view, QEvent::MouseButtonPress, Centre(a1), Qt::LeftButton, Qt::LeftButton);
    clock.Advance(100);
    SendMouse(view, QEvent::MouseMove, Centre(groupB), Qt::NoButton, Qt::LeftButton);
    ASSERT_TRUE(tree.IsDragging());
    // The groups collapsed when the drag started; the own group is still under the contact root.
    SendMouse(view, QEvent::MouseMove, Centre(groupA), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(view->cursor().shape(), Qt::ForbiddenCursor);
    EXPECT_EQ(tree.GetDropHilightItem(), nullptr);
    // Going back to B shows that the refusal is worked out anew for each move and does not stick
    // to the drag.
    SendMouse(view, QEvent::MouseMove, Centre(groupB), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(view->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(tree.GetDropHilightItem(), groupB);
    // Releasing ends the drag, and the highlight must go with it even though the target was a
    // valid one.
    SendMouse(view, QEvent::MouseButtonRelease, Centre(groupB), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(tree.GetDropHilightItem(), nullptr);
}

// Adds a helper that runs one whole in-place rename of group A, from opening the edit to the state
// after it has closed.
class ContactTreeRenameTest : public ContactTreeCtrlTest {
protected:
    // Starts the in-place edit of group A, types text and ends the edit with key.
    void Rename(const QString& text, int key = Qt::Key_Return)
    {
        // Ending an edit switches label editing off again, as the last check of this helper shows,
        // so it must be switched on before each edit.
        tree.SetLabelEditing(true);
        // A failed ASSERT leaves only this helper and not the calling test, which then goes on to
        // its own checks.
        ASSERT_TRUE(tree.EditLabel(groupA));
        auto* edit = qobject_cast<QLineEdit*>(tree.indexWidget(tree.Model().IndexOf(groupA)));
        ASSERT_NE(edit, nullptr);
        // The edit holds the bare name without counters, and the item's own text is empty for as
        // long as the edit is open.
        EXPECT_EQ(edit->text(), QStringLiteral("A"));
        EXPECT_EQ(tree.GetItemText(groupA), QString());
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, static_cast<Qt::Key>(key));
        // Lets events queued while the edit closes run before the state is checked.
        QApplication::processEvents();
        EXPECT_FALSE(tree.IsEditingLabel());
        EXPECT_FALSE(tree.LabelEditing());
    }
};

// Five ways to end an edit without a request. Each must bring back "A(0/2)", send nothing and
// still tell the owner that renaming is over.
TEST_F(ContactTreeRenameTest, RefusedNamesRestoreTheNameWithItsCounters)
{
    owner.groups.push_back(MakeRecord(252, "Taken"));
    struct Case {
        const char* name;
        QString text;
        int key;
        bool pending;
    };
    const std::vector<Case> cases = {
        {"empty", QString(), Qt::Key_Return, false},
        {"another group's name", QStringLiteral("Taken"), Qt::Key_Return, false},
        {"the current name", QStringLiteral("A"), Qt::Key_Return, false},
        {"escape", QStringLiteral("New"), Qt::Key_Escape, false},
        {"a request pending", QStringLiteral("New"), Qt::Key_Return, true},
    };
    for (const Case& c : cases) {
        // The pending flag does not keep the edit from opening; the new name is refused when the
        // edit ends.
        owner.pending = c.pending;
        // Typing an empty string through Rename would leave the "A" already in the edit and so
        // repeat the case of the current name. The edit is therefore cleared directly.
        if (c.text.isEmpty()) {
            tree.SetLabelEditing(true);
            ASSERT_TRUE(tree.EditLabel(groupA));
            auto* edit = qobject_cast<QLineEdit*>(tree.indexWidget(tree.Model().IndexOf(groupA)));
            ASSERT_NE(edit, nullptr);
            edit->clear();
            QTest::keyClick(edit, Qt::Key_Return);
            QApplication::processEvents();
        } else {
            Rename(c.text, c.key);
        }
        EXPECT_EQ(tree.GetItemText(groupA), QStringLiteral("A(0/2)")) << c.name;
    }
    EXPECT_TRUE(owner.calls.empty());
    // One call for each of the five cases, the cancelled edit included.
    EXPECT_EQ(owner.renamingEnded, 5);
}

// The new name stands without counters until an answer comes. No answer is given here, so the
// record keeps the nick "A", and the second Rename finds "A" in its edit although the tree shows
// "Friends".
TEST_F(ContactTreeRenameTest, ANewNameIsSentAndShownUntilTheAnswer)
{
    Rename(QStringLiteral("Friends"));
    EXPECT_EQ(owner.calls, std::vector<std::string>{"rename 'A' 'Friends' 250"});
    EXPECT_EQ(tree.GetItemText(groupA), QStringLiteral("Friends"));

    // With a request that is not written there is no answer to wait for, so the label goes
    // straight back to the record's name and counters.
    owner.renameWritten = 0;
    Rename(QStringLiteral("Other"));
    EXPECT_EQ(tree.GetItemText(groupA), QStringLiteral("A(0/2)"));
}

// The limit counts GBK bytes, not characters.
TEST_F(ContactTreeRenameTest, TheEditTakesAtMostThirtyTwoBytes)
{
    tree.SetLabelEditing(true);
    ASSERT_TRUE(tree.EditLabel(groupA));
    auto* edit = qobject_cast<QLineEdit*>(tree.indexWidget(tree.Model().IndexOf(groupA)));
    ASSERT_NE(edit, nullptr);
    // Inserts one character at a time, so the limit has to hold at every step and the text keeps
    // what fitted so far.
    const auto type = [edit](QChar c, int times) {
        edit->clear();
        for (int i = 0; i < times; ++i)
            edit->insert(QString(c));
    };
    // Of 40 one-byte characters 32 stay; of 20 two-byte characters 16 stay, which again makes 32
    // bytes.
    type(QLatin1Char('x'), 40);
    EXPECT_EQ(edit->text().size(), 32);
    // Two bytes each in GBK.
    type(QChar(0x7EC4), 20);
    EXPECT_EQ(edit->text().size(), 16);
    EXPECT_EQ(QStringToGbk(edit->text()).size(), 32u);
    tree.EndEditLabelNow(true);
}

// Label editing is off until a test sets it, and EditLabel then refuses without opening an edit.
TEST_F(ContactTreeRenameTest, EditingNeedsTheLabelEditingStyle)
{
    EXPECT_FALSE(tree.EditLabel(groupA));
    EXPECT_FALSE(tree.IsEditingLabel());
}

// Adds a picture of the viewport and a count of exactly matching pixels, so that colours can be
// checked without a stored reference image.
class ContactTreePaintTest : public ContactTreeCtrlTest {
protected:
    QImage Shot()
    {
        tree.viewport()->update();
        return tree.viewport()->grab().toImage();
    }

    // How many pixels of the item's text box have the colour.
    int Count(const QImage& shot, HTREEITEM item, const QColor& colour)
    {
        // Widget coordinates serve directly as image coordinates, which needs a device pixel ratio
        // of 1.
        const QRect box = tree.GetItemRect(item, true);
        int count = 0;
        // QRect's bottom and right are the last row and column inside the box, hence the <= in
        // both loops.
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x)
                count += shot.pixelColor(x, y) == colour ? 1 : 0;
        }
        return count;
    }
};

// The same selected item is drawn twice. Without the focus it keeps its own red and shows no fill;
// with the focus it gets frame and fill, and black text replaces the red.
TEST_F(ContactTreePaintTest, TheSelectionLookNeedsTheFocus)
{
    const QColor fill = ColorRefToQColor(tree.m_clrSelectFill);
    const QColor frame = ColorRefToQColor(tree.m_clrSelectFrame);
    tree.SetItemColor(a1, MakeColorRef(200, 0, 0));
    tree.SelectItem(a1);
    tree.clearFocus();
    QImage shot = Shot();
    EXPECT_EQ(Count(shot, a1, fill), 0);
    EXPECT_GT(Count(shot, a1, QColor(200, 0, 0)), 0);

    // The focus counts only in an active window, and activation arrives asynchronously, so the
    // test waits for it before taking the picture.
    tree.activateWindow();
    tree.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tree));
    ASSERT_TRUE(tree.IsDrawnSelected(a1));
    shot = Shot();
    const QRect box = tree.GetItemRect(a1, true);
    // The frame is one pixel wide: the corner pixels have its colour, and one pixel further in the
    // fill begins.
    EXPECT_EQ(shot.pixelColor(box.topLeft()), frame);
    EXPECT_EQ(shot.pixelColor(box.bottomRight()), frame);
    EXPECT_EQ(shot.pixelColor(box.left() + 1, box.top() + 1), fill);
    EXPECT_EQ(Count(shot, a1, QColor(200, 0, 0)), 0);
    EXPECT_GT(Count(shot, a1, QColor(0, 0, 0)), 0);
}

TEST_F(ContactTreePaintTest, TheSelectionLooksOnlyBehindTheNameNotInTheIndent)
{
    tree.activateWindow();
    tree.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&tree));
    tree.SelectItem(a1);
    const QImage shot = Shot();
    const QRect row = tree.GetItemRect(a1, false);
    const QRect box = tree.GetItemRect(a1, true);
    const QColor base = tree.palette().color(QPalette::Base);
    // Left of the item, where its parents' levels are, the row keeps the tree's own background.
    const int indent = tree.visualRect(tree.Model().IndexOf(a1)).left();
    // Guards the loop below, which would check nothing and still pass if there were no indent.
    ASSERT_GT(indent, 4);
    for (int x = 1; x < indent - 1; ++x)
        EXPECT_EQ(shot.pixelColor(x, row.center().y()), base) << "x " << x;
    EXPECT_EQ(shot.pixelColor(box.left() + 1, box.top() + 1), ColorRefToQColor(tree.m_clrSelectFill));
}

// kDefaultColor stands for the system's window text colour and is not drawn as a colour of its
// own.
TEST_F(ContactTreePaintTest, StyleColoursAndBoldItems)
{
    tree.SetItemColor(a1, ContactItemStyle::kDefaultColor);
    tree.SetItemColor(a2, MakeColorRef(0, 0, 220));
    tree.clearFocus();
    QImage shot = Shot();
    EXPECT_GT(Count(shot, a1, ColorRefToQColor(GetSysColor(COLOR_WINDOWTEXT))), 0);
    EXPECT_GT(Count(shot, a2, QColor(0, 0, 220)), 0);

    // Bold strokes cover more pixels, so the same text in the same colour must give a higher count
    // than this one.
    const int thin = Count(shot, a2, QColor(0, 0, 220));
    tree.SetItemBold(a2, true);
    EXPECT_TRUE(tree.IsTreeItemBold(a2));
    shot = Shot();
    EXPECT_GT(Count(shot, a2, QColor(0, 0, 220)), thin);
}

// Deleting B also deletes b1 beneath it, and b1 is then used as a stale handle. Each call must
// notice that the item is gone: the getters give null or 0 and the setter does nothing.
TEST_F(ContactTreeCtrlTest, DeletedItemsLeaveNoStyleAndStaleHandlesAreRefused)
{
    tree.SetItemColor(b1, MakeColorRef(1, 2, 3));
    tree.DeleteItem(groupB);
    EXPECT_EQ(tree.StyleOf(b1), nullptr);
    EXPECT_EQ(tree.GetItemData(b1), 0u);
    EXPECT_EQ(tree.GetParentItem(b1), nullptr);
    tree.SetItemText(b1, QStringLiteral("gone"));
    // Group A and the ungrouped contact are left under the root.
    EXPECT_EQ(tree.Children(contactRoot).size(), 2u);
}

TEST_F(ContactTreeCtrlTest, ItemsMoveAmongTheirSiblingsKeepingTheirHandles)
{
    const HTREEITEM a3 = AddItem("a3", 2005, groupA);
    const HTREEITEM a4 = AddItem("a4", 2006, groupA);
    // Every item's index names it where it now stands, the ones between the two places too.
    const auto expectOrder = [this](const std::vector<HTREEITEM>& order) {
        EXPECT_EQ(tree.Children(groupA), order);
        for (const HTREEITEM item : order)
            EXPECT_EQ(tree.Model().NodeOf(tree.Model().IndexOf(item)), item);
    };
    // A null predecessor puts the item first.
    tree.MoveItemAfter(a4, nullptr);
    expectOrder({a4, a1, a2, a3});
    tree.MoveItemAfter(a4, a3);
    expectOrder({a1, a2, a3, a4});
    tree.MoveItemAfter(a1, a2);
    expectOrder({a2, a1, a3, a4});
    // A move down over several rows: a2 goes from row 0 to row 3, and a1, a3 and a4 each move up
    // by one.
    tree.MoveItemAfter(a2, a4);
    expectOrder({a1, a3, a4, a2});
    // An item placed after itself stays where it is.
    tree.MoveItemAfter(a3, a3);
    expectOrder({a1, a3, a4, a2});
    EXPECT_EQ(tree.GetItemData(a1), 2001u);
}

// An item's text is made of a name and a suffix or counters. Passing no name keeps the current
// one, and dataChanged is sent only when what is shown differs.
TEST_F(ContactTreeCtrlTest, ShownTextsAreTheNameAndWhatFollowsIt)
{
    CContactTreeModel& model = tree.Model();
    const QString online = QStringLiteral("(在线)");
    const QString offline = QStringLiteral("(离线)");
    // The same suffix in a string of its own.
    const QString onlineAgain(online.constData(), online.size());
    struct Case {
        const char* name;
        std::function<void()> change;
        HTREEITEM item;
        QString shown;
        bool announced;
    };
    // The rows build on each other and must stay in this order: the "Ann" of the first row is what
    // the rows without a name keep showing. Counters below zero are shown as 0, so -1 of 0 reads
    // "(0/0)". A whole text replaces name and suffix together.
    const std::vector<Case> cases = {
        {"a name and a suffix", [&] { model.SetUserItem(a1, QStringLiteral("Ann"), online, 0, 0, 2001); }, a1,
         QStringLiteral("Ann(在线)"), true},
        {"the same suffix again", [&] { model.SetUserItem(a1, std::nullopt, onlineAgain, 0, 0, 2001); }, a1,
         QStringLiteral("Ann(在线)"), false},
        {"another suffix", [&] { model.SetUserItem(a1, std::nullopt, offline, 3, 3, 2001); }, a1,
         QStringLiteral("Ann(离线)"), true},
        {"another name", [&] { model.SetUserItem(a1, QStringLiteral("张三"), offline, 3, 3, 2001); }, a1,
         QStringLiteral("张三(离线)"), true},
        {"a suffix of another item", [&] { model.SetUserItem(a2, QStringLiteral("Bo"), online, 0, 0, 2002); }, a2,
         QStringLiteral("Bo(在线)"), true},
        {"counters", [&] { model.SetGroupItem(groupA, QStringLiteral("A"), 1, 2); }, groupA, QStringLiteral("A(1/2)"),
         true},
        {"the same counters", [&] { model.SetGroupItem(groupA, std::nullopt, 1, 2); }, groupA, QStringLiteral("A(1/2)"),
         false},
        {"counters below one", [&] { model.SetGroupItem(groupA, std::nullopt, -1, 0); }, groupA,
         QStringLiteral("A(0/0)"), true},
        {"a whole text after counters", [&] { tree.SetItemText(groupA, QStringLiteral("A")); }, groupA,
         QStringLiteral("A"), true},
        {"a whole text after a suffix", [&] { tree.SetItemText(a1, QStringLiteral("张三")); }, a1,
         QStringLiteral("张三"), true},
        {"the same whole text", [&] { tree.SetItemText(a1, QStringLiteral("张三")); }, a1, QStringLiteral("张三"),
         false},
    };
    for (const Case& c : cases) {
        // A new spy for each row, so signals of earlier rows are not counted.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        c.change();
        EXPECT_EQ(tree.GetItemText(c.item), c.shown) << c.name;
        EXPECT_EQ(model.data(model.IndexOf(c.item), Qt::DisplayRole).toString(), c.shown) << c.name;
        EXPECT_EQ(!changed.isEmpty(), c.announced) << c.name;
    }
    EXPECT_EQ(tree.GetItemText(a1), QStringLiteral("张三"));
    EXPECT_EQ(tree.GetItemText(a2), QStringLiteral("Bo(在线)"));
}

TEST_F(ContactTreeCtrlTest, TheOnlyColumnSpansTheViewAtEveryWidth)
{
    // The narrow width comes last, so the column must also shrink again and not keep the width it
    // had or follow the long text.
    for (const int width : {240, 320, 160}) {
        tree.resize(width, 400);
        tree.SetItemText(a1, QStringLiteral("a name far wider than the narrowest view of these"));
        QApplication::processEvents();
        EXPECT_EQ(tree.columnWidth(0), tree.viewport()->width()) << width;
    }
}

// Within a batch nothing is announced. Its end sends one signal for each parent, spanning the
// first to the last changed row.
TEST_F(ContactTreeCtrlTest, ABatchAnnouncesTheChangedRowsOfEachParentOnce)
{
    CContactTreeModel& model = tree.Model();
    const HTREEITEM a3 = AddItem("a3", 2005, groupA);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.BeginBatch();
    tree.SetItemText(a2, QStringLiteral("a2 again"));
    tree.SetItemImage(a3, 1, 1);
    tree.SetItemText(a2, QStringLiteral("a2 once more"));
    tree.SetItemText(b1, QStringLiteral("gone soon"));
    tree.SetItemText(stranger, QStringLiteral("stray again"));
    // A changed item that leaves before the batch ends is not announced, nor is its parent.
    tree.DeleteItem(b1);
    EXPECT_TRUE(changed.isEmpty());
    // a2 stands in row 1 and a3 in row 2, so A gives the span 1 to 2 although a2 changed twice.
    // The stranger gives 0 to 0 under its root.
    model.EndBatch();
    std::vector<std::tuple<HTREEITEM, int, int>> spans;
    for (const QList<QVariant>& signal : changed) {
        const auto first = signal.at(0).value<QModelIndex>();
        const auto last = signal.at(1).value<QModelIndex>();
        spans.emplace_back(model.NodeOf(first.parent()), first.row(), last.row());
    }
    // Sorting by first row makes the check independent of the order in which the parents are
    // announced.
    std::sort(spans.begin(), spans.end(), [](const auto& x, const auto& y) { return std::get<1>(x) < std::get<1>(y); });
    EXPECT_EQ(spans, (std::vector<std::tuple<HTREEITEM, int, int>>{{strangerRoot, 0, 0}, {groupA, 1, 2}}));

    // Each batch starts afresh.
    changed.clear();
    // Only a2 changes this time, so a span reaching to row 2 would mean that the earlier batch had
    // left something behind.
    model.BeginBatch();
    tree.SetItemText(a2, QStringLiteral("a2"));
    model.EndBatch();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.front().at(0).value<QModelIndex>().row(), 1);
    EXPECT_EQ(changed.front().at(1).value<QModelIndex>().row(), 1);
}

TEST_F(ContactTreeCtrlTest, ABatchOverManyParentsAnnouncesEachOnce)
{
    CContactTreeModel& model = tree.Model();
    // More parents than a batch looks through one by one: the later ones are found by their parent.
    std::vector<HTREEITEM> groups;
    for (std::uint32_t g = 0; g < 12; ++g) {
        const HTREEITEM group = AddItem("G", 260 + g, contactRoot);
        AddItem("first", 5000 + 2 * g, group);
        AddItem("second", 5001 + 2 * g, group);
        groups.push_back(group);
    }
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.BeginBatch();
    // All second children change before any first child, so each group is met again after eleven
    // others and its span has to grow from row 1 back to row 0.
    for (const HTREEITEM group : groups)
        tree.SetItemText(group->children[1].get(), QStringLiteral("second again"));
    for (const HTREEITEM group : groups)
        tree.SetItemText(group->children[0].get(), QStringLiteral("first again"));
    model.EndBatch();
    std::vector<std::tuple<HTREEITEM, int, int>> spans;
    for (const QList<QVariant>& signal : changed) {
        const auto first = signal.at(0).value<QModelIndex>();
        const auto last = signal.at(1).value<QModelIndex>();
        spans.emplace_back(model.NodeOf(first.parent()), first.row(), last.row());
    }
    std::vector<std::tuple<HTREEITEM, int, int>> expected;
    for (const HTREEITEM group : groups)
        expected.emplace_back(group, 0, 1);
    // Compared unsorted: the parents must come in the order in which they first changed.
    EXPECT_EQ(spans, expected);
}

TEST_F(ContactTreeCtrlTest, ReorderingTakesEachRowOnceAndKeepsTheRest)
{
    CContactTreeModel& model = tree.Model();
    const HTREEITEM a3 = AddItem("a3", 2005, groupA);
    struct Case {
        const char* name;
        std::vector<int> order;
        std::vector<HTREEITEM> expected;
    };
    // An order lists old rows in their new sequence, so {2, 0, 1} gives a3, a1, a2. In {1, 1, 0}
    // the second 1 is skipped and the unnamed row 2 goes to the end. In {0, 5, 1} the 5 is
    // skipped. A list of the wrong length changes nothing: {1, 0} leaves all three rows as they
    // were.
    const std::vector<Case> cases = {
        {"a new order", {2, 0, 1}, {a3, a1, a2}},
        {"a row twice", {1, 1, 0}, {a2, a1, a3}},
        {"a row outside", {0, 5, 1}, {a1, a2, a3}},
        {"too short", {1, 0}, {a1, a2, a3}},
    };
    for (const Case& c : cases) {
        // Puts the rows back to a1, a2, a3 from wherever the last case left them. After a3, a1, a2
        // the items report rows 1, 2 and 0, and that very list restores the start.
        model.Reorder({{groupA, {a1->row, a2->row, a3->row}}});
        ASSERT_EQ(tree.Children(groupA), (std::vector<HTREEITEM>{a1, a2, a3}));
        const QPersistentModelIndex held(model.IndexOf(a3));
        model.Reorder({{groupA, c.order}});
        EXPECT_EQ(tree.Children(groupA), c.expected) << c.name;
        // Indexes the view holds follow their items.
        EXPECT_EQ(model.NodeOf(held), a3) << c.name;
        EXPECT_EQ(held.row(), a3->row) << c.name;
    }
}

TEST_F(ContactTreeCtrlTest, OnlyUsersWithoutChildrenAreLeavesForTheView)
{
    CContactTreeModel& model = tree.Model();
    const auto isLeaf = [&](HTREEITEM item) {
        return (model.flags(model.IndexOf(item)) & Qt::ItemNeverHasChildren) != 0;
    };
    EXPECT_TRUE(isLeaf(a1));
    EXPECT_TRUE(isLeaf(stranger));
    EXPECT_FALSE(isLeaf(groupA));
    EXPECT_FALSE(isLeaf(contactRoot));
    // A user stops being a leaf as soon as it has a child, so the flag has to follow the children
    // and not just the kind of item.
    const HTREEITEM under = AddItem("under a user", 2006, a1);
    EXPECT_FALSE(isLeaf(a1));
    EXPECT_TRUE(isLeaf(under));
    // Groups stay open.
    EXPECT_TRUE(tree.IsItemExpanded(groupA));
    EXPECT_TRUE(tree.IsItemExpanded(groupB));
}

} // namespace
