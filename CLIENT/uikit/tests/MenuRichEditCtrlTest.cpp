/*
 * Tests a rich text box in its two roles: an input box that puts typed and pasted text into one
 * format, and a read-only history view that refuses edits by whatever route the test tries. Input
 * goes in through keys, menu commands, the clipboard, an input method event and a drop. The
 * results are read back as plain text, as character formats and as the enabled states of the
 * context menu. Questions to the user are answered by a scripted prompter, which also records
 * whether one was asked.
 */
#include "MenuRichEditCtrl.h"

#include "ScriptedPrompter.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace {

// Setting a complete font also fixes the weight as normal, which is why pasted bold text has to
// come out plain.
QTextCharFormat InputFormat()
{
    QTextCharFormat format;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    format.setFont(font);
    format.setForeground(QColor(0, 128, 0));
    return format;
}

void PutOnClipboard(const QString& html, const QString& text)
{
    // The clipboard takes ownership of the data. It holds both HTML and plain text, so a paste has
    // the chance to bring in foreign formatting.
    auto* data = new QMimeData;
    data->setHtml(html);
    data->setText(text);
    QApplication::clipboard()->setMimeData(data);
}

// Every character of the text carries the input format's colour, size and plain weight.
void ExpectAllInInputFormat(const CMenuRichEditCtrl& edit)
{
    const QTextCharFormat input = InputFormat();
    QTextCursor cursor(edit.document());
    // The document counts a closing paragraph mark as a character, hence the - 1.
    const int count = edit.document()->characterCount() - 1;
    // A cursor reports the format of the character before it, so position 1 reads the first
    // character and the loop has to include count.
    for (int i = 1; i <= count; ++i) {
        cursor.setPosition(i);
        const QTextCharFormat format = cursor.charFormat();
        EXPECT_EQ(format.foreground().color(), input.foreground().color()) << i;
        EXPECT_EQ(format.font().pixelSize(), 14) << i;
        EXPECT_FALSE(format.font().bold()) << i;
    }
}

// Maps each command id to whether its entry is enabled. The states are copied out because the menu
// is deleted on return.
std::map<int, bool> MenuStates(CMenuRichEditCtrl& edit)
{
    std::map<int, bool> states;
    const std::unique_ptr<QMenu> menu = edit.BuildContextMenu();
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            states[action->data().toInt()] = action->isEnabled();
    }
    return states;
}

class InputBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The control starts out read-only, as the history test asserts, so an input box has to be
        // opened for writing first.
        edit.SetReadOnly(false);
        edit.m_cfInput = InputFormat();
        edit.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    }

    CMenuRichEditCtrl edit;
};

TEST_F(InputBox, PastedTextTakesTheInputFormatAndTheCaretStaysWhereThePasteEnded)
{
    QTest::keyClicks(&edit, QStringLiteral("ab"));
    PutOnClipboard(QStringLiteral("<b><span style=\"color:#ff0000; font-size:30px\">Red</span></b> text"),
        QStringLiteral("Red text"));
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("abRed text"));
    ExpectAllInInputFormat(edit);
    // Two typed characters and eight pasted ones put the caret at 10. The second paste starts at 1
    // and therefore ends at 9.
    EXPECT_EQ(edit.textCursor().position(), 10);

    // The menu's paste too, in the middle of the text.
    QTextCursor caret = edit.textCursor();
    caret.setPosition(1);
    // textCursor() returns a copy; moving it has no effect on the box until it is set back.
    edit.setTextCursor(caret);
    edit.OnCommand(CMenuRichEditCtrl::kCmdPaste);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("aRed textbRed text"));
    ExpectAllInInputFormat(edit);
    EXPECT_EQ(edit.textCursor().position(), 9);
}

TEST_F(InputBox, TypingAfterTextOfAnotherFormatWritesTheInputFormat)
{
    QTest::keyClicks(&edit, QStringLiteral("abc"));
    CScriptedPrompter prompter;
    QFont big(QStringLiteral("DejaVu Serif"));
    big.setPixelSize(30);
    big.setBold(true);
    // The answer has to be waiting before the font command runs, as the command asks for it at
    // once.
    prompter.AnswerFont({big, QColor(255, 0, 0)});
    edit.selectAll();
    edit.OnCommand(CMenuRichEditCtrl::kCmdFont);
    ASSERT_EQ(prompter.Questions().size(), 1u);
    QTextCursor cursor(edit.document());
    cursor.setPosition(2);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(255, 0, 0));

    QTextCursor end = edit.textCursor();
    // Moving to the end also drops the selection. With "abc" still selected, typing would replace
    // it.
    end.movePosition(QTextCursor::End);
    edit.setTextCursor(end);
    QTest::keyClicks(&edit, QStringLiteral("de"));
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("abcde"));
    cursor.setPosition(2);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(255, 0, 0)); // the chosen format stays
    // Positions 4 and 5 read the newly typed "d" and "e", which must not inherit the big red
    // format of the "c" before them.
    for (int i : {4, 5}) {
        cursor.setPosition(i);
        EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(0, 128, 0)) << i;
        EXPECT_EQ(cursor.charFormat().font().pixelSize(), 14) << i;
    }
}

