/*
 * Tests the chat edit as a whole: typing, pasting, the length budget, menus, pictures, fonts,
 * links and scrolling. The budget is measured on the markup a message would need, so blanks and
 * escaped characters cost more than one, and limits must be compared with that length and not with
 * the number of characters. Input arrives as real key, input method, mouse and wheel events, while
 * dialogs and opened addresses go to fakes that are given answers beforehand and asked afterwards
 * what they saw. Texts are passed and read back in GBK.
 */
#include "ChatRichEd.h"

#include "AnimatorFace.h"
#include "ChatMarkup.h"
#include "ChatTestFakes.h"
#include "GbkText.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The edit is declared last and so destroyed first, while the fakes and the picture class it was
// set up with still exist.
class ChatRichEdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        edit = std::make_unique<CChatRichEd>();
        edit->resize(300, 200);
        edit->SetUrlOpener(&opener);
        edit->show();
        // The key tests type into the edit as its user would, with the focus on it.
        edit->setFocus();
    }

    void Type(char c) { QTest::keyClick(edit.get(), c); }

    void CommitInput(const QString& text)
    {
        // An input method delivers its text in an event of its own and not as key presses, so
        // limits on typing have to hold on this path as well.
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(edit.get(), &event);
    }

    QStringList MenuItems(const QPoint& pos = QPoint(1, 1))
    {
        QStringList items;
        // Building the menu does not show it, so nothing blocks. It also makes the edit remember
        // which picture lies under the point.
        const std::unique_ptr<QMenu> menu = edit->BuildContextMenu(pos);
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                items << QStringLiteral("-");
            else
                items << QStringLiteral("%1%2%3")
                             .arg(action->text())
                             .arg(action->data().toInt())
                             .arg(action->isEnabled() ? "" : "x");
        }
        return items;
    }

    // A point inside the character at position.
    QPoint PointOf(int position) { return PointOfCharacter(*edit, position); }

    QString MakePicture(const QString& name, int w, int h)
    {
        // The picture is written into the temporary folder and its path returned as a QString;
        // callers convert it to GBK for the edit.
        const QString path = home.file(name);
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::green);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    vortest::TempHome home;
    CScriptedPrompter prompter;
    FakeUrlOpener opener;
    PictureControlClass pictureClass;
    std::unique_ptr<CChatRichEd> edit;
};

TEST_F(ChatRichEdTest, DefaultFormatIsNinePointBlackSongti)
{
    // These values are what a new edit has before any setter is called; other tests count on the
    // limits of 500 and 3.
    const QTextCharFormat format = edit->DefaultFormat();
    EXPECT_EQ(format.fontFamilies().toStringList().value(0), QStringLiteral("宋体"));
    EXPECT_EQ(format.fontPointSize(), 9.0);
    EXPECT_EQ(format.foreground().color(), QColor(Qt::black));
    EXPECT_FALSE(format.font().bold());
    EXPECT_EQ(edit->LinkFormat().foreground().color(), QColor(10, 10, 250));
    EXPECT_EQ(edit->TextLimit(), 500);
    EXPECT_EQ(edit->GetMaxPictures(), 3);
    EXPECT_EQ(edit->PictureFolder(), GetModuleFolder());
    EXPECT_EQ(GetModuleFolder().back(), '/');
}

TEST_F(ChatRichEdTest, BudgetIsCheckedBeforeACharacterIsAdded)
{
    // One below the limit of 500, so exactly one more input is accepted, whatever it costs.
    edit->AppendText(std::string(499, 'a'), edit->DefaultFormat());
    ASSERT_EQ(edit->GetMarkupLength(), 499);

    Type(' ');
    // A blank costs six: 499 is still under the limit, so it is let in and the total becomes 505.
    // The letter, the Return key and the committed character after it are refused.
    EXPECT_EQ(edit->GetMarkupLength(), 505);
    Type('b');
    QTest::keyClick(edit.get(), Qt::Key_Return);
    CommitInput(QStringLiteral("中"));
    EXPECT_EQ(edit->GetMessageText(), std::string(499, 'a') + " ");

    // Deleting stays possible in a full box.
    QTest::keyClick(edit.get(), Qt::Key_Backspace);
    EXPECT_EQ(edit->GetMarkupLength(), 499);
    // Back at 499 there is room again, and the two-byte character goes in whole.
    CommitInput(QStringLiteral("中"));
    EXPECT_EQ(edit->GetMessageText(), std::string(499, 'a') + Utf8ToGbk("中"));
}

