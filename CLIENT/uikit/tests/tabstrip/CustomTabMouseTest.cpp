/*
 * Drives a tab strip with synthetic mouse, key and focus events, then checks the row, the
 * selection and the notices its owner received. A test first calls Make, which builds a host
 * window, a second input field and the strip; the other helpers work on that strip and need it to
 * exist. Scroll repeat and the start of a drag depend on time, so the tests step a fake clock by
 * hand between events. Notices pile up in the recorder for the whole test, so a count taken late
 * includes the earlier ones.
 */
#include "CustomTabCtrl.h"

#include "FakeTimerSource.h"
#include "tabstrip/TabNotifyRecorder.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Make puts the input field at y = 40, clear of the strip, while the fixed points the tests use at
// y = 10 fall inside it.
constexpr int kHeight = 24;

// Every event carries its own buttons and keys, so that no state leaks from one test to the next.
void Move(QWidget* w, const QPoint& at, Qt::MouseButtons buttons = Qt::LeftButton)
{
    // No button causes a move, hence NoButton as the event's own button; the held ones go in the
    // argument after it. The default of a held left button makes this a drag, so a mere hover has
    // to pass Qt::NoButton.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::NoButton, buttons,
        Qt::NoModifier);
    // sendEvent returns after the event has been handled, so an event on the stack is enough. It
    // goes straight to the widget without a hit test, which lets a drag reach points outside it,
    // such as x = 205 on a strip 200 wide.
    QApplication::sendEvent(w, &move);
}

// Typed characters the keyboard helpers of the test library cannot spell, as an input method hands them over.
void TypeText(QWidget* w, const QString& text)
{
    // Goes by UTF-16 unit: a character outside the basic plane would arrive as two separate
    // halves.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

class CustomTabMouseTest : public ::testing::Test {
protected:
    // Must run before any other helper, because they all dereference m_tabs. A tab's data value is
    // its index at insertion plus 100, so the second label gets 101; the value belongs to the tab
    // and says nothing about its index once the row has changed.
    CCustomTabCtrl& Make(int width, DWORD style, const QStringList& labels)
    {
        m_host = std::make_unique<QWidget>();
        m_host->resize(width + 40, 80);
        m_other = new QLineEdit(m_host.get());
        m_other->setGeometry(0, 40, 100, 24);
        m_tabs = new CCustomTabCtrl;
        // The recorder's window handle goes in as the owner, which is how the strip's notices end
        // up in m_owner.
        m_tabs->Create(m_host.get(), QRect(0, 0, width, kHeight), 1201, m_owner.hwnd());
        m_tabs->ModifyStyle(0, style);
        // Set for all tests, since the drag styles alone do not start a drag: without cursors a
        // press stays a plain click.
        m_tabs->SetDragCursors(QCursor(Qt::DragMoveCursor), QCursor(Qt::DragCopyCursor));
        for (const QString& label : labels)
            m_tabs->InsertItem(m_tabs->GetItemCount(), label, static_cast<DWORD>(m_tabs->GetItemCount() + 100));
        return *m_tabs;
    }

    QStringList Labels() const
    {
        QStringList labels;
        for (int i = 0; i < m_tabs->GetItemCount(); ++i)
            labels << m_tabs->GetItemText(i);
        return labels;
    }

    // Computed from the layout of the moment. Scrolling, moving, deleting or renaming tabs shifts
    // the result, so keep the point in a variable beforehand if the old place is meant.
    QPoint On(int index) const { return m_tabs->GetItemTextRect(index).center(); }

    void Press(const QPoint& at, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QTest::mousePress(m_tabs, Qt::LeftButton, keys, at);
    }
    void Release(const QPoint& at, Qt::KeyboardModifiers keys = Qt::NoModifier)
    {
        QTest::mouseRelease(m_tabs, Qt::LeftButton, keys, at);
    }
    // Follows the order Qt uses: the second press arrives as a double click event in place of a
    // normal press, and a release follows it. The strip therefore sees one ordinary press, which
    // selects the tab before the double click comes.
    void DoubleClick(const QPoint& at)
    {
        Press(at);
        Release(at);
        QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(at), QPointF(m_tabs->mapToGlobal(at)), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_tabs, &twice);
        Release(at);
    }

    // Members are destroyed from the bottom up, so the host window goes first, while the recorder
    // and the clock still exist. Moving m_host above them would leave the widgets with a dead
    // owner or timer source during teardown.
    CFakeTimerSource m_clock;
    tabtest::NotifyRecorder m_owner;
    std::unique_ptr<QWidget> m_host;
    QLineEdit* m_other = nullptr;
    CCustomTabCtrl* m_tabs = nullptr;
};

