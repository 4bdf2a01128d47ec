/*
 * Tests how chat content travels over the clipboard between two edits: a read-only history that is
 * copied from and an input box that is pasted into. A copy writes plain text, with emoticons as
 * their codes and pictures as '?', and beside it a private block of binary records giving picture
 * paths and positions. A paste combines the two to rebuild the pictures. The clipboard is shared
 * by the whole application, so each test fills or clears it before relying on what it holds.
 */
#include "ChatRichEd.h"
#include "ChatTestFakes.h"
#include "FakeTimerSource.h"
#include "GbkText.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// The private type's bytes for records of (path, position).
QByteArray PictureRecords(const std::vector<std::pair<std::string, int>>& records, int count)
{
    // The layout is a count followed by 276 bytes for each record: a 264-byte name and three
    // 32-bit numbers. The count is a separate argument so that a test can claim more records than
    // it supplies.
    QByteArray bytes;
    const auto put = [&bytes](std::int32_t value) {
        // Lowest byte first whatever the host's byte order; the cast to unsigned keeps a negative
        // value from being shifted with its sign.
        for (int shift = 0; shift < 32; shift += 8)
            bytes.append(static_cast<char>((static_cast<std::uint32_t>(value) >> shift) & 0xFF));
    };
    put(count);
    for (const auto& [path, position] : records) {
        QByteArray name(264, '\0');
        // At most 263 bytes go into the zeroed array, so even an overlong path keeps a terminating
        // zero.
        std::memcpy(name.data(), path.data(), std::min<std::size_t>(path.size(), 263));
        bytes.append(name);
        put(position);
        put(0);
        put(2);
    }
    return bytes;
}

class ChatRichEdClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Faces 0 and 1 belong to /:a1 and /:a2, the two codes these tests use.
        WriteFaces(home, {0, 1});
        gif = WriteSolidGif(home, QStringLiteral("pic.gif"), 16, 0x0000FF);
        history = std::make_unique<CChatRichEd>();
        history->setReadOnly(true);
        history->SetDisplayOnly(1);
        input = std::make_unique<CChatRichEd>();
        input->AllowPicturePaste(1);
        input->SetPictureFolder(QStringToGbk(home.path() + QStringLiteral("/")));
        history->show();
        input->show();
    }

    void SelectAll(CChatRichEd& edit) { edit.OnCommand(CChatRichEd::kCmdSelectAll); }

    void Select(CChatRichEd& edit, int from, int to)
    {
        // Positions count document characters: an emoticon or a picture takes one, however long
        // its code is in the message text.
        QTextCursor cursor(edit.document());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        edit.setTextCursor(cursor);
    }

    static QByteArray PrivateData()
    {
        // The result is an empty array when the clipboard lacks this format.
        return QApplication::clipboard()->mimeData()->data(QString::fromLatin1(CChatRichEd::kClipboardPicturesType));
    }

    // The clipboard takes ownership of the data, so a caller must not delete it and needs a new
    // object for the next offer.
    static void Offer(QMimeData* data) { QApplication::clipboard()->setMimeData(data); }

    // Members are destroyed in reverse order, so both edits go before the picture class, the
    // prompter and the temporary folder.
    vortest::TempHome home;
    CFakeTimerSource clock;
    CScriptedPrompter prompter;
    PictureControlClass pictureClass;
    std::string gif;
    std::unique_ptr<CChatRichEd> history;
    std::unique_ptr<CChatRichEd> input;
};

} // namespace

