#include "AnimationTimer.h"
#include "AnimatorFace.h"
#include "ChatDocumentObjects.h"
#include "ChatRichEd.h"
#include "ChatTestFakes.h"
#include "FakeTimerSource.h"
#include "GbkText.h"
#include "GifWriter.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr QRgb kRed = 0xFFFF0000;
constexpr QRgb kBlue = 0xFF0000FF;

// Counts the repaints of a widget.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

class ChatPictureObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        edit = std::make_unique<CChatRichEd>();
        edit->resize(300, 200);
        edit->SetDisplayOnly(1);
        edit->setReadOnly(true);
        edit->show();
    }

    // A GIF of a red and a blue frame; the first shows 100 ms (delay 0), the last 400 ms.
    std::string MakeGif(const QString& name, int size)
    {
        const QString path = home.file(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(vortest::MakeGif(size, size, { 0xFFFFFF, 0xFF0000, 0x0000FF, 0x00FF00 },
                                    { vortest::SolidGifFrame(size, size, 1, 0), vortest::SolidGifFrame(size, size, 2, 0) }));
        return QStringToGbk(path);
    }

    // Where the character at position is drawn, in viewport pixels.
    QRect CharacterRect(int position)
    {
        QTextCursor cursor(edit->document());
        cursor.setPosition(position);
        const QRect left = edit->cursorRect(cursor);
        cursor.setPosition(position + 1);
        const QRect right = edit->cursorRect(cursor);
        return QRect(QPoint(left.x(), left.top()), QPoint(right.x() - 1, left.bottom()));
    }

    QRgb ViewportPixel(const QPoint& at) { return edit->viewport()->grab().toImage().pixel(at); }

    vortest::TempHome home;
    CFakeTimerSource clock; // before the control, so its pictures use it
    CScriptedPrompter prompter;
    PictureControlClass pictureClass;
    std::unique_ptr<CChatRichEd> edit;
};

} // namespace

TEST_F(ChatPictureObjectTest, AnEmbeddedGifAnimatesInPlace)
{
    edit->AppendText("ab", edit->DefaultFormat());
    ASSERT_EQ(edit->InsertPicture(MakeGif("face.gif", 20)), CChatRichEd::kFirstPictureId);
    EXPECT_EQ(AnimatorFace::LiveObjects(), 1);
    EXPECT_TRUE(AnimationTimer::IsRunning());

    // The object takes the room of the picture plus one pixel.
    const QRect room = CharacterRect(2);
    EXPECT_EQ(room.width(), 21);
    EXPECT_GE(room.height(), 21);
    const QPoint inside = room.topLeft() + QPoint(10, room.height() - 11);
    EXPECT_EQ(ViewportPixel(inside), kRed);

    QApplication::processEvents(); // the paints of showing the control are done
    PaintCounter counter;
    edit->viewport()->installEventFilter(&counter);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    clock.Advance(10); // the first step shows the first frame again
    clock.Advance(100);
    QApplication::processEvents();
    EXPECT_GT(counter.paints, 0); // the step asked the text to repaint, with no call from the owner
    EXPECT_EQ(ViewportPixel(inside), kBlue);
    clock.Advance(400);
    EXPECT_EQ(ViewportPixel(inside), kRed);
    EXPECT_EQ(edit->GetMessageText(), "ab?");
}

TEST_F(ChatPictureObjectTest, ClearingOrClosingReleasesThePictures)
{
    const std::string gif = MakeGif("face.gif", 8);
    ASSERT_NE(edit->InsertPicture(gif), 0);
    ASSERT_NE(edit->InsertPicture(gif), 0);
    EXPECT_EQ(AnimatorFace::LiveObjects(), 2);
    edit->ClearContent();
    EXPECT_EQ(AnimatorFace::LiveObjects(), 0);
    EXPECT_FALSE(AnimationTimer::IsRunning());
    EXPECT_EQ(clock.ActiveTimers(), 0u);

    // After a clear the control embeds and draws again.
    ASSERT_NE(edit->InsertPicture(gif), 0);
    EXPECT_EQ(ViewportPixel(CharacterRect(0).topLeft() + QPoint(2, CharacterRect(0).height() - 4)), kRed);
    edit.reset();
    EXPECT_EQ(AnimatorFace::LiveObjects(), 0);
    EXPECT_FALSE(AnimationTimer::IsRunning());
}

TEST_F(ChatPictureObjectTest, AnUnregisteredControlIsReportedAndNothingInserted)
{
    pictureClass.Revoke();
    const std::string gif = MakeGif("face.gif", 8);
    EXPECT_EQ(edit->InsertPicture(gif), 0);
    EXPECT_EQ(edit->CountPictures(), 0);
    EXPECT_EQ(edit->FindPictureRecord(CChatRichEd::kFirstPictureId), nullptr);
    ASSERT_EQ(prompter.Questions().size(), 1u);
    EXPECT_EQ(prompter.Questions()[0].kind, "MessageBox");
    EXPECT_TRUE(prompter.Questions()[0].text.startsWith(QStringLiteral("Class not registered")));
    EXPECT_TRUE(edit->toPlainText().isEmpty());
}
