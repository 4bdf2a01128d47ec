/*
 * Checks that an earlier text disappears from a document when the same text arrives again as new.
 * EarlierHistory writes the texts and registers their places as it goes, first each received one
 * and then the whole block, before anything is dropped. The tests then drop copies by time and
 * text and compare what the document still says.
 */
#include "ChatEarlierTexts.h"

#include <QTextDocument>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The earlier texts as a window shows them at its opening: a name line and a text each, received ones kept,
// then the closing line; afterwards a new text.
struct EarlierHistory {
    explicit EarlierHistory(const std::vector<std::pair<std::string, bool>>& texts)
    {
        const int blockStart = End();
        for (const auto& [text, received] : texts) {
            const int start = End();
            Append("name\n" + text + "\n");
            if (received)
                earlier.KeepReceived(document, start, "20261214100000", text);
        }
        Append("---\n");
        // The block reaches from before the first text to the closing line. The new text is added
        // afterwards, so it stays when the block goes.
        earlier.KeepBlock(document, blockStart);
        Append("new\n");
    }

    // A QTextDocument counts its final paragraph separator, so an empty one has one character and
    // its end is position 0.
    int End() const { return document.characterCount() - 1; }
    void Append(const std::string& text)
    {
        QTextCursor end(&document);
        end.movePosition(QTextCursor::End);
        end.insertText(QString::fromStdString(text));
    }
    std::string Text() const { return document.toPlainText().toStdString(); }

    QTextDocument document;
    CChatEarlierTexts earlier;
};

} // namespace

TEST(ChatEarlierTextsTest, AReceivedTextComingAsNewLeavesTheEarlierOnesAndTheirLineOnlyWhenNoneIsLeft)
{
    const struct {
        const char* name;
        std::vector<std::pair<std::string, bool>> texts;
        std::vector<std::string> dropped;
        std::string left;
    } cases[] = {
        {"an unknown text", {{"a", true}}, {"b"}, "name\na\n---\nnew\n"},
        {"one of two received", {{"a", true}, {"b", true}}, {"a"}, "name\nb\n---\nnew\n"},
        {"all received", {{"a", true}, {"b", true}}, {"b", "a"}, "new\n"},
        {"a sent one stays", {{"a", true}, {"mine", false}}, {"a"}, "name\nmine\n---\nnew\n"},
        {"the same text twice", {{"a", true}}, {"a", "a"}, "new\n"},
    };
    for (const auto& c : cases) {
        EarlierHistory history(c.texts);
        // All texts carry the same time, so here the text alone decides which copy goes. A
        // repeated "a" finds nothing the second time and must change nothing.
        for (const std::string& text : c.dropped)
            history.earlier.DropCopy("20261214100000", text);
        EXPECT_EQ(history.Text(), c.left) << c.name;
    }
}