TEST_F(ChatRichEdClipboardTest, CopiedEmoticonsTravelAsCodesAndPicturesBesideTheText)
{
    std::string paths[] = {gif, gif};
    // Positions count an emoticon as one character: a=0, b=1, ?=2, /:a1=3, c=4, ?=5, although the
    // second '?' is byte 8 of the message.
    int positions[] = {2, 5};
    history->AppendMessage("ab?/:a1c?x/:a2", history->DefaultFormat(), paths, positions, 2);
    // Everything but the last emoticon: the selection ends just before it.
    Select(*history, 0, 7);
    history->OnCommand(CChatRichEd::kCmdCopy);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("ab?/:a1c?x"));
    ASSERT_EQ(history->ClipboardRecords().size(), 2u);
    EXPECT_EQ(history->ClipboardRecords()[0].path, gif);
    EXPECT_EQ(history->ClipboardRecords()[0].position, 2);
    EXPECT_EQ(history->ClipboardRecords()[1].position, 5);
    const QByteArray data = PrivateData();
    // Four bytes of count and two records of 276 make 556.
    ASSERT_EQ(data.size(), 4 + 2 * 276);
    EXPECT_EQ(data, PictureRecords({{gif, 2}, {gif, 5}}, 2));

    // A selection that starts after the first picture counts from its own start.
    Select(*history, 3, 6);
    history->OnCopy();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("/:a1c?"));
    ASSERT_EQ(history->ClipboardRecords().size(), 1u);
    // The selection begins at 3 and the picture stands at 5, so its record says 2.
    EXPECT_EQ(history->ClipboardRecords()[0].position, 2);

    // Text without pictures puts no private data.
    history->ClearContent();
    history->AppendText("plain", history->DefaultFormat());
    SelectAll(*history);
    history->OnCopy();
    EXPECT_FALSE(QApplication::clipboard()->mimeData()->hasFormat(QString::fromLatin1(CChatRichEd::kClipboardPicturesType)));
}

TEST_F(ChatRichEdClipboardTest, CopyingTwelvePicturesWritesTheFirstTen)
{
    std::vector<std::string> paths(12, gif);
    std::vector<int> positions(12);
    for (int i = 0; i < 12; ++i)
        positions[static_cast<std::size_t>(i)] = i;
    // All the positions are distinct, so the twelve pictures take the twelve placeholders and the
    // cut to ten happens on copying.
    history->AppendMessage(std::string(12, '?'), history->DefaultFormat(), paths.data(), positions.data(), 12);
    SelectAll(*history);
    history->OnCopy();
    const QByteArray data = PrivateData();
    ASSERT_EQ(data.size(), 4 + 10 * 276);
    // The count is stored lowest byte first, so its first byte alone holds the 10.
    EXPECT_EQ(data.at(0), 10);
}

TEST_F(ChatRichEdClipboardTest, PastingFromTheHistoryRecreatesPicturesAndEmoticonsAtTheirPlaces)
{
    std::string paths[] = {gif, gif};
    int positions[] = {0, 4};
    // The emoticon at 3 is one character, which puts the second picture at 4.
    history->AppendMessage("?hi/:a1?", history->DefaultFormat(), paths, positions, 2);
    SelectAll(*history);
    history->OnCopy();

    // The character typed first shifts the pasted text by one, so the pictures recorded at 0 and 4
    // must land at 1 and 5.
    input->insertPlainText(QStringLiteral(">"));
    input->OnCommand(CChatRichEd::kCmdPaste);
    EXPECT_EQ(input->GetMessageText(), ">?hi/:a1?");
    EXPECT_EQ(input->CountPictures(), 2);
    int objectIndex = 0;
    int position = 0;
    const ChatPictureRecord* first = input->FindFirstPicture(&objectIndex, &position);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(first->path, gif);
    // The search goes on from the objectIndex that the previous call left behind.
    ASSERT_NE(input->FindNextPicture(&objectIndex, &position), nullptr);
    EXPECT_EQ(position, 5);

    // At the picture limit the text still comes, without pictures.
    input->SetMaxPictures(2);
    input->OnPaste();
    EXPECT_EQ(input->GetMessageText(), ">?hi/:a1??hi/:a1?");
    EXPECT_EQ(input->CountPictures(), 2);
}

TEST_F(ChatRichEdClipboardTest, AFileListInsertsItsPicturesOnly)
{
    const std::string second = WriteSolidGif(home, QStringLiteral("second.gif"), 10, 0xFF0000);
    QFile text(home.file(QStringLiteral("notes.txt")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("text");
    text.close();
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(GbkToQString(gif)), QUrl::fromLocalFile(home.file(QStringLiteral("notes.txt"))),
                   QUrl::fromLocalFile(GbkToQString(second))});
    Offer(data);
    // The text file between the two pictures is passed over without leaving a placeholder.
    input->OnPaste();
    EXPECT_EQ(input->CountPictures(), 2);
    EXPECT_EQ(input->GetMessageText(), "??");

    // A third list of two only fills up to the limit of three.
    input->OnPaste();
    EXPECT_EQ(input->CountPictures(), 3);
}