// Button states checked here are 1 for idle, 2 for hot and 3 for held with the mouse on it. With
// repeats counted from the press, ticks fall at 250, 500, 750 and 1000 ms.
TEST_F(CustomTabMouseTest, HoldingNextScrollsAtThePressAndThenEvery250msWhileOnTheButton)
{
    CCustomTabCtrl& tabs = Make(200, 0, {"One", "Two", "Three", "Four", "Five", "Six", "Seven", "Eight"});
    const QPoint next = tabs.GetButtonRect(TABHIT_NEXT_BUTTON).center();
    Press(next);
    EXPECT_EQ(tabs.GetFirstVisible(), 1);
    EXPECT_EQ(tabs.GetButtonState(TABHIT_NEXT_BUTTON), 3);
    m_clock.Advance(200);
    EXPECT_EQ(tabs.GetFirstVisible(), 1) << "the repeat waits 250 ms";
    m_clock.Advance(100);
    EXPECT_EQ(tabs.GetFirstVisible(), 2);

    Move(&tabs, QPoint(150, 10));
    EXPECT_EQ(tabs.GetButtonState(TABHIT_NEXT_BUTTON), 1);
    // Takes the clock from 300 to 900 ms. The ticks at 500 and 750 pass without scrolling because
    // the mouse is off the button.
    m_clock.Advance(600);
    EXPECT_EQ(tabs.GetFirstVisible(), 2) << "off the button the repeat pauses";
    Move(&tabs, next);
    EXPECT_EQ(tabs.GetButtonState(TABHIT_NEXT_BUTTON), 3);
    // Reaches 1000 ms, where the next tick falls. A mere 100 ms after the return is enough, so
    // coming back does not begin a fresh wait of 250 ms.
    m_clock.Advance(100);
    EXPECT_EQ(tabs.GetFirstVisible(), 3);

    Release(next);
    EXPECT_EQ(tabs.GetButtonState(TABHIT_NEXT_BUTTON), 1);
    m_clock.Advance(1000);
    EXPECT_EQ(tabs.GetFirstVisible(), 3);
    // Three scroll steps still make one click notice, and its item field holds the button's code
    // instead of a tab index.
    ASSERT_EQ(m_owner.Of(TABNOTIFY_CLICK).size(), 1u);
    EXPECT_EQ(m_owner.Of(TABNOTIFY_CLICK)[0].item, TABHIT_NEXT_BUTTON);

    Move(&tabs, tabs.GetButtonRect(TABHIT_PREV_BUTTON).center(), Qt::NoButton);
    EXPECT_EQ(tabs.GetButtonState(TABHIT_PREV_BUTTON), 2) << "hot under a free mouse";
    Press(tabs.GetButtonRect(TABHIT_PREV_BUTTON).center());
    EXPECT_EQ(tabs.GetFirstVisible(), 2);
    Release(tabs.GetButtonRect(TABHIT_PREV_BUTTON).center());
}

TEST_F(CustomTabMouseTest, FourButtonsReachBothEnds)
{
    CCustomTabCtrl& tabs = Make(220, TABSTYLE_FOUR_BUTTONS, {"One", "Two", "Three", "Four", "Five", "Six", "Seven"});
    const QPoint last = tabs.GetButtonRect(TABHIT_LAST_BUTTON).center();
    Press(last);
    Release(last);
    // The edge is worked out as left plus width because QRect::right() gives one pixel less. Index
    // 6 is the last of the seven tabs, and it has to end within the 220 pixels of the strip.
    const QRect end = tabs.GetItemRect(6);
    EXPECT_LE(end.left() + end.width(), 220);
    EXPECT_GT(tabs.GetFirstVisible(), 0);
    const QPoint first = tabs.GetButtonRect(TABHIT_FIRST_BUTTON).center();
    Press(first);
    Release(first);
    EXPECT_EQ(tabs.GetFirstVisible(), 0);
}

