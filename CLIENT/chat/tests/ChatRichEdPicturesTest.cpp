/*
 * Tests emoticons and pictures inside the chat edit. Each takes one character of the document, and
 * the format of that character tells what it stands for, while reading the message back turns it
 * into a code or a '?' again. Numbered pictures also have a record with an id, path and size,
 * through which they can be found and replaced. The tests compare the document's layout with the
 * text read back, and count the live animation objects to see that removed pictures release
 * theirs.
 */
#include "AnimatorFace.h"
#include "ChatRichEd.h"
#include "ChatTestFakes.h"
#include "EmoticonCodes.h"
#include "FakeTimerSource.h"
#include "GbkText.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"

#include <QApplication>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Opaque red with the alpha byte set, as pixel() returns it for a grabbed image.
constexpr QRgb kRed = 0xFFFF0000;

class ChatRichEdPicturesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These are the faces of /:a1, /:b3 and /:j0, the codes the tests below insert.
        WriteFaces(home, {0, 12, 99});
        edit = std::make_unique<CChatRichEd>();
        edit->resize(400, 300);
        edit->show();
    }

    // The fixture starts with an editable box; tests about received messages call this before
    // appending anything.
    void MakeHistory()
    {
        edit->setReadOnly(true);
        edit->SetDisplayOnly(1);
    }

    // What stands at each position: text characters, 'E' for an emoticon of the index, 'P' for a numbered
    // picture, 'S' for a still copy.
    QString Layout()
    {
        QString shown;
        for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const QString text = fragment.text();
                // Neighbouring objects with equal formats can share one fragment, so each
                // character is looked at by itself.
                for (int i = 0; i < text.size(); ++i) {
                    if (text[i] != QChar::ObjectReplacementCharacter) {
                        shown += text[i];
                        continue;
                    }
                    const QTextCharFormat format = fragment.charFormat();
                    // Still copies are recognised first by their image format. For the rest, one
                    // user property gives the kind and another the emoticon index or picture id.
                    if (format.isImageFormat())
                        shown += QStringLiteral("[S]");
                    else if (format.property(QTextFormat::UserProperty + 3).toInt() == int(ChatObjectKind::kEmoticon))
                        shown += QStringLiteral("[E%1]").arg(format.property(QTextFormat::UserProperty + 1).toInt());
                    else
                        shown += QStringLiteral("[P%1]").arg(format.property(QTextFormat::UserProperty + 1).toInt());
                }
            }
            // A break is added between blocks but not after the last one, so a single line yields
            // no line feed.
            if (block.next().isValid())
                shown += QLatin1Char('\n');
        }
        return shown;
    }

    vortest::TempHome home;
    CFakeTimerSource clock;
    CScriptedPrompter prompter;
    PictureControlClass pictureClass;
    std::unique_ptr<CChatRichEd> edit;
};

} // namespace