TEST_F(ChatRichEdClipboardTest, RecordsOfAnotherProgramNameOnlyExistingPictureFiles)
{
    auto* data = new QMimeData;
    data->setText(QStringLiteral("?a?b?c?"));
    // This file exists but is no picture, so existence alone must not be enough for a record to be
    // accepted.
    const std::string secret = QStringToGbk(home.file(QStringLiteral("secret.txt")));
    QFile file(GbkToQString(secret));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const std::string missing = QStringToGbk(home.file(QStringLiteral("gone.gif")));
    // The count claims more records than the data holds.
    data->setData(QString::fromLatin1(CChatRichEd::kClipboardPicturesType),
                  PictureRecords({{secret, 0}, {missing, 2}, {gif, 4}, {gif, 90}}, 9));
    Offer(data);
    input->OnPaste();
    EXPECT_EQ(input->GetMessageText(), "?a?b?c?");
    // The text file and the missing file are dropped on reading. The record at 90 is still kept
    // here, because positions are compared with the text when the pictures are inserted.
    ASSERT_EQ(input->ClipboardRecords().size(), 2u);
    EXPECT_EQ(input->CountPictures(), 1) << "the picture at 4 only; 90 lies outside the pasted text";

    // Short or empty private data is no record at all.
    input->ClearContent();
    auto* shortData = new QMimeData;
    shortData->setText(QStringLiteral("x"));
    // Two bytes cannot even hold the four-byte count; the text beside them is still pasted.
    shortData->setData(QString::fromLatin1(CChatRichEd::kClipboardPicturesType), QByteArray("\x05\x00", 2));
    Offer(shortData);
    input->OnPaste();
    EXPECT_TRUE(input->ClipboardRecords().empty());
    EXPECT_EQ(input->GetMessageText(), "x");
}

TEST_F(ChatRichEdClipboardTest, APastedBitmapIsSavedInThePictureFolderWhenAllowed)
{
    QImage shot(30, 20, QImage::Format_RGB32);
    shot.fill(Qt::magenta);
    auto* data = new QMimeData;
    data->setImageData(shot);
    Offer(data);
    input->OnPaste();
    ASSERT_EQ(input->CountPictures(), 1);
    // The saved bitmap becomes an ordinary numbered picture, so its file can be found through the
    // record of the first id.
    const ChatPictureRecord* record = input->FindPictureRecord(CChatRichEd::kFirstPictureId);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(GbkToQString(record->path).startsWith(home.path()));
    EXPECT_TRUE(GbkToQString(record->path).endsWith(QStringLiteral(".bmp")));
    EXPECT_EQ(QImage(GbkToQString(record->path)).size(), QSize(30, 20));

    // The same image is offered again with picture pasting switched off, and nothing may be
    // inserted.
    input->ClearContent();
    input->AllowPicturePaste(0);
    auto* again = new QMimeData;
    again->setImageData(shot);
    Offer(again);
    input->OnPaste();
    EXPECT_EQ(input->CountPictures(), 0);
}

TEST_F(ChatRichEdClipboardTest, CutTakesTheSelectionExceptInAHistory)
{
    // An emptied clipboard lets the check below show that the refused cut copied nothing either.
    QApplication::clipboard()->clear();
    history->AppendTextWithEmoticons("keep/:a1", history->DefaultFormat());
    SelectAll(*history);
    history->OnCommand(CChatRichEd::kCmdCut);
    EXPECT_EQ(history->GetMessageText(), "keep/:a1");
    EXPECT_EQ(QApplication::clipboard()->text(), QString());

    input->AppendTextWithEmoticons("cut/:a2 me", input->DefaultFormat());
    // Positions 0 to 4 cover "cut" and the emoticon, which leaves the blank and "me".
    Select(*input, 0, 4);
    input->OnCommand(CChatRichEd::kCmdCut);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("cut/:a2"));
    EXPECT_EQ(input->GetMessageText(), " me");
}