// The click notice comes first and still shows the tab as unselected; the selection notice
// follows. An owner may rely on that order to see the state before the change.
TEST_F(CustomTabMouseTest, ClickingSelectsAndReportsInOrder)
{
    CCustomTabCtrl& tabs = Make(400, 0, {"One", "Two", "Three"});
    Press(On(1));
    Release(On(1));
    EXPECT_EQ(tabs.GetCurSel(), 1);
    ASSERT_EQ(m_owner.notices.size(), 2u);
    EXPECT_EQ(m_owner.notices[0].code, TABNOTIFY_CLICK);
    EXPECT_EQ(m_owner.notices[0].item, 1);
    EXPECT_FALSE(m_owner.notices[0].selected) << "the click is reported before anything happens";
    EXPECT_EQ(m_owner.notices[1].code, TABNOTIFY_SELECTION_CHANGED);
    EXPECT_EQ(m_owner.notices[1].text, QStringLiteral("Two"));
    EXPECT_EQ(m_owner.notices[1].data, 101u);
    EXPECT_EQ(m_owner.notices[1].mouse.x, On(1).x());

    Press(On(1));
    Release(On(1));
    EXPECT_EQ(m_owner.Of(TABNOTIFY_SELECTION_CHANGED).size(), 1u) << "the same tab again is no change";

    QTest::mousePress(&tabs, Qt::RightButton, {}, On(2));
    QTest::mouseRelease(&tabs, Qt::RightButton, {}, On(2));
    ASSERT_EQ(m_owner.Of(TABNOTIFY_RIGHT_CLICK).size(), 1u);
    EXPECT_EQ(m_owner.Of(TABNOTIFY_RIGHT_CLICK)[0].item, 2);
    EXPECT_EQ(tabs.GetCurSel(), 1) << "the right button selects nothing";
}

// Ctrl and click adds a tab to the highlighted group but leaves the selection where it was. The
// group includes the selected tab, so tab 0 gets a notice of its own, ahead of tab 2.
TEST_F(CustomTabMouseTest, CtrlClickHighlightsFurtherTabsAndReportsEachChange)
{
    CCustomTabCtrl& tabs = Make(400, TABSTYLE_MULTI_HIGHLIGHT, {"One", "Two", "Three"});
    Press(On(0));
    Release(On(0));
    Press(On(2), Qt::ControlModifier);
    Release(On(2), Qt::ControlModifier);
    EXPECT_TRUE(tabs.IsItemHighlighted(0));
    EXPECT_TRUE(tabs.IsItemHighlighted(2));
    EXPECT_EQ(tabs.GetCurSel(), 0);
    const auto changes = m_owner.Of(TABNOTIFY_HIGHLIGHT_CHANGED);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].item, 0);
    EXPECT_EQ(changes[1].item, 2);

    // A plain click on a tab outside the group ends the group.
    Press(On(1));
    Release(On(1));
    EXPECT_TRUE(tabs.IsItemHighlighted(1));
    EXPECT_FALSE(tabs.IsItemHighlighted(2));
    EXPECT_FALSE(tabs.IsItemHighlighted(0));
}