TEST_F(InputBox, MenuWithoutSelectionOffersPasteSelectAllAndUndo)
{
    // The clipboard is filled so that 104, which pastes, is enabled. Comparing whole maps also
    // fails if an entry is added or missing.
    PutOnClipboard(QStringLiteral("x"), QStringLiteral("x"));
    std::map<int, bool> states = MenuStates(edit);
    EXPECT_EQ(states, (std::map<int, bool>{{101, false}, {102, false}, {103, false}, {104, true}, {105, false},
                          {106, true}}));
    QTest::keyClicks(&edit, QStringLiteral("typed"));
    states = MenuStates(edit);
    // Typing gives 101 something to undo, while 102, 103 and 105 wait for a selection. An id
    // absent from the map would read as false here and fail.
    EXPECT_TRUE(states[101]);
    edit.selectAll();
    states = MenuStates(edit);
    EXPECT_TRUE(states[102] && states[103] && states[105]);
}

TEST(HistoryView, ReadOnlyRefusesEveryEdit)
{
    CMenuRichEditCtrl history;
    history.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&history));
    ASSERT_TRUE(history.IsReadOnly());
    history.setPlainText(QStringLiteral("昨天的会议记录"));
    const QString before = history.toPlainText();
    PutOnClipboard(QStringLiteral("<b>pasted</b>"), QStringLiteral("pasted"));
    // With everything selected, an edit that got through would replace or remove the text and
    // could not go unnoticed. The selection is renewed between the groups below because a key may
    // have cleared it.
    history.selectAll();

    QTest::keyClicks(&history, QStringLiteral("typed"));
    for (Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return, Qt::Key_Tab})
        QTest::keyClick(&history, key);
    history.selectAll();
    for (Qt::Key key : {Qt::Key_V, Qt::Key_X, Qt::Key_Z, Qt::Key_Y})
        QTest::keyClick(&history, key, Qt::ControlModifier);
    history.selectAll();
    CScriptedPrompter prompter;
    // If the font command did ask, it would get this answer and colour the text red. The checks
    // below look for both signs: a recorded question and a red character.
    prompter.AnswerFont({QFont(QStringLiteral("DejaVu Serif")), QColor(255, 0, 0)});
    for (int command : {101, 102, 104, 105, 107}) {
        history.selectAll();
        history.OnCommand(command);
    }
    // Text from an input method arrives as its own event and not as key presses, so refusing keys
    // would not be enough.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("输入"));
    QApplication::sendEvent(&history, &commit);
    QMimeData dropped;
    dropped.setText(QStringLiteral("dropped"));
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    // The drop goes to the viewport, the widget that receives drops in a scrolling text view.
    QApplication::sendEvent(history.viewport(), &drop);

    EXPECT_EQ(history.toPlainText(), before);
    EXPECT_TRUE(prompter.Questions().empty());
    QTextCursor cursor(history.document());
    cursor.setPosition(1);
    EXPECT_NE(cursor.charFormat().foreground().color(), QColor(255, 0, 0));

    // The menu offers copy and select all; nothing that changes the text.
    history.selectAll();
    // 104 is off although the clipboard holds text, so being read-only outweighs having something
    // to paste.
    EXPECT_EQ(MenuStates(history), (std::map<int, bool>{{101, false}, {102, false}, {103, true}, {104, false},
                                       {105, false}, {106, true}}));
    history.OnCommand(CMenuRichEditCtrl::kCmdCopy);
    // Copying works in the read-only view and replaces the "pasted" put there earlier.
    EXPECT_EQ(QApplication::clipboard()->text(), before);
}

TEST_F(InputBox, AClickOnADetectedLinkDoesNothing)
{
    // Switched on before the text is set, so that the address is found when the text comes in.
    edit.SetAutoURLDetect(true);
    edit.setPlainText(QStringLiteral("see http://portal.example/news now"));
    QTextCursor at(edit.document());
    // The address starts at position 4, so 8 is inside it. The assertion that follows confirms a
    // link at that point; without one the click would test plain text.
    at.setPosition(8);
    ASSERT_FALSE(edit.anchorAt(edit.cursorRect(at).center()).isEmpty());
    QTextCursor start = edit.textCursor();
    start.setPosition(0);
    // Puts the caret at the start, far from the link, so that a click that moved it would show.
    edit.setTextCursor(start);
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, edit.cursorRect(at).center());
    EXPECT_EQ(edit.textCursor().position(), 0);
    EXPECT_FALSE(edit.textCursor().hasSelection());
    // A click on plain text moves the caret as usual.
    at.setPosition(2);
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, edit.cursorRect(at).center());
    EXPECT_NE(edit.textCursor().position(), 0);
}

} // namespace
