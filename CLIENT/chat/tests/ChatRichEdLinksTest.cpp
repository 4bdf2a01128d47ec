/*
 * Tests the links of the chat edit: how their tags are built, what a click does and how groups of
 * links are switched off. A target starting with "app:" is sent to the parent window without that
 * prefix, while a web or mail address goes to the URL opener. Disabling a link removes it from the
 * edit's list and gives its text the colour passed on appending. The fixture therefore watches
 * three places: the tags the parent received, the addresses the opener received and the links that
 * remain.
 */
#include "ChatLink.h"
#include "ChatRichEd.h"
#include "ChatTestFakes.h"

#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <memory>

namespace {

std::string Tag(const char* code, const char* sub, long serial, char choice)
{
    // A tag without payload has 34 characters, so 64 bytes leave ample room for it and its
    // terminating zero.
    char tag[64] = {};
    EXPECT_EQ(BuildLinkTag(tag, sizeof tag, code, sub, serial, choice, 0, ""), 1);
    return tag;
}

class ChatRichEdLinksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent.resize(400, 200);
        // The parent widget owns the edit and deletes it, so the fixture keeps a plain pointer.
        edit = new CChatRichEd(&parent);
        edit->resize(400, 200);
        edit->setReadOnly(true);
        edit->SetDisplayOnly(1);
        edit->SetUrlOpener(&opener);
        parent.show();
        used = edit->DefaultFormat();
        // An unusual colour, different from the default text and link colours, so that finding it
        // proves a link was switched off.
        used.setForeground(QColor(1, 2, 3));
    }

    QPoint PointOf(int position) { return PointOfCharacter(*edit, position); }

    void Click(int position)
    {
        // The pointer moves to the link before the button goes down, as it does with a real mouse.
        QTest::mouseMove(edit->viewport(), PointOf(position));
        QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, PointOf(position));
    }

    QColor ColourAt(int position)
    {
        QTextCursor cursor(edit->document());
        // charFormat() describes the character before the cursor, hence the step past the
        // character asked for.
        cursor.setPosition(position + 1);
        return cursor.charFormat().foreground().color();
    }

    std::vector<std::string> Targets() const
    {
        // The targets keep the order of the edit's list, which lets the tests compare whole
        // vectors.
        std::vector<std::string> targets;
        for (const ChatItemRecord& link : edit->Links())
            targets.push_back(link.target);
        return targets;
    }

    LinkParent parent;
    CChatRichEd* edit;
    FakeUrlOpener opener;
    QTextCharFormat used;
};

} // namespace

TEST(BuildLinkTagTest, WritesTheTagOrNothing)
{
    char tag[80];
    // A null payload is accepted with length 0. The serial is padded to ten digits and the length
    // to three.
    ASSERT_EQ(BuildLinkTag(tag, sizeof tag, "FSHRVD", "000000", 10002, '0', 0, nullptr), 1);
    EXPECT_STREQ(tag, "app:FSHRVD:000000:0000010002:0:000");
    ASSERT_EQ(BuildLinkTag(tag, sizeof tag, "000042", "000000", 7, '1', 3, "abc"), 1);
    EXPECT_STREQ(tag, "app:000042:000000:0000000007:1:003abc");

    // Each case breaks one rule. The size is a separate field so that a case can claim less room
    // than the buffer has: 34 bytes hold the characters of an empty-payload tag but not its
    // terminating zero.
    const struct {
        const char* name;
        const char* code;
        const char* sub;
        long serial;
        int length;
        const char* payload;
        std::size_t size;
    } refused[] = {
        {"five-character code", "FSHRV", "000000", 1, 0, "", sizeof tag},
        {"seven-character sub-code", "FSHRVD", "0000000", 1, 0, "", sizeof tag},
        {"negative serial", "FSHRVD", "000000", -1, 0, "", sizeof tag},
        {"length 1000", "FSHRVD", "000000", 1, 1000, "", sizeof tag},
        {"length 3, payload of 4", "FSHRVD", "000000", 1, 3, "abcd", sizeof tag},
        {"no room", "FSHRVD", "000000", 1, 0, "", 34},
    };
    for (const auto& c : refused) {
        // The marker shows that a refused call leaves the buffer alone instead of writing part of
        // a tag.
        std::strcpy(tag, "untouched");
        EXPECT_EQ(BuildLinkTag(tag, c.size, c.code, c.sub, c.serial, 'x', c.length, c.payload), 0) << c.name;
        EXPECT_STREQ(tag, "untouched") << c.name;
    }
}

