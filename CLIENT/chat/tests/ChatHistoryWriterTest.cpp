/*
 * Checks how CChatHistoryWriter turns markup into formatted text and writes it into a CChatRichEd
 * view. The writer works in two stages: MarkupFormat yields plain text and a format without
 * needing a view, and the Show and Append calls put text into the view given to SetView. It reads
 * the input format at the time of use, and it has to cope with a view that was never set or has
 * been destroyed.
 */
#include "ChatHistoryWriter.h"

#include "ChatRichEd.h"

#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The digits are only regrouped, not checked as a date: fourteen zeros come out as a date of
// zeros.
TEST(ChatHistoryWriterTimeTest, PutsTheDigitsBetweenTheSeparators)
{
    const struct {
        const char* timenow;
        const char* shown;
    } cases[] = {
        {"20260314092653", "2026-03-14 09:26:53\n"},
        {"19991231235959", "1999-12-31 23:59:59\n"},
        {"00000000000000", "0000-00-00 00:00:00\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CChatHistoryWriter::TimeText(c.timenow), c.shown) << c.timenow;
}

class ChatHistoryWriterTest : public ::testing::Test {
protected:
    // The format at the first character of the text, in the view.
    QTextCharFormat FormatOf(const QString& text) const
    {
        const QTextCursor found = view->document()->find(text);
        EXPECT_FALSE(found.isNull()) << text.toStdString();
        QTextCursor at(view->document());
        // charFormat() describes the character before the cursor, so the cursor stands one past
        // the start of the found text. At the start itself it would give the format of what
        // precedes.
        at.setPosition(found.selectionStart() + 1);
        return at.charFormat();
    }

    QTextCharFormat input;
    // Built on the input format above, which must be declared first. A later change to that format
    // has to reach the writer.
    CChatHistoryWriter writer{input};
    // Held by pointer so that a test can destroy the view while the writer still exists.
    std::unique_ptr<CChatRichEd> view = std::make_unique<CChatRichEd>();
};

TEST_F(ChatHistoryWriterTest, TakesTheTextOutOfItsMarkupWithoutAView)
{
    std::string plain;
    const QTextCharFormat format = writer.MarkupFormat("a&lt;b<br>c<b>d", &plain);
    EXPECT_EQ(plain, "a<b\ncd");
    EXPECT_TRUE(format.font().bold());
}

TEST_F(ChatHistoryWriterTest, ShowsATextInItsOwnSizeElseInTheInputFont)
{
    QFont font = input.font();
    font.setPointSizeF(15);
    input.setFont(font);
    for (const bool open : {false, true}) {
        if (open)
            writer.OpenReceivedStyle();
        std::string plain;
        // Sizes in markup count twentieths of a point: 240 / 20 = 12. Text without a size falls
        // back to the 15 points of the input font, whether or not a received style is open.
        EXPECT_EQ(writer.MarkupFormat("<font size=\"240\">big", &plain).font().pointSizeF(), 12.0) << open;
        EXPECT_EQ(writer.MarkupFormat("plain", &plain).font().pointSizeF(), 15.0) << open;
    }
}

TEST_F(ChatHistoryWriterTest, WritesNothingBeforeItHasAViewOrAfterTheViewIsGone)
{
    writer.ShowOwnMessage("me", "hello");
    writer.ShowNotice("notice");
    writer.SetView(view.get());
    writer.AppendNoticeText("kept");
    EXPECT_EQ(view->toPlainText(), QStringLiteral("kept"));

    // The writer is not told that the view goes away. The calls below have no result to compare;
    // they must simply not touch the dead view.
    view.reset();
    writer.ShowOwnMessage("me", "hello");
    writer.ShowNotice("notice");
    writer.InsertLink("open", "app:FSHRVD", writer.NoticeFormat());
    writer.RemoveLinksByCode("FSHRVD");
}

TEST_F(ChatHistoryWriterTest, ShowsTheOwnTextUnderItsNameLine)
{
    writer.SetView(view.get());
    writer.ShowOwnMessage("me 10:00\r\n", "<b>hello");
    // The carriage return and line feed after the name become a single line break, and the text
    // gets a break of its own at the end.
    EXPECT_EQ(view->toPlainText(), QStringLiteral("me 10:00\nhello\n"));
    EXPECT_EQ(FormatOf(QStringLiteral("me")).foreground(), writer.OwnNameFormat().foreground());
    EXPECT_TRUE(FormatOf(QStringLiteral("hello")).font().bold());
}

} // namespace