TEST(EmoticonCodeTest, CodesAndIndexesMatchBothWays)
{
    for (int i = 0; i < kEmoticonCount; ++i)
        EXPECT_EQ(FindEmoticonCode(EmoticonCode(i)), i) << i;
    // The letter gives the tens and the digit the units, with 1 first and 0 last: b3 is 10 + 2 =
    // 12 and j0 is 90 + 9 = 99. Text after a complete code is ignored, and upper case does not
    // match.
    const struct {
        const char* text;
        int index;
    } cases[] = {
        {"/:a1", 0}, {"/:j0", 99}, {"/:b3xyz", 12}, {"x:a1", 0}, // the first character is not compared
        {"/:k1", -1}, {"/:a", -1}, {"/:", -1}, {"", -1}, {"/;a1", -1}, {"/:ax", -1}, {"/:A1", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindEmoticonCode(c.text), c.index) << c.text;
}

TEST_F(ChatRichEdPicturesTest, AppendedCodesBecomeEmoticonsAndReadBackAsCodes)
{
    MakeHistory();
    // x1 is not a code and the last slash stands alone, so both stay as text between and after the
    // emoticons.
    ASSERT_EQ(edit->AppendTextWithEmoticons("a/:b3b /:j0/:x1 /", edit->DefaultFormat()), 1);
    EXPECT_EQ(Layout(), QStringLiteral("a[E12]b [E99]/:x1 /"));
    EXPECT_EQ(edit->GetMessageText(), "a/:b3b /:j0/:x1 /");
    EXPECT_EQ(AnimatorFace::LiveObjects(), 2);
    EXPECT_EQ(edit->CountPictures(), 0) << "emoticons are not numbered pictures";

    // The emoticon draws its picture (face/12.gif is red) in place of its character.
    QTextCursor cursor(edit->document());
    cursor.setPosition(1);
    // The rectangle of a cursor at position 1 marks the left edge of the emoticon; the sample is
    // taken five pixels inside its lower left corner.
    const QRect left = edit->cursorRect(cursor);
    const QImage shot = edit->viewport()->grab().toImage();
    EXPECT_EQ(shot.pixel(left.x() + 5, left.bottom() - 5), kRed);
}

TEST_F(ChatRichEdPicturesTest, ReadingBackPlacesCodesAtTheByteOffsetAfterTwoByteCharacters)
{
    // The first two characters take four bytes in GBK, so the code belongs at byte 4 although the
    // emoticon is document character 2.
    edit->AppendTextWithEmoticons(Utf8ToGbk("样品/:a1好\r\n/:j0"), edit->DefaultFormat());
    EXPECT_EQ(Layout(), QStringLiteral("样品[E0]好\n[E99]"));
    EXPECT_EQ(edit->GetMessageText(), Utf8ToGbk("样品/:a1好\r\n/:j0"));
    // An emoticon costs as much as its code: the edit's own measure equals that of the text it
    // reads back as.
    EXPECT_EQ(edit->GetMarkupLength(), CChatRichEd::GetTextMarkupLength(Utf8ToGbk("样品/:a1好\r\n/:j0")));
}

TEST_F(ChatRichEdPicturesTest, EmoticonsAtTheCaretRespectTheBudget)
{
    edit->SetTextLimit(10);
    edit->insertPlainText(QStringLiteral("abcdef"));
    // Six letters and a code of four characters make exactly 10, so the emoticon fits and the next
    // one does not.
    EXPECT_EQ(edit->InsertEmoticon("/:a1"), 1);
    EXPECT_EQ(edit->GetMessageText(), "abcdef/:a1");
    EXPECT_EQ(edit->InsertEmoticonByIndex(12), 0) << "the input box is full";
    EXPECT_EQ(edit->InsertEmoticonByIndex(100), 0);
    EXPECT_EQ(edit->InsertEmoticonByIndex(-1), 0);
    EXPECT_EQ(edit->InsertEmoticon("/:z1"), 0);

    // A text cut by the budget inside a code drops the partial code.
    edit->ClearContent();
    edit->SetTextLimit(7);
    // The text costs 8 against a limit of 7. The cut would end in "abcd/:", and the unfinished
    // code goes as well.
    edit->AppendTextWithEmoticons("abcd/:a1", edit->DefaultFormat());
    EXPECT_EQ(edit->GetMessageText(), "abcd");
}

TEST_F(ChatRichEdPicturesTest, AMessageGetsItsPicturesAtTheirPlacesAndTheirIds)
{
    MakeHistory();
    // Seven letters and the line break take positions 0 to 7, so the message below begins at 8.
    edit->AppendText("earlier\n", edit->DefaultFormat());
    const std::string gif = WriteSolidGif(home, QStringLiteral("pic.gif"), 16, 0x0000FF);
    const std::string paths[] = {gif, gif, gif};
    // Input and output in one: a place within the message goes in, counting the emoticon as one
    // character, and the id of the inserted picture comes out.
    int positions[] = {0, 5, 9};
    ASSERT_EQ(edit->AppendMessage("?abcd?/:a1bc?z", edit->DefaultFormat(), paths, positions, 3), 1);
    EXPECT_EQ(Layout(), QStringLiteral("earlier\n[P50000]abcd[P50001][E0]bc[P50002]z"));
    EXPECT_EQ(positions[0], 50000);
    EXPECT_EQ(positions[1], 50001);
    EXPECT_EQ(positions[2], 50002);
    EXPECT_EQ(edit->CountPictures(), 3);

    // Both values are set by the first search, so what they hold before does not matter.
    int objectIndex = -1;
    int position = -1;
    std::vector<std::pair<int, int>> found;
    for (const ChatPictureRecord* record = edit->FindFirstPicture(&objectIndex, &position); record;
         record = edit->FindNextPicture(&objectIndex, &position))
        found.emplace_back(record->id, position);
    // The places 0, 5 and 9 within the message are shifted by the 8 characters already there.
    const std::vector<std::pair<int, int>> expected = {{50000, 8}, {50001, 13}, {50002, 17}};
    EXPECT_EQ(found, expected);
    EXPECT_EQ(edit->GetMessageText(), "earlier\r\n?abcd?/:a1bc?z");
}

TEST_F(ChatRichEdPicturesTest, BadPicturesAreSkippedAndTheTextStays)
{
    MakeHistory();
    const std::string gif = WriteSolidGif(home, QStringLiteral("pic.gif"), 16, 0x0000FF);
    const QString junk = home.file(QStringLiteral("junk.gif"));
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The file begins like a GIF but cannot be decoded, so a check of its first bytes would not be
    // enough.
    file.write("GIF89a not really");
    file.close();
    std::vector<std::string> paths = {gif, QStringToGbk(junk), gif, gif};
    // One good place and three bad ones. The '?' at 3 is claimed by no picture and must remain
    // ordinary text.
    std::vector<int> positions = {1, 2, 40, 1};
    ASSERT_EQ(edit->AppendMessage("a?c?e", edit->DefaultFormat(), paths.data(), positions.data(), 4), 1);
    EXPECT_EQ(Layout(), QStringLiteral("a[P50000]c?e"));
    EXPECT_EQ(positions, (std::vector<int>{50000, 0, 0, 0})) << "undecodable, past the end, a place taken";

    // Thirteen pictures: the twelfth is the last one placed.
    edit->ClearContent();
    std::string text(13, '?');
    std::vector<std::string> many(13, gif);
    std::vector<int> places(13);
    for (int i = 0; i < 13; ++i)
        places[static_cast<std::size_t>(i)] = i;
    ASSERT_EQ(edit->AppendMessage(text, edit->DefaultFormat(), many.data(), places.data(), 13), 1);
    EXPECT_EQ(edit->CountPictures(), CChatRichEd::kMaxMessagePictures);
    // The thirteenth picture is reported as 0, like the other pictures that were not placed.
    EXPECT_EQ(places[12], 0);
    EXPECT_EQ(edit->AppendMessage("", edit->DefaultFormat(), nullptr, nullptr, 0), 0);
}

TEST_F(ChatRichEdPicturesTest, TheReplaceMessageShowsTheArrivedFileInPlaceOfThePlaceholder)
{
    MakeHistory();
    const std::string wait = WriteSolidGif(home, QStringLiteral("wait.gif"), 16, 0x808080);
    const std::string arrived = WriteSolidGif(home, QStringLiteral("arrived.gif"), 20, 0xFF0000);
    std::string paths[] = {wait};
    int positions[] = {3};
    edit->AppendMessage("hi ?!", edit->DefaultFormat(), paths, positions, 1);
    ASSERT_EQ(positions[0], 50000);

    // The id that AppendMessage wrote back is what links the arrived file to its placeholder.
    ReplacePictureRecord record;
    record.id = positions[0];
    GbkSafeCopy(record.path, sizeof record.path, arrived);
    // SendMessage returns after the message has been handled, so a record on the stack lives long
    // enough. The result is the id of the new picture.
    const LRESULT newId = SendMessage(edit->GetSafeHwnd(), WM_REPLACE_PICTURE, 0, reinterpret_cast<LPARAM>(&record));
    EXPECT_EQ(newId, 50001);
    EXPECT_EQ(Layout(), QStringLiteral("hi [P50001]!"));
    ASSERT_NE(edit->FindPictureRecord(50001), nullptr);
    // The width of 20 comes from the arrived file; the placeholder was 16 wide.
    EXPECT_EQ(edit->FindPictureRecord(50001)->width, 20);
    EXPECT_NE(edit->FindPictureRecord(50000), nullptr) << "the old record stays";
    EXPECT_EQ(AnimatorFace::LiveObjects(), 1) << "the placeholder's control is released";

    // The old id is no longer in the text, ids below the first and unknown ids change nothing.
    EXPECT_EQ(edit->ReplacePicture(arrived, 50000), 0);
    EXPECT_EQ(edit->ReplacePicture(arrived, 7), 0);
    EXPECT_EQ(edit->ReplacePicture(arrived, 50099), 0);
    // Here the id is right but the file is missing, and the picture that is shown must stay.
    EXPECT_EQ(edit->ReplacePicture(QStringToGbk(home.file(QStringLiteral("none.gif"))), 50001), 0);
    EXPECT_EQ(Layout(), QStringLiteral("hi [P50001]!"));
}

TEST_F(ChatRichEdPicturesTest, WithoutThePictureControlEmoticonsAndShownPicturesAreStillCopies)
{
    // The class has to be revoked before the first insertion, so that no live control can be
    // created.
    pictureClass.Revoke();
    MakeHistory();
    edit->AppendTextWithEmoticons("x/:a1y", edit->DefaultFormat());
    EXPECT_EQ(Layout(), QStringLiteral("x[S]y"));
    EXPECT_EQ(edit->GetMessageText(), "x/:a1y") << "the still copy still stands for its code";
    // A shown picture needs no control either: it is inserted while the class is revoked.
    EXPECT_EQ(edit->InsertPictureFile(WriteSolidGif(home, QStringLiteral("tip.gif"), 8, 0xFFFF00)), 1);
    EXPECT_TRUE(prompter.Questions().empty()) << "no message box for emoticons and shown pictures";
    EXPECT_EQ(edit->InsertPictureFile(QStringToGbk(home.file(QStringLiteral("none.bmp")))), 0);
}

TEST_F(ChatRichEdPicturesTest, ShownPicturesAndBitmapsReadBackAsPlaceholders)
{
    // Three ways of inserting a picture without an id. Each reads back as one '?', but neither the
    // count nor the search takes notice of them.
    EXPECT_EQ(edit->InsertPictureFile(WriteSolidGif(home, QStringLiteral("tip.gif"), 8, 0xFFFF00)), 1);
    QImage bitmap(6, 4, QImage::Format_RGB32);
    bitmap.fill(Qt::green);
    EXPECT_EQ(edit->InsertBitmap(bitmap), 1);
    EXPECT_EQ(edit->InsertPictureAsBitmap(WriteSolidGif(home, QStringLiteral("b.gif"), 8, 0x00FFFF)), 1);
    EXPECT_EQ(edit->GetMessageText(), "???");
    EXPECT_EQ(edit->CountPictures(), 0);
    int objectIndex = 0;
    int position = 0;
    EXPECT_EQ(edit->FindFirstPicture(&objectIndex, &position), nullptr);
}
