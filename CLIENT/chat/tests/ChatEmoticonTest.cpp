/*
 * Checks how an emoticon gets from the picker into the input box and back out as message text.
 * Most window tests put FakePickFace in place of the real picker and steer it through the global
 * g_pick, which holds the result to give and records the call. The last test leaves the real
 * picker in place and clicks a face in it from a timer. The code table is tested apart, without a
 * window.
 */
#include "ChatDlgTestSupport.h"
#include "ChatTestFakes.h"
#include "EmoticonCodes.h"
#include "FakeFacePicker.h"
#include "GifWriter.h"
#include "MyButton.h"
#include "VorparaBinding.h"

#include <QTest>
#include <QTimer>

using namespace chattest;

namespace {

// The emoticon button opens the personal settings library's picker from the build's program folder.
class ParaLibraryPath : public ::testing::Environment {
public:
    void SetUp() override { SetParaLibraryPath(std::string(VOR_BIN_DIR) + "/" + kVorparaLibraryFile); }
};

// The variable exists so that the registration runs during static initialisation, before the tests
// start. GoogleTest takes over the object and deletes it itself.
const auto* const g_paraLibrary = ::testing::AddGlobalTestEnvironment(new ParaLibraryPath);

class ChatEmoticonTest : public ChatDlgTest {
protected:
    void SetUp() override
    {
        ChatDlgTest::SetUp();
        // g_pick is shared by the whole program, so it is reset here. Otherwise the call count and
        // choice of one test would reach the next.
        g_pick = FakePick();
        WriteFaces(m_home, {7});
    }

    CMyButton* EmoticonButton()
    {
        for (CMyButton* button : m_dlg->findChildren<CMyButton*>()) {
            if (button->toolTip() == QStringLiteral("选择表情"))
                return button;
        }
        return nullptr;
    }