TEST_F(CustomTabMouseTest, DraggingMovesATabOnlyAfter300ms)
{
    CCustomTabCtrl& tabs = Make(500, TABSTYLE_DRAG_MOVE, {"One", "Two", "Three", "Four"});
    // Taken before the drag, so both halves of the test aim at the same spot.
    const QPoint target = On(2);
    Press(On(0));
    Move(&tabs, target);
    Move(&tabs, target);
    m_clock.Advance(200);
    EXPECT_FALSE(tabs.IsDragCursorShown());
    Release(target);
    EXPECT_EQ(Labels(), (QStringList{"One", "Two", "Three", "Four"})) << "released within 300 ms: no move";
    EXPECT_TRUE(m_owner.Of(TABNOTIFY_ITEM_MOVED).empty());

    // A new press starts the 300 ms afresh; the 200 ms of the first attempt do not count towards
    // it.
    Press(On(0));
    m_clock.Advance(300);
    EXPECT_TRUE(tabs.IsDragCursorShown());
    EXPECT_EQ(tabs.cursor().shape(), Qt::DragMoveCursor);
    Move(&tabs, target);
    Move(&tabs, target);
    // A drop target is the index the tab is inserted before, counted in the row as it was before
    // the move. Target 2 puts \"One\" in front of \"Three\"; taking it out of place 0 shifts the
    // rest down by one, so it ends at 2 - 1 = 1, the index reported below.
    EXPECT_EQ(tabs.GetDropTarget(), 2);
    Release(target);
    EXPECT_EQ(Labels(), (QStringList{"Two", "One", "Three", "Four"}));
    EXPECT_EQ(tabs.GetCurSel(), 1) << "the selection went with the dragged tab";
    ASSERT_EQ(m_owner.Of(TABNOTIFY_ITEM_MOVED).size(), 1u);
    EXPECT_EQ(m_owner.Of(TABNOTIFY_ITEM_MOVED)[0].item, 1);
    EXPECT_EQ(m_owner.Of(TABNOTIFY_ITEM_MOVED)[0].text, QStringLiteral("One"));
    EXPECT_FALSE(tabs.IsDragCursorShown());
    EXPECT_EQ(tabs.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(CustomTabMouseTest, DroppingOntoItsOwnPlaceSendsNothing)
{
    CCustomTabCtrl& tabs = Make(500, TABSTYLE_DRAG_MOVE, {"One", "Two", "Three"});
    Press(On(1));
    m_clock.Advance(300);
    Move(&tabs, On(1));
    Release(On(1));
    EXPECT_EQ(Labels(), (QStringList{"One", "Two", "Three"}));
    EXPECT_TRUE(m_owner.Of(TABNOTIFY_ITEM_MOVED).empty());
    // Inserting before index 2 leaves tab 1 where it is, and the call returns the unchanged index.
    EXPECT_EQ(tabs.RelocateItem(1, 2, true), 1) << "right after itself is its own place too";
    EXPECT_TRUE(m_owner.Of(TABNOTIFY_ITEM_MOVED).empty());
    // With three tabs, sources run from 0 to 2 and targets from 0 to 3, where 3 means after the
    // last tab. Here 4 is one too far as a target, and below 3 is one too far as a source.
    EXPECT_EQ(tabs.RelocateItem(1, 4, true), TABERR_BAD_INDEX);
    EXPECT_EQ(tabs.RelocateItem(3, 0, true), TABERR_BAD_INDEX);
}

// The drag style is set but both cursors are taken away. The press still selects tab 0, yet no
// pressed tab is remembered, so the later moves and the release over tab 2 have nothing to act on.
TEST_F(CustomTabMouseTest, WithoutACursorAPressIsAPlainClick)
{
    CCustomTabCtrl& tabs = Make(500, TABSTYLE_DRAG_MOVE, {"One", "Two", "Three"});
    tabs.SetDragCursors(std::nullopt, std::nullopt);
    Press(On(0));
    EXPECT_EQ(tabs.GetPressedItem(), TABHIT_NOWHERE);
    m_clock.Advance(300);
    Move(&tabs, On(2));
    Move(&tabs, On(2));
    Release(On(2));
    EXPECT_EQ(Labels(), (QStringList{"One", "Two", "Three"}));
    EXPECT_EQ(tabs.GetCurSel(), 0);
}

TEST_F(CustomTabMouseTest, DraggingPastTheRightEdgeScrollsAndAppends)
{
    CCustomTabCtrl& tabs = Make(200, TABSTYLE_DRAG_MOVE, {"One", "Two", "Three", "Four", "Five", "Six"});
    Press(On(0));
    m_clock.Advance(300);
    // The clock stands still in this loop, so it is the repeated moves beyond the edge that scroll
    // the row.
    for (int i = 0; i < 8; ++i)
        Move(&tabs, QPoint(205, 10));
    EXPECT_EQ(tabs.GetDropTarget(), 6) << "the marker stands after the last tab";
    const QRect last = tabs.GetItemRect(5);
    EXPECT_LE(last.left() + last.width(), 200) << "the row scrolled its end into view";
    Release(QPoint(205, 10));
    EXPECT_EQ(Labels(), (QStringList{"Two", "Three", "Four", "Five", "Six", "One"}));
    // Target 6 less the place given up at the front makes 5, the last index of six tabs.
    EXPECT_EQ(m_owner.Of(TABNOTIFY_ITEM_MOVED).at(0).item, 5);
}

TEST_F(CustomTabMouseTest, CtrlDragInsertsNamedCopies)
{
    // 26 letters and the four characters of \" (2)\" make 30.
    const QString longest = QString(26, QLatin1Char('L'));
    CCustomTabCtrl& tabs = Make(800, TABSTYLE_DRAG_COPY | TABSTYLE_DRAG_MOVE, {"Page", "Other", longest});
    // Drops the tab onto itself. For a move that would change nothing, but a copy goes in before
    // its source, so the copy takes the source's index and the source slides one to the right.
    auto copyOf = [&](int index) {
        Press(On(index), Qt::ControlModifier);
        m_clock.Advance(300);
        EXPECT_EQ(tabs.cursor().shape(), Qt::DragCopyCursor);
        Release(On(index), Qt::ControlModifier);
        Release(On(0));
    };
    copyOf(0);
    EXPECT_EQ(Labels(), (QStringList{"Page (2)", "Page", "Other", longest}));
    EXPECT_EQ(tabs.GetCurSel(), 0) << "the copy is selected";
    EXPECT_EQ(tabs.GetItemData(0), tabs.GetItemData(1)) << "the copy carries the owner's value";
    // Tab 1 is now the original \"Page\". Since \"Page (2)\" is taken, the number goes up to 3.
    copyOf(1);
    EXPECT_EQ(tabs.GetItemText(1), QStringLiteral("Page (3)"));
    const auto copies = m_owner.Of(TABNOTIFY_ITEM_COPIED);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[1].text, QStringLiteral("Page (3)"));

    // A copy of the 26-character label would need 30 characters: refused without a word.
    const int count = tabs.GetItemCount();
    // The copy cursor still appears for this tab, as copyOf checks; the refusal comes at the drop.
    // A direct call, as below, returns an error code for the same case.
    copyOf(count - 1);
    EXPECT_EQ(tabs.GetItemCount(), count);
    EXPECT_EQ(m_owner.Of(TABNOTIFY_ITEM_COPIED).size(), 2u);
    EXPECT_EQ(tabs.DuplicateItem(count - 1, count, true), TABERR_TEXT_TOO_LONG);
    EXPECT_EQ(tabs.DuplicateItem(count, count, true), TABERR_BAD_INDEX);
}

// What a drag does is decided by the state of Ctrl at the end, not at the press. The result
// matches a plain move: \"One\" goes before index 2 and lands at 1.
TEST_F(CustomTabMouseTest, LettingGoOfCtrlTurnsACopyIntoAMove)
{
    CCustomTabCtrl& tabs = Make(600, TABSTYLE_DRAG_COPY | TABSTYLE_DRAG_MOVE, {"One", "Two", "Three"});
    Press(On(0), Qt::ControlModifier);
    m_clock.Advance(300);
    EXPECT_EQ(tabs.cursor().shape(), Qt::DragCopyCursor);
    // The key comes up while the mouse rests; the cursor follows within 10 ms.
    QTest::keyRelease(&tabs, Qt::Key_Control, Qt::NoModifier);
    m_clock.Advance(10);
    EXPECT_EQ(tabs.cursor().shape(), Qt::DragMoveCursor);
    Move(&tabs, On(2));
    Move(&tabs, On(2));
    Release(On(2));
    EXPECT_EQ(Labels(), (QStringList{"Two", "One", "Three"}));
    EXPECT_TRUE(m_owner.Of(TABNOTIFY_ITEM_COPIED).empty());
}

TEST_F(CustomTabMouseTest, ADragFollowsItsTabWhenTheOwnerChangesTheRow)
{
    CCustomTabCtrl& tabs = Make(600, TABSTYLE_DRAG_MOVE, {"One", "Two", "Three", "Four"});
    Press(On(2));
    // Happens between the press and the end of the 300 ms. Deleting tab 0 moves the pressed
    // \"Three\" from index 2 to 1, and the strip has to shift its remembered index along with it.
    tabs.DeleteItem(0);
    EXPECT_EQ(tabs.GetPressedItem(), 1);
    m_clock.Advance(300);
    Move(&tabs, QPoint(595, 10));
    Move(&tabs, QPoint(595, 10));
    Release(QPoint(595, 10));
    EXPECT_EQ(Labels(), (QStringList{"Two", "Four", "Three"})) << "the tab pressed moved, not its old index";

    // Presses \"Four\", which is at index 1 since the first drag. With its tab deleted the drag
    // must not pass to \"Three\", which slides into the same index.
    Press(On(1));
    tabs.DeleteItem(1);
    EXPECT_EQ(tabs.GetPressedItem(), TABHIT_NOWHERE) << "the pressed tab is gone, and so is the drag";
    m_clock.Advance(300);
    Move(&tabs, QPoint(595, 10));
    Release(QPoint(595, 10));
    EXPECT_EQ(Labels(), (QStringList{"Two", "Three"}));
}

TEST_F(CustomTabMouseTest, DoubleClickEditsTheLabelAndEscapeRestoresIt)
{
    CCustomTabCtrl& tabs = Make(500, TABSTYLE_EDIT_LABELS, {"One", "Two", "Three"});
    // Editing requires the tab to be selected. The double click below meets that by itself, as its
    // first press selects the tab.
    EXPECT_EQ(tabs.BeginLabelEdit(1, false), TABERR_NOT_SELECTED);
    DoubleClick(On(1));
    QLineEdit* editor = tabs.GetLabelEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(tabs.GetCurSel(), 1);
    EXPECT_EQ(editor->text(), QStringLiteral("Two"));
    EXPECT_EQ(editor->selectedText(), QStringLiteral("Two"));
    EXPECT_EQ(m_owner.Of(TABNOTIFY_CLICK).size(), 1u) << "the second click of a double click is no click";
    EXPECT_EQ(tabs.BeginLabelEdit(1, false), TABERR_ALREADY_EDITING);

    // Kept to show that Escape restores the layout as well as the text. Typing replaces the old
    // label because the editor opens with all of it selected.
    const int before = tabs.GetItemRect(1).width();
    QTest::keyClicks(editor, QStringLiteral("A much longer name"));
    EXPECT_EQ(tabs.GetItemText(1), QStringLiteral("A much longer name")) << "the tab follows the typing";
    EXPECT_GT(tabs.GetItemRect(1).width(), before);
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(tabs.GetLabelEditor(), nullptr);
    EXPECT_EQ(tabs.GetItemText(1), QStringLiteral("Two"));
    EXPECT_EQ(tabs.GetItemRect(1).width(), before);
    EXPECT_TRUE(m_owner.Of(TABNOTIFY_LABEL_UPDATE).empty());
}

TEST_F(CustomTabMouseTest, TheOwnerMayRefuseATypedLabel)
{
    CCustomTabCtrl& tabs = Make(500, TABSTYLE_EDIT_LABELS, {"One", "Two"});
    // A result of 1 refuses the label and 0 accepts it. The function is called for all notices, so
    // it has to check the code and answer 0 to the others.
    m_owner.onNotice = [](const TabNotifyRecord& r) -> LRESULT {
        return r.hdr.code == TABNOTIFY_LABEL_UPDATE && std::string(r.szText).empty() ? 1 : 0;
    };
    tabs.SetCurSel(0);
    ASSERT_EQ(tabs.BeginLabelEdit(0, false), 0);
    QLineEdit* editor = tabs.GetLabelEditor();
    ASSERT_NE(editor, nullptr);
    // One Backspace empties the field, since the whole label is selected when editing starts.
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(tabs.GetLabelEditor(), editor) << "an empty label is refused and editing goes on";
    QTest::keyClicks(editor, QStringLiteral("Uno"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(tabs.GetLabelEditor(), nullptr);
    EXPECT_EQ(tabs.GetItemText(0), QStringLiteral("Uno"));
    const auto updates = m_owner.Of(TABNOTIFY_LABEL_UPDATE);
    // The refused attempt counts too: the recorder stores a notice before it asks onNotice for the
    // answer. Index 0 is the empty label, index 1 the accepted one.
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[1].text, QStringLiteral("Uno"));
}

TEST_F(CustomTabMouseTest, ClickingElsewhereCommitsAndLosingFocusCancels)
{
    CCustomTabCtrl& tabs = Make(500, TABSTYLE_EDIT_LABELS, {"One", "Two", "Three"});
    tabs.SetCurSel(0);
    ASSERT_EQ(tabs.BeginLabelEdit(0, false), 0);
    QTest::keyClicks(tabs.GetLabelEditor(), QStringLiteral("First"));
    // A click on the selected tab itself is swallowed.
    Press(On(0) + QPoint(0, 9));
    Release(On(0) + QPoint(0, 9));
    ASSERT_NE(tabs.GetLabelEditor(), nullptr);
    // A click on another tab keeps the typed label and then selects that tab.
    Press(On(2));
    Release(On(2));
    EXPECT_EQ(tabs.GetLabelEditor(), nullptr);
    EXPECT_EQ(tabs.GetItemText(0), QStringLiteral("First"));
    EXPECT_EQ(tabs.GetCurSel(), 2);

    ASSERT_EQ(tabs.BeginLabelEdit(2, false), 0);
    QTest::keyClicks(tabs.GetLabelEditor(), QStringLiteral("Third"));
    QTest::mouseClick(m_other, Qt::LeftButton);
    EXPECT_EQ(tabs.GetLabelEditor(), nullptr);
    EXPECT_EQ(tabs.GetItemText(2), QStringLiteral("Third")) << "a click in another window ends editing too";

    ASSERT_EQ(tabs.BeginLabelEdit(2, false), 0);
    QTest::keyClicks(tabs.GetLabelEditor(), QStringLiteral("Lost"));
    // Sent directly to the editor with no click before it. That is the difference from the case
    // above, where the click on the other field keeps the label; a bare loss of focus drops what
    // was typed.
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(tabs.GetLabelEditor(), &away);
    EXPECT_EQ(tabs.GetLabelEditor(), nullptr);
    EXPECT_EQ(tabs.GetItemText(2), QStringLiteral("Third")) << "focus gone: as Escape";
}

TEST_F(CustomTabMouseTest, QuittingTheProgramEndsEditingAsEscapeDoes)
{
    CCustomTabCtrl& tabs = Make(500, TABSTYLE_EDIT_LABELS, {"One", "Two"});
    tabs.SetCurSel(0);
    ASSERT_EQ(tabs.BeginLabelEdit(0, false), 0);
    QTest::keyClicks(tabs.GetLabelEditor(), QStringLiteral("Gone"));
    // Has to be queued before exec, which blocks, and quit has no effect until a loop is running.
    // The timer is a real one, independent of the fake clock.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
    EXPECT_EQ(tabs.GetLabelEditor(), nullptr);
    EXPECT_EQ(tabs.GetItemText(0), QStringLiteral("One"));
}

TEST_F(CustomTabMouseTest, LabelEditingNeedsItsStyleAndTheSelection)
{
    CCustomTabCtrl& tabs = Make(500, 0, {"One"});
    // The index is checked before the style: tab 1 does not exist and the style is missing, yet
    // the answer is the bad index.
    EXPECT_EQ(tabs.BeginLabelEdit(1, false), TABERR_BAD_INDEX);
    EXPECT_EQ(tabs.BeginLabelEdit(0, false), TABERR_NO_EDIT_STYLE);
    // Opens no editor without the style, but its first press selects tab 0, which the successful
    // BeginLabelEdit further down depends on.
    DoubleClick(On(0));
    EXPECT_EQ(tabs.GetLabelEditor(), nullptr);
    tabs.ModifyStyle(0, TABSTYLE_EDIT_LABELS);
    // 30 bytes at most: fifteen Chinese characters.
    ASSERT_EQ(tabs.BeginLabelEdit(0, false), 0);
    QLineEdit* editor = tabs.GetLabelEditor();
    editor->selectAll();
    // Sixteen characters of two bytes each need 32 bytes, so the sixteenth is dropped and fifteen
    // fill the 30 exactly. Selecting the old text first matters: the three bytes of \"One\" would
    // leave room for just thirteen.
    TypeText(editor, QString(16, QChar(0x670D)));
    EXPECT_EQ(editor->text(), QString(15, QChar(0x670D)));
    // The strip gives up its editor along with the tab, so the local editor pointer must not be
    // used after this call.
    tabs.DeleteItem(0);
    EXPECT_EQ(tabs.GetLabelEditor(), nullptr) << "the edited tab is gone";
}

} // namespace