TEST_F(ChatRichEdTest, SelectedCharactersCountAgainstTheBudget)
{
    edit->SetTextLimit(10);
    edit->AppendText("0123456789", edit->DefaultFormat());
    Type('x');
    EXPECT_EQ(edit->GetMessageText(), "0123456789");

    QTextCursor cursor = edit->textCursor();
    // The selection covers "234". Replacing it is accepted in the full box because the three
    // characters make room, which leaves eight.
    cursor.setPosition(2);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    Type('x');
    EXPECT_EQ(edit->GetMessageText(), "01x56789");
}

TEST_F(ChatRichEdTest, TypedTextTurnsIntoTheDefaultFormat)
{
    QTextCharFormat red = edit->DefaultFormat();
    red.setForeground(QColor(Qt::red));
    red.setFontWeight(QFont::Bold);
    // The text starts red and bold so that the change to the default format can be seen.
    edit->AppendText("owner", red);
    QTextCursor probe(edit->document());
    probe.setPosition(2);
    EXPECT_EQ(probe.charFormat().foreground().color(), QColor(Qt::red));

    Type('t');
    // These cursor positions look at the first and third letters of the old text and at the typed
    // one, so the whole content has changed and not just the new character.
    for (int position : {1, 3, 6}) {
        probe.setPosition(position);
        EXPECT_EQ(probe.charFormat().foreground().color(), QColor(Qt::black)) << position;
        EXPECT_FALSE(probe.charFormat().font().bold()) << position;
    }
    EXPECT_EQ(edit->GetMessageText(), "ownert");
}