    void ClickEmoticonButton()
    {
        CMyButton* button = EmoticonButton();
        // A failed ASSERT leaves just this helper, and the calling test goes on without a click.
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    std::string Gif(const QString& name)
    {
        QFile file(m_home.file(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(vortest::MakeGif(8, 8, {0xFFFFFF, 0xFF0000, 0x0000FF, 0x00FF00}, {vortest::SolidGifFrame(8, 8, 1, 0)}));
        // The path is returned in GBK, the form in which the picker hands over a file. The local
        // QFile closes on return, so the picture is complete on disk before it is used.
        return QStringToGbk(m_home.file(name));
    }

    PictureControlClass m_pictureClass;
};

} // namespace

TEST(EmoticonCodesTest, EveryIndexHasItsCode)
{
    // Ten codes share a letter, and the digits run from 1 to 9 and then 0. Index 37 gives the
    // fourth letter and the eighth digit, "/:d8"; outside 0 to 99 the code is empty.
    EXPECT_EQ(EmoticonCode(0), "/:a1");
    EXPECT_EQ(EmoticonCode(8), "/:a9");
    EXPECT_EQ(EmoticonCode(9), "/:a0");
    EXPECT_EQ(EmoticonCode(10), "/:b1");
    EXPECT_EQ(EmoticonCode(99), "/:j0");
    EXPECT_EQ(EmoticonCode(100), "");
    EXPECT_EQ(EmoticonCode(-1), "");
}

TEST_F(ChatEmoticonTest, ABuiltInEmoticonGoesIntoTheInputAndReadsBackAsItsCode)
{
    CChatDlg& dlg = Open();
    dlg.SetFacePicker(FakePickFace);
    Type(QStringLiteral("hi "));
    g_pick.result = kPickFaceBuiltin;
    g_pick.index = 7;
    ClickEmoticonButton();
    EXPECT_EQ(g_pick.calls, 1);
    EXPECT_EQ(g_pick.uid, kOwnUid);
    const QRect button(EmoticonButton()->mapToGlobal(QPoint(0, 0)), EmoticonButton()->size());
    EXPECT_EQ(g_pick.button.left, button.left());
    EXPECT_EQ(g_pick.button.top, button.top());
    // The picker's rectangle ends one past the last pixel, unlike QRect::right(). A button at 100
    // with a width of 24 gives 124, not 123.
    EXPECT_EQ(g_pick.button.right, button.left() + button.width());
    EXPECT_EQ(g_pick.button.bottom, button.top() + button.height());
    EXPECT_EQ(dlg.InputEdit()->GetMessageText(), "hi /:a8");
    // Qt keeps an inline picture as a single replacement character in the plain text. The code is
    // put back by GetMessageText().
    EXPECT_EQ(dlg.InputEdit()->toPlainText(), QStringLiteral("hi ") + QChar::ObjectReplacementCharacter)
        << "shown as a picture";

    g_pick.result = kPickFaceNothing;
    ClickEmoticonButton();
    EXPECT_EQ(dlg.InputEdit()->GetMessageText(), "hi /:a8") << "nothing chosen, nothing changes";
    g_pick.result = kPickFaceBuiltin;
    g_pick.index = 120;
    ClickEmoticonButton();
    EXPECT_EQ(dlg.InputEdit()->GetMessageText(), "hi /:a8") << "a number without a code";
}

TEST_F(ChatEmoticonTest, ACustomEmoticonGoesInAsAPictureUpToTheLimit)
{
    CChatDlg& dlg = Open();
    dlg.SetFacePicker(FakePickFace);
    g_pick.result = kPickFaceCustom;
    g_pick.file = Gif(QStringLiteral("mine.gif"));
    // Four attempts against a limit of three: the last adds no picture and brings up the one
    // question checked below.
    for (int i = 0; i < 4; ++i)
        ClickEmoticonButton();
    EXPECT_EQ(dlg.InputEdit()->CountPictures(), 3);
    ASSERT_EQ(m_prompter.Questions().size(), 1u);
    EXPECT_EQ(m_prompter.Questions()[0].text, QStringLiteral("您最多只能同时发送三张图片"));
    EXPECT_EQ(m_prompter.Questions()[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(dlg.InputEdit()->FindPictureRecord(CChatRichEd::kFirstPictureId)->path, g_pick.file);
}

TEST_F(ChatEmoticonTest, ABroadcastTakesNoCustomEmoticon)
{
    m_dlg = new CChatDlg;
    m_dlg->m_nBroadcast = 1;
    m_dlg->SetMainWnd(&m_host);
    m_dlg->SetTransport(&m_transport);
    ASSERT_TRUE(m_dlg->Create());
    m_dlg->SetFacePicker(FakePickFace);
    g_pick.result = kPickFaceCustom;
    g_pick.file = Gif(QStringLiteral("mine.gif"));
    ClickEmoticonButton();
    EXPECT_EQ(m_dlg->InputEdit()->CountPictures(), 0);
    // The refusal appears as a line in the history, and the input box stays without a picture.
    EXPECT_TRUE(History().contains(QStringLiteral("组消息不能包含自定义表情!"))) << History().toStdString();
}

TEST_F(ChatEmoticonTest, TheButtonOpensTheLibrarysPickerAndAClickedFaceLandsInTheInput)
{
    CChatDlg& dlg = Open();
    bool clicked = false;
    QTimer poll;
    poll.setInterval(10);
    // The click on the button does not return while the picker is open, so the face has to be
    // clicked from a timer that runs in the picker's own event loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() != QStringLiteral("emoticonPicker") || !window->isVisible())
                continue;
            auto* page = window->findChild<QWidget*>(QStringLiteral("builtinFacePage"));
            if (!page)
                continue;
            // Stopped before the click, so that a further tick cannot click a second time.
            poll.stop();
            clicked = true;
            // Face 7 stands in the seventh cell of the first row.
            QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(6 * 28 + 14, 14));
        }
    });
    poll.start();
    QTimer deadline;
    deadline.setSingleShot(true);
    // If the picker's page is never found, this closes the modal window after ten seconds, and the
    // test fails on the missing click instead of hanging.
    QObject::connect(&deadline, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    deadline.start(10000);
    ClickEmoticonButton();
    EXPECT_TRUE(clicked);
    EXPECT_EQ(dlg.InputEdit()->GetMessageText(), "/:a8");
    if (const CVorparaLibrary* library = ParaLibrary())
        library->pfnCloseAllParaWindows();
}