TEST_F(ChatRichEdLinksTest, OneClickOnAnAnswerSendsItAndTheOtherAnswerGoesByItsKey)
{
    const std::string accept = Tag("FSHRVD", "000000", 10002, '0');
    // The two answers differ only in the choice character, so they share the key in front of it.
    const std::string refuse = Tag("FSHRVD", "000000", 10002, '1');
    edit->AppendText("q ", edit->DefaultFormat());
    edit->AppendLink("yes", accept, used, true);
    edit->AppendText(" / ", edit->DefaultFormat());
    edit->AppendLink("no", refuse, used, true);

    // The text is "q yes / no": position 3 lies in "yes" and position 8 in "no".
    Click(3);
    ASSERT_EQ(parent.tags.size(), 1u);
    EXPECT_EQ(parent.tags[0], accept.substr(4));
    // The click uses up the clicked answer only; the other one stays until it is disabled by the
    // key.
    EXPECT_EQ(Targets(), std::vector<std::string>{refuse});
    EXPECT_EQ(ColourAt(3), QColor(1, 2, 3));

    // Characters after the key length are ignored, so a longer string with the right start matches
    // too.
    edit->DisableLinksByKey(accept.substr(4, CChatRichEd::kLinkKeyLength) + "ignored");
    EXPECT_TRUE(edit->Links().empty());
    EXPECT_EQ(ColourAt(8), QColor(1, 2, 3));
    Click(8);
    EXPECT_EQ(parent.tags.size(), 1u) << "a disabled link does nothing";
    QTest::mouseMove(edit->viewport(), PointOf(8));
    EXPECT_EQ(edit->viewport()->cursor().shape(), Qt::IBeamCursor);
}

TEST_F(ChatRichEdLinksTest, EachDisablingOperationTakesItsOwnLinks)
{
    // The tags overlap on purpose: 0 and 1 differ in the choice, 2 differs from 0 in the code, 3
    // has its own sub-code and serial, and 4 shares only the serial with the first three.
    const std::vector<std::string> all = {
        Tag("FSHRVD", "000000", 10002, '0'), Tag("FSHRVD", "000000", 10002, '1'), Tag("CRSHRV", "000000", 10002, '0'),
        Tag("CHGRSL", "000001", 10003, '1'), Tag("000042", "000000", 10002, '1'),
    };
    const auto fill = [&] {
        // Clearing also empties the link list, so every operation starts from the same five links.
        edit->ClearContent();
        for (const std::string& target : all) {
            edit->AppendLink("x", target, used, false);
            edit->AppendText(" ", edit->DefaultFormat());
        }
    };
    // Builds the expected list by leaving out the given indexes and keeping the order.
    const auto without = [&all](std::initializer_list<int> gone) {
        std::vector<std::string> kept;
        for (int i = 0; i < static_cast<int>(all.size()); ++i) {
            if (std::find(gone.begin(), gone.end(), i) == gone.end())
                kept.push_back(all[static_cast<std::size_t>(i)]);
        }
        return kept;
    };

    fill();
    // The full key includes the choice, so link 0 with the same code, sub-code and serial
    // survives.
    edit->DisableLinksByFullKey(all[1].substr(4));
    EXPECT_EQ(Targets(), without({1}));
    fill();
    edit->DisableLinksByCode("FSHRVD");
    EXPECT_EQ(Targets(), without({0, 1}));
    fill();
    edit->DisableLinksByCodeAndSub("CHGRSL", "000001");
    EXPECT_EQ(Targets(), without({3}));
    fill();
    // The code matches link 3 but the sub-code does not, and both are required.
    edit->DisableLinksByCodeAndSub("CHGRSL", "000000");
    EXPECT_EQ(Targets(), all);
    fill();
    edit->DisableLinksBySerial(10002);
    EXPECT_EQ(Targets(), without({0, 1, 2, 4}));
    fill();
    // Four links carry this serial; the code narrows them down to one.
    edit->DisableLinksBySerialAndCode("CRSHRV", 10002);
    EXPECT_EQ(Targets(), without({2}));
    fill();
    edit->DisableLinksByKey("short");
    edit->DisableLinksByCode("FSHRV");
    EXPECT_EQ(Targets(), all) << "keys and codes of the wrong length match nothing";
}

TEST_F(ChatRichEdLinksTest, AddressesOpenOnReleaseWithOneSchemeOnly)
{
    // Four one-character links stand side by side, so positions 0 to 3 each hit a different one.
    edit->AppendLink("a", "www.example.com", used, false);
    edit->AppendLink("b", "https://example.com/x", used, false);
    edit->AppendLink("c", "MAILTO:sales@example.com", used, false);
    edit->AppendLink("d", "file:///etc/passwd", used, false);
    QTest::mouseMove(edit->viewport(), PointOf(0));
    QTest::mousePress(edit->viewport(), Qt::LeftButton, {}, PointOf(0));
    EXPECT_TRUE(opener.opened.isEmpty()) << "nothing opens on press";
    QTest::mouseRelease(edit->viewport(), Qt::LeftButton, {}, PointOf(0));
    Click(1);
    Click(2);
    Click(3);
    EXPECT_EQ(opener.opened, (QStringList{QStringLiteral("http://www.example.com"), QStringLiteral("https://example.com/x"),
                                          QStringLiteral("mailto:sales@example.com")}));
    EXPECT_TRUE(parent.tags.empty());
}