TEST_F(ChatRichEdTest, DisplayOnlyIgnoresTypingPasteAndCutButCopies)
{
    // The edit is not set read-only here, so it is this flag alone that has to hold back the
    // input.
    edit->SetDisplayOnly(1);
    edit->AppendText("history", edit->DefaultFormat());
    Type('x');
    QTest::keyClick(edit.get(), Qt::Key_Backspace);
    CommitInput(QStringLiteral("y"));
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    // Paste is tried first; then everything is selected and cut, which must leave the text in
    // place.
    QTest::keyClick(edit.get(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(edit.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit.get(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(edit->GetMessageText(), "history");

    // The selection made before the refused cut still stands, so the copy takes the whole text.
    QTest::keyClick(edit.get(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("history"));
}

TEST_F(ChatRichEdTest, PasteIsPlainTextCutToTheBudget)
{
    edit->SetTextLimit(12);
    edit->AppendText("abc", edit->DefaultFormat());
    auto* data = new QMimeData;
    // The data offers HTML and plain text with different content, so the result shows which one
    // was used.
    data->setHtml(QStringLiteral("<img src=\"x.png\"><b>bold</b>"));
    data->setText(QStringLiteral("<b>1234 /:a1"));
    QApplication::clipboard()->setMimeData(data);
    QTest::keyClick(edit.get(), Qt::Key_V, Qt::ControlModifier);
    // "<" costs four, "b>" five more: "abc<b" is 3 + 4 + 1 = 8, then "1" ... up to the budget.
    EXPECT_EQ(edit->GetMessageText(), "abc<b>");
    EXPECT_LE(edit->GetMarkupLength(), 12);
    EXPECT_EQ(edit->CountPictures(), 0);
}

TEST_F(ChatRichEdTest, ClearEmptiesWholeTextWhateverIsSelected)
{
    edit->AppendText("some text", edit->DefaultFormat());
    // The selection covers two characters in the middle; a clear that obeyed it would leave the
    // rest behind.
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(1);
    cursor.setPosition(3, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    edit->OnCommand(CChatRichEd::kCmdClear);
    EXPECT_EQ(edit->GetMessageText(), "");
}

TEST_F(ChatRichEdTest, AppendingToALongContentDropsItsStart)
{
    edit->SetDisplayOnly(1);
    // The picture takes the first character, so with the 49999 letters after it the part to be
    // dropped is exactly 50000 characters.
    const int picture = edit->InsertPicture(QStringToGbk(MakePicture("p.png", 4, 4)));
    ASSERT_NE(picture, 0);
    const std::string head(49999, 'h');
    // With the picture the content now has 125001 characters, one more than may stay when
    // something is appended.
    edit->AppendText(head + std::string(75001, 'k'), edit->DefaultFormat());
    EXPECT_EQ(AnimatorFace::LiveObjects(), 1);
    edit->AppendLink("early", "app:early", edit->DefaultFormat(), false);
    edit->AppendText("x", edit->DefaultFormat());
    const std::string text = edit->GetMessageText();
    EXPECT_EQ(text, std::string(75001, 'k') + "earlyx");
    // The picture went with the start: its control is released, its record stays until the content is cleared.
    EXPECT_EQ(edit->CountPictures(), 0);
    EXPECT_EQ(AnimatorFace::LiveObjects(), 0);
    EXPECT_NE(edit->FindPictureRecord(picture), nullptr);
    ASSERT_EQ(edit->Links().size(), 1u);
    // The link's range counts from the shortened start: it follows the 75001 letters that remain
    // and covers the five of "early".
    EXPECT_EQ(edit->Links()[0].start, 75001);
    EXPECT_EQ(edit->Links()[0].end, 75006);

    CChatRichEd small;
    // Exactly 125000 characters are not yet too many, so the next append drops nothing and gives
    // 125001. The limit of 500 for typed text does not cut this append.
    small.AppendText(std::string(125000, 'a'), small.DefaultFormat());
    small.AppendText("b", small.DefaultFormat());
    // The document counts one character more than its text, for the end of the last block.
    EXPECT_EQ(small.document()->characterCount() - 1, 125001);
}

TEST_F(ChatRichEdTest, LineBreaksReadBackAsCrLfAndCountInTheMarkup)
{
    // Both kinds of line break become one break in the document and read back as a carriage return
    // with a line feed.
    edit->AppendText("a\nb\r\nc", edit->DefaultFormat());
    EXPECT_EQ(edit->GetMessageText(), "a\r\nb\r\nc");
    // Three letters and two breaks at five each: 3 + 2 * 5 = 13.
    EXPECT_EQ(edit->GetMarkupLength(), 13);
}

TEST(ChatRichEdMeasureTest, MarkupLengthOfTexts)
{
    struct Case {
        std::string text;
        int length;
    };
    // A blank costs six, '<' and '>' four and '&' five, so "<&>" is 4 + 5 + 4 = 13. Up to 10240
    // bytes the escaped length counts; one byte more and the plain length is returned.
    const Case cases[] = {{"", 0}, {"a b", 8}, {"<&>", 13}, {std::string(10240, ' '), 61440},
                          {std::string(10241, ' '), 10241}};
    for (const Case& c : cases)
        EXPECT_EQ(CChatRichEd::GetTextMarkupLength(c.text), c.length) << c.text.size();
}

TEST(ChatRichEdMeasureTest, TrimToBudget)
{
    const std::string ni = Utf8ToGbk("你");
    struct Case {
        const char* name;
        std::string text;
        int budget;
        std::string result;
    };
    // A text that does not fit is first cut to one byte less than the budget, then shortened until
    // its markup fits. "abcde/xyz" with 8 becomes "abcde/x", and the slash so near the end counts
    // as the start of a code and goes too. "a   b" with 7 keeps "a ", since 1 + 6 = 7, while 6
    // leaves only "a".
    const Case cases[] = {
        {"fits", "hello", 5, "hello"},
        {"cut keeps one byte less than the budget", "abcdefgh", 5, "abcd"},
        {"budget zero", "abc", 0, ""},
        {"negative budget", "abc", -3, ""},
        {"double-byte character never split", "a" + ni + ni, 4, "a" + ni},
        {"double-byte character on the edge dropped", ni + ni + ni, 4, ni},
        {"partial emoticon dropped", "abcd/:a", 6, "abcd"},
        {"slash two from the end", "abcde/xyz", 8, "abcde"},
        {"slash further back stays", "ab/:a1cdef", 9, "ab/:a1cd"},
        {"escaped text kept within the budget", "<<<<<<", 6, "<"},
        {"blank costs six", "a   b", 7, "a "},
        {"blank past the budget", "a   b", 6, "a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CChatRichEd::TrimToBudget(c.text, c.budget), c.result) << c.name;
}

TEST_F(ChatRichEdTest, EditableContextMenuGraysWhatCannotBeDone)
{
    // Paste depends on the clipboard, which may still hold something from another test.
    QApplication::clipboard()->clear();
    EXPECT_EQ(MenuItems(), (QStringList{"撤消101x", "-", "剪切102x", "复制103x", "粘贴104x", "清除105x", "-",
                                        "全部选择106"}));
    // Typing gives something to undo, the selection allows cut and copy, and the text on the
    // clipboard allows paste.
    Type('a');
    Type('b');
    edit->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("clip"));
    EXPECT_EQ(MenuItems(), (QStringList{"撤消101", "-", "剪切102", "复制103", "粘贴104", "清除105", "-",
                                        "全部选择106"}));
}

TEST_F(ChatRichEdTest, ReadOnlyMenusAndThePictureMenu)
{
    edit->setReadOnly(true);
    edit->SetDisplayOnly(1);
    // A read-only edit has a short menu without undo, cut and paste, and clearing can be left out
    // of it.
    EXPECT_EQ(MenuItems(), (QStringList{"复制103", "全部选择106", "清除105"}));
    edit->ShowClearCommand(0);
    EXPECT_EQ(MenuItems(), (QStringList{"复制103", "全部选择106"}));

    edit->AppendText("ab", edit->DefaultFormat());
    const int id = edit->InsertPicture(QStringToGbk(MakePicture("p.png", 40, 30)));
    ASSERT_EQ(id, CChatRichEd::kFirstPictureId);
    // The picture is character 2, after the two letters. The command for saving it appears only
    // over the picture, not over the text at 0.
    EXPECT_EQ(MenuItems(PointOf(2)), (QStringList{"图片另存为110", "-", "复制103", "全部选择106"}));
    EXPECT_EQ(edit->ContextPictureId(), id);
    EXPECT_EQ(MenuItems(PointOf(0)), (QStringList{"复制103", "全部选择106"}));
}

TEST_F(ChatRichEdTest, PicturesAreNumberedAndReadBackAsOnePlaceholder)
{
    // The file name has a Chinese character, so the path must survive the way through GBK.
    const std::string path = QStringToGbk(MakePicture("图.png", 12, 8));
    edit->AppendText("ab", edit->DefaultFormat());
    EXPECT_EQ(edit->InsertPicture(path), 50000);
    EXPECT_EQ(edit->InsertPicture(path), 50001);
    // A file that cannot be loaded uses up no number: the next picture further down gets 50002.
    EXPECT_EQ(edit->InsertPicture(QStringToGbk(home.file("missing.png"))), 0);
    EXPECT_EQ(edit->CountPictures(), 2);
    EXPECT_EQ(edit->GetMessageText(), "ab??");
    const ChatPictureRecord* record = edit->FindPictureRecord(50001);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->path, path);
    EXPECT_EQ(record->width, 12);
    EXPECT_EQ(record->height, 8);

    // Typing next to a picture resets the text format but keeps the picture.
    Type('c');
    EXPECT_EQ(edit->CountPictures(), 2);

    edit->ClearContent();
    // Clearing forgets the records but does not start the numbering again, so an old id cannot
    // come to mean a new picture.
    EXPECT_EQ(edit->FindPictureRecord(50000), nullptr);
    EXPECT_EQ(edit->InsertPicture(path), 50002);
}

TEST_F(ChatRichEdTest, SavePictureCommandConvertsByTheChosenExtension)
{
    edit->setReadOnly(true);
    const std::string source = QStringToGbk(MakePicture("shot.png", 20, 10));
    edit->InsertPicture(source);
    // Called for its side effect: it fixes the picture that the save command will work on.
    MenuItems(PointOf(0));
    ASSERT_EQ(edit->ContextPictureId(), 50000);
    // The answer has to be waiting before the command runs, because the prompt is answered within
    // that call.
    prompter.AnswerFile(home.file("saved.jpg"));
    edit->OnCommand(CChatRichEd::kCmdSavePicture);
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].kind, "Save");
    // The suggested name keeps the extension of the source, while the file is written under the
    // chosen name.
    EXPECT_TRUE(prompter.Questions()[0].text.endsWith(QStringLiteral("}.png")));
    EXPECT_EQ(QImage(home.file("saved.jpg")).size(), QSize(20, 10));
}

TEST_F(ChatRichEdTest, FontCommandMakesTheChoiceTheDefaultFormat)
{
    edit->AppendText("abc", edit->DefaultFormat());
    QFont chosen = edit->DefaultFormat().font();
    chosen.setPointSize(14);
    chosen.setItalic(true);
    // One answer is queued for the first font command; the second one finds none and counts as
    // cancelled.
    prompter.AnswerFont(PromptFont{chosen, QColor(Qt::red)});
    edit->OnCommand(CChatRichEd::kCmdFont);
    EXPECT_EQ(edit->DefaultFormat().fontPointSize(), 14.0);
    EXPECT_EQ(edit->DefaultFormat().foreground().color(), QColor(Qt::red));
    QTextCursor probe(edit->document());
    probe.setPosition(2);
    // The chosen font is applied to text that was already there and not just to later input.
    EXPECT_TRUE(probe.charFormat().fontItalic());
    EXPECT_EQ(probe.charFormat().foreground().color(), QColor(Qt::red));
    // Formatting the whole content must leave the caret where it was, after the three letters.
    EXPECT_EQ(edit->textCursor().position(), 3);

    // Cancelled: nothing changes.
    edit->OnCommand(CChatRichEd::kCmdFont);
    EXPECT_EQ(edit->DefaultFormat().fontPointSize(), 14.0);
}

TEST_F(ChatRichEdTest, PeerMarkupNeverBecomesDocumentStructure)
{
    const std::string markup =
        "<b><img src=\"file:///etc/passwd\"><a href=\"javascript:alert(1)\">x</a><table><tr><td>t</td></tr></table>";
    ChatFontHolder font;
    // The parsed text is no longer than the markup, so its size plus a terminating zero is enough
    // room.
    std::vector<char> text(markup.size() + 1);
    ParseChatMarkup(font.slot(), text.data(), text.size(), markup.c_str());
    edit->SetDisplayOnly(1);
    edit->AppendText(text.data(), edit->DefaultFormat());

    // The document shows the parser's text character for character; tags that are left in it
    // appear as plain text.
    EXPECT_EQ(edit->toPlainText().toStdString(), std::string(text.data()));
    EXPECT_EQ(edit->document()->blockCount(), 1);
    for (auto it = edit->document()->begin().begin(); !it.atEnd(); ++it) {
        EXPECT_FALSE(it.fragment().charFormat().isImageFormat());
        EXPECT_FALSE(it.fragment().charFormat().isAnchor());
    }
    EXPECT_EQ(edit->CountPictures(), 0);
}

TEST_F(ChatRichEdTest, LinksShowTheHandAndActOnRelease)
{
    LinkParent parent;
    parent.answer = 7;
    // The edit needs this parent to receive the tags of its links.
    edit->setParent(&parent);
    parent.resize(300, 200);
    parent.show();
    edit->setReadOnly(true);
    edit->SetDisplayOnly(1);

    QTextCharFormat grey = edit->DefaultFormat();
    grey.setForeground(QColor(Qt::gray));
    edit->AppendText("see ", edit->DefaultFormat());
    // The return value is the number of links so far, while HoveredLink() counts from 0.
    EXPECT_EQ(edit->AppendLink("accept", "app:accept:file00:0000000001:a:000", grey, true), 1);
    edit->AppendText(" or ", edit->DefaultFormat());
    EXPECT_EQ(edit->AppendLink("site", "www.example.com", grey, false), 2);

    QWidget* view = edit->viewport();
    QTest::mouseMove(view, PointOf(0));
    EXPECT_EQ(edit->HoveredLink(), -1);
    EXPECT_EQ(view->cursor().shape(), Qt::IBeamCursor);
    // In "see accept or site" position 5 lies in the first link and position 16 in the second.
    QTest::mouseMove(view, PointOf(5));
    EXPECT_EQ(edit->HoveredLink(), 0);
    EXPECT_EQ(view->cursor().shape(), Qt::PointingHandCursor);

    // Down on the link and up elsewhere does nothing.
    QTest::mousePress(view, Qt::LeftButton, {}, PointOf(5));
    QTest::mouseRelease(view, Qt::LeftButton, {}, PointOf(0));
    EXPECT_TRUE(parent.tags.empty());

    QTest::mouseMove(view, PointOf(5));
    QTest::mousePress(view, Qt::LeftButton, {}, PointOf(5));
    // The press alone sends nothing; the tag goes out on release over the same link.
    EXPECT_TRUE(parent.tags.empty());
    QTest::mouseRelease(view, Qt::LeftButton, {}, PointOf(5));
    ASSERT_EQ(parent.tags.size(), 1u);
    // The "app:" in front marks the link as one for the parent and is not sent along.
    EXPECT_EQ(parent.tags[0], "accept:file00:0000000001:a:000");
    EXPECT_EQ(parent.wParams[0], 0u);
    // The one-shot link is now plain text in its used colour.
    ASSERT_EQ(edit->Links().size(), 1u);
    QTextCursor probe(edit->document());
    probe.setPosition(6);
    EXPECT_EQ(probe.charFormat().foreground().color(), QColor(Qt::gray));
    QTest::mouseMove(view, PointOf(5));
    EXPECT_EQ(edit->HoveredLink(), -1);

    QTest::mouseMove(view, PointOf(16));
    QTest::mouseClick(view, Qt::LeftButton, {}, PointOf(16));
    EXPECT_EQ(opener.opened, QStringList{"http://www.example.com"});
    // The second link was not appended as one-shot, so it stays usable after it has been opened.
    EXPECT_EQ(edit->Links().size(), 1u);
    // The fixture owns the edit, so it must leave the local parent before that is destroyed and
    // deletes its children.
    edit->setParent(nullptr);
}

TEST(OpenChatAddressTest, OpensOnlyWebAndMailAddresses)
{
    struct Case {
        const char* target;
        const char* opened;
    };
    const Case cases[] = {
        {"http://a.example/x?y=1", "http://a.example/x?y=1"},
        {"https://a.example/", "https://a.example/"},
        {"HTTP://A.example/", "http://a.example/"},
        {"www.example.com", "http://www.example.com"},
        {"MAILTO:someone@example.com", "mailto:someone@example.com"},
        {"javascript:alert(1)", nullptr},
        {"file:///etc/passwd", nullptr},
        {"ftp://a.example/", nullptr},
        {"http://", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        FakeUrlOpener opener;
        const bool opened = OpenChatAddress(QString::fromUtf8(c.target), opener);
        EXPECT_EQ(opened, c.opened != nullptr) << c.target;
        // A refused address must not reach the opener at all, so the list is checked along with
        // the return value.
        EXPECT_EQ(opener.opened, c.opened ? QStringList{c.opened} : QStringList{}) << c.target;
    }
}

TEST_F(ChatRichEdTest, WheelScrollsOneLineAtATime)
{
    edit->SetDisplayOnly(1);
    for (int i = 0; i < 100; ++i)
        edit->AppendText("line\n", edit->DefaultFormat());
    QScrollBar* bar = edit->verticalScrollBar();
    // Starting in the middle leaves room in both directions, so neither end of the range can hide
    // a wrong step.
    bar->setValue(bar->maximum() / 2);
    const int start = bar->value();
    // An angle of 360 is three notches of an ordinary wheel, yet the bar moves one step, so it is
    // the direction that counts and not the amount.
    QWheelEvent up(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 360), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(edit->viewport(), &up);
    EXPECT_EQ(bar->value(), start - bar->singleStep());
    QWheelEvent down(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(edit->viewport(), &down);
    EXPECT_EQ(bar->value(), start);
}

} // namespace
