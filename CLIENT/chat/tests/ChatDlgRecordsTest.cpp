/*
 * Checks what the chat window does with stored message records: reading them into display text,
 * listing them in the records panel, quoting them into the input, deleting them, and showing them
 * in the history viewer and in a reopened chat. The tests write records in wire form through
 * SaveMessageRecord, open the dialog, and drive it by pressing buttons found by their text. What
 * they check is then read back from the panel's list, the input box, the history or the stored
 * records. Records a test wants loaded must be stored before the press that shows the panel,
 * because showing it is what reads new ones. The prompter's answers must likewise be set before
 * the press that asks.
 */
#include "ChatDlgTestSupport.h"
#include "ChatOutbox.h"
#include "ChatRecordText.h"
#include "ChatRecordsPanel.h"
#include "ChatTestFakes.h"
#include "MyButton.h"
#include "VormmngHistory.h"

#include <QListWidget>
#include <QPainter>
#include <QTest>

#include <cstring>

using namespace chattest;

namespace {

// Builds one record in the form the window stores. Pictures are numbered from 1, so {{"a.gif", 0},
// {"b.gif", 1}} appends -img1 'a.gif' -img1pos '0' -img2 'b.gif' -img2pos '1'. Content goes
// between the quotes unchanged, so it must already be in the record's encoding and hold no quote
// of its own. The tid is the same for each record; tests tell records apart by content or time.
std::string RecordWire(std::uint32_t src, std::uint32_t dst, const std::string& timenow, const std::string& content,
                       const std::vector<std::pair<std::string, int>>& pictures = {})
{
    std::string wire = "MSG -tid 'msg_00010002_00001' -type 'html' -src '" + std::to_string(src) + "' -dst '"
                       + std::to_string(dst) + "' -timenow '" + timenow + "' -content '" + content + "'";
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        wire += " -img" + n + " '" + pictures[i].first + "' -img" + n + "pos '" + std::to_string(pictures[i].second) + "'";
    }
    return wire + "\n";
}

class ChatDlgRecordsTest : public ChatDlgTest {
protected:
    // Files the record under the own user and the peer for both directions. Who wrote the text is
    // told only by -src and -dst inside the wire.
    void Store(const std::string& wire) { SaveMessageRecord(kOwnUid, kPeerUid, wire.c_str()); }

    // Stores "text from" up to "text to", both ends included. The time is the same in each, so any
    // order a test sees among them comes from the order of storing.
    void StoreNumbered(int from, int to)
    {
        for (int i = from; i <= to; ++i)
            Store(RecordWire(kPeerUid, kOwnUid, "20261214100000", "text " + std::to_string(i)));
    }

    // Searches the whole object tree below the dialog, which is how the panel's own delete button
    // is reached too. A text that matches no button is recorded as a test failure naming it.
    CMyButton* Button(const QString& text)
    {
        for (CMyButton* button : m_dlg->findChildren<CMyButton*>()) {
            if (button->text() == text)
                return button;
        }
        ADD_FAILURE() << text.toStdString();
        return nullptr;
    }

    void Press(const QString& text) { QTest::mouseClick(Button(text), Qt::LeftButton); }

    // Reads the items' stored text, not what is painted, and works on a hidden panel as well. The
    // panel must exist, so a test presses the records button once before calling this.
    QStringList PanelLines()
    {
        QStringList lines;
        QListWidget* list = m_dlg->RecordsPanel()->List();
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text();
        return lines;
    }

    // A double click on a panel row as the window system delivers it: press, release, the double click, release.
    void DoubleClickRow(int row)
    {
        QListWidget* list = m_dlg->RecordsPanel()->List();
        // The rectangle is in viewport coordinates, which is why the events below go to the
        // viewport and not to the list itself.
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    }

    PictureControlClass m_pictureClass;
};

} // namespace

TEST(ChatRecordTextTest, DisplayTextMarksPicturesAndCountsCharactersAsTheViewsDo)
{
    const struct {
        const char* name;
        std::string plain;
        std::vector<int> positions;
        std::string shown;
    } cases[] = {
        {"two pictures", "a?b?", {1, 3}, Utf8ToGbk("a[图片]b[图片]")},
        {"blanks stay", "a b ?", {4}, Utf8ToGbk("a b [图片]")},
        {"an emoticon is one place", "/:a1?x", {1}, Utf8ToGbk("/:a1[图片]x")},
        {"a two-byte character is one place", Utf8ToGbk("样?"), {1}, Utf8ToGbk("样[图片]")},
        {"a line break is one place", "a\r\n?", {2}, Utf8ToGbk("a\r\n[图片]")},
        {"a place past the end", "ab", {5}, "ab"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordDisplayText(c.plain, c.positions), c.shown) << c.name;

    // Pictures shown keep their place in the text, moved by the words of those not shown before them.
    const RecordDisplay mixed = RecordDisplayWithPictures(Utf8ToGbk("样?b?c?"), {1, 3, 9}, {false, true, true});
    EXPECT_EQ(mixed.text, Utf8ToGbk("样[图片]b?c?"));
    EXPECT_EQ(mixed.shownAt, (std::vector<int>{-1, 6, -1})) << "a place past the end shows nothing";

    ChatRecordText record;
    // Time and content are both required; a record lacking either is rejected as a whole. Names
    // and positions are read into two lists that match by index.
    EXPECT_FALSE(ReadChatRecord("MSG -content 'x'\n", &record)) << "no timenow";
    EXPECT_FALSE(ReadChatRecord("MSG -timenow '20261214100000'\n", &record)) << "no content";
    ASSERT_TRUE(ReadChatRecord(RecordWire(1, 2, "20261214100000", "hi", {{"a.gif", 0}, {"b.gif", 1}}).c_str(), &record));
    EXPECT_EQ(record.pictureNames, (std::vector<std::string>{"a.gif", "b.gif"}));
    EXPECT_EQ(record.picturePositions, (std::vector<int>{0, 1}));
    EXPECT_EQ(RecordTimeText("20261214100001"), "2026-12-14 10:00:01");
}

// Follows the window of fifty rows as records arrive. With 120 stored, rows 71 to 120 are shown;
// five more push out the oldest five and leave 76 to 125. The button toggles the panel, and a
// later showing adds to the rows already there.
TEST_F(ChatDlgRecordsTest, ThePanelShowsTheNewestFiftyAndAddsOnlyWhatIsNew)
{
    StoreNumbered(1, 120);
    Open();
    Press(QStringLiteral("聊天记录"));
    ASSERT_NE(m_dlg->RecordsPanel(), nullptr);
    EXPECT_TRUE(m_dlg->RecordsPanel()->isVisible());
    QStringList lines = PanelLines();
    ASSERT_EQ(lines.size(), 50);
    EXPECT_TRUE(lines.front().endsWith(QStringLiteral("text 71")));
    EXPECT_TRUE(lines.back().startsWith(QStringLiteral("乙方 2026-12-14 10:00:00\n")));
    EXPECT_TRUE(lines.back().endsWith(QStringLiteral("text 120")));

    // This press hides the panel. Its rows are kept, so the next showing only has to add what was
    // stored since.
    Press(QStringLiteral("聊天记录"));
    EXPECT_FALSE(m_dlg->RecordsPanel()->isVisible());
    EXPECT_EQ(PanelLines().size(), 50) << "nothing new";
    StoreNumbered(121, 125);
    // The newest record has no time and cannot be read. It must neither take a row nor push one
    // out, so the last row is still text 125 and the first text 76.
    Store("MSG -content 'no time'\n");
    Press(QStringLiteral("聊天记录"));
    lines = PanelLines();
    ASSERT_EQ(lines.size(), 50);
    EXPECT_TRUE(lines.front().endsWith(QStringLiteral("text 76")));
    EXPECT_TRUE(lines.back().endsWith(QStringLiteral("text 125")));
}

// Double-clicking a row appends the record to what is already typed: a break, the name line,
// another break, then the text with its pictures as real objects. The panel itself shows only
// markers for them.
TEST_F(ChatDlgRecordsTest, QuotingARecordPutsItsPicturesBackAtTheirPlaces)
{
    const std::string first = WriteSolidGif(m_home, QStringLiteral("Users/%1/Image/one.gif").arg(kOwnUid), 8, 0xFF0000);
    WriteSolidGif(m_home, QStringLiteral("Users/%1/Image/two.gif").arg(kOwnUid), 8, 0x00FF00);
    Store(RecordWire(kOwnUid, kPeerUid, "20261214100000", "a?b?", {{"one.gif", 1}, {"two.gif", 3}}));
    Store(RecordWire(kPeerUid, kOwnUid, "20261214100100", "x?", {{"../../escape.gif", 1}}));
    Open();
    Press(QStringLiteral("聊天记录"));
    const QStringList lines = PanelLines();
    ASSERT_EQ(lines.size(), 2);
    // The own name is empty here, so the line starts with the blank that separates name and time.
    EXPECT_EQ(lines[0], QStringLiteral(" 2026-12-14 10:00:00\na[图片]b[图片]")) << "own records carry the signature name";
    EXPECT_EQ(lines[1], QStringLiteral("乙方 2026-12-14 10:01:00\nx[图片]"));

    Type(QStringLiteral("re:"));
    DoubleClickRow(0);
    CChatRichEd* input = m_dlg->InputEdit();
    // The message text uses '?' for each picture, where the panel row has the longer marker. That
    // shows the quote is made from the record and not copied from the row's text.
    EXPECT_EQ(input->GetMessageText(), "re:\r\n 2026-12-14 10:00:00\r\na?b?");
    ASSERT_EQ(input->CountPictures(), 2);
    int objectIndex = 0;
    int position = 0;
    const ChatPictureRecord* picture = input->FindFirstPicture(&objectIndex, &position);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->path, first);
    EXPECT_EQ(position, 26) << "after \"re:\", a break, the name line and a break";

    // The record naming a path out of the picture folder quotes without its picture.
    input->ClearContent();
    DoubleClickRow(1);
    EXPECT_EQ(input->CountPictures(), 0);
}

// Deleting depends on the answer to a question: cancel leaves all three records, OK empties both
// the store and the list. The answer is set first because the question is asked and answered
// within the press.
TEST_F(ChatDlgRecordsTest, DeleteAllEmptiesTheFolderAndThePanelAfterTheQuestion)
{
    StoreNumbered(1, 3);
    Open();
    Press(QStringLiteral("聊天记录"));
    m_prompter.AnswerMessageBox(IDCANCEL);
    Press(QStringLiteral("删除记录"));
    EXPECT_EQ(Records().size(), 3u);
    EXPECT_EQ(m_prompter.Questions().back().text, QStringLiteral("您确实要删除与“乙方”的所有聊天记录吗？"))
        << "the question names what is deleted";
    // The second button is the preset one, so pressing Enter without reading does not delete.
    EXPECT_EQ(m_prompter.Questions().back().type & MB_DEFBUTTON2, MB_DEFBUTTON2);

    m_prompter.AnswerMessageBox(IDOK);
    Press(QStringLiteral("删除记录"));
    EXPECT_TRUE(Records().empty());
    EXPECT_TRUE(PanelLines().isEmpty());
    StoreNumbered(1, 2);
    // The panel is still open, so the first press hides it and the second shows it and loads. Had
    // the panel kept its reading place after the three deleted records, the two new ones would be
    // passed over.
    Press(QStringLiteral("聊天记录"));
    Press(QStringLiteral("聊天记录"));
    EXPECT_EQ(PanelLines().size(), 2) << "loading starts from the beginning again";
}

// Separates what a row stores from what it paints. The item text keeps the code "/:a1", which
// quoting needs, while the painted row must show the picture written for that emoticon.
TEST_F(ChatDlgRecordsTest, ThePanelShowsEmoticonsAsTheirPictures)
{
    WriteFaces(m_home, {0}, 0xFF0000);
    Store(RecordWire(kPeerUid, kOwnUid, "20261214100000", "ok /:a1"));
    Open();
    Press(QStringLiteral("聊天记录"));
    ASSERT_EQ(PanelLines().size(), 1);
    EXPECT_TRUE(PanelLines()[0].endsWith(QStringLiteral("ok /:a1"))) << "the code stays for quoting";

    QListWidget* list = m_dlg->RecordsPanel()->List();
    // The picture is made in pure red, so counting exactly red pixels in the painted viewport
    // tells whether it was drawn. The bound is loose, so the test does not depend on the size or
    // place of the picture.
    const QImage shown = list->viewport()->grab().toImage();
    int red = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x)
            red += shown.pixelColor(x, y) == QColor(255, 0, 0) ? 1 : 0;
    }
    EXPECT_GT(red, 100) << "the emoticon's picture is drawn";
}

// The panel follows the dialog's window state but remembers whether the user wanted it open.
// Maximising and minimising hide it, restoring brings it back at the width of the dialog's frame,
// and a panel closed by its button is not reopened by the same steps.
TEST_F(ChatDlgRecordsTest, ThePanelHidesWhileTheWindowIsMaximisedOrMinimisedAndReturnsOnRestore)
{
    StoreNumbered(1, 3);
    Open();
    Press(QStringLiteral("聊天记录"));
    CChatRecordsPanel* panel = m_dlg->RecordsPanel();
    ASSERT_TRUE(panel->isVisible());

    const auto clickCaption = [this](const QRect& button) {
        // The caption buttons are areas of the dialog itself, so the click goes to the dialog at
        // the centre of the rectangle. Pending events are then run so that the state change has
        // arrived before the checks.
        QTest::mouseClick(m_dlg.data(), Qt::LeftButton, {}, button.center());
        QCoreApplication::processEvents();
    };
    clickCaption(m_dlg->MaximiseRect());
    ASSERT_TRUE(m_dlg->isMaximized());
    EXPECT_FALSE(panel->isVisible());
    // The same button restores the window. Its rectangle is asked for again because maximising has
    // changed the window's size.
    clickCaption(m_dlg->MaximiseRect());
    ASSERT_FALSE(m_dlg->isMaximized());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->width(), m_dlg->frameGeometry().width());

    clickCaption(m_dlg->MinimiseRect());
    ASSERT_TRUE(m_dlg->isMinimized());
    EXPECT_FALSE(panel->isVisible());
    // Restored from the task bar.
    m_dlg->showNormal();
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel->isVisible());

    // A panel the user closed stays closed through the same steps.
    Press(QStringLiteral("聊天记录"));
    clickCaption(m_dlg->MaximiseRect());
    clickCaption(m_dlg->MaximiseRect());
    EXPECT_FALSE(panel->isVisible());
}

// The viewer is opened twice: from the dialog, limited to this peer, and directly, for all peers.
// The record of 11:00 leads; the two with equal times come in reverse order of storing, "text 2"
// before "text 1".
TEST_F(ChatDlgRecordsTest, TheHistoryViewerShowsThePeersRecordsNewestFirstUnderNamesWithEmoticonPictures)
{
    WriteFaces(m_home, {0});
    // The settings are global to the program, so they are reset before the own name is set, and
    // nothing from another test shows up in the viewer.
    g_Settings = GlobalSettings();
    SetRecordText(g_Settings.szSignName, Gbk("甲方"));
    StoreNumbered(1, 2);
    Store(RecordWire(kOwnUid, kPeerUid, "20261214110000", "ok /:a1"));
    // A later record of another peer. It must be absent from the first view, which is compared in
    // full, and lead the second.
    SaveMessageRecord(kOwnUid, 10009, RecordWire(10009, kOwnUid, "20261214120000", "other peer").c_str());
    Open();
    Press(QStringLiteral("消息管理器"));
    const auto viewerText = [] {
        // The viewer is a top-level window and not a child of the dialog, so it is looked up by
        // object name. The visibility check skips a viewer that has been closed but may not yet be
        // destroyed.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QStringLiteral("VormmngHistory") && window->isVisible())
                return window->findChild<CChatRichEd*>();
        }
        return static_cast<CChatRichEd*>(nullptr);
    };
    CChatRichEd* view = viewerText();
    ASSERT_NE(view, nullptr);
    const QString shown = view->toPlainText();
    // U+FFFC is the character Qt puts in plain text where an object is embedded; here it stands
    // for the emoticon's picture.
    const QString expected = QStringLiteral("甲方  2026-12-14 11:00:00\nok \uFFFC\n"
                                            "乙方  2026-12-14 10:00:00\ntext 2\n"
                                            "乙方  2026-12-14 10:00:00\ntext 1\n");
    EXPECT_EQ(shown, expected);
    EXPECT_FALSE(shown.contains(QStringLiteral("10002"))) << "names, not numbers";
    EXPECT_FALSE(shown.contains(QStringLiteral("/:a1"))) << "the emoticon is a picture";
    EXPECT_EQ(view->window()->windowTitle(), QStringLiteral("消息管理器 - 乙方"));
    view->window()->close();

    // Every peer: a user without a known name shows under the number.
    ASSERT_TRUE(VormmngShowHistory(kOwnUid, 0));
    view = viewerText();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->toPlainText().startsWith(QStringLiteral("10009  2026-12-14 12:00:00\nother peer\n")))
        << view->toPlainText().toStdString();
    view->window()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// AddLocalRecord writes a record without sending anything. Its second argument gives the
// direction: 1 makes the peer the source, 0 the own user. The tid is "msg_" and the peer's number,
// with no running part as sent texts have.
TEST_F(ChatDlgRecordsTest, ALocalRecordIsAPlainTextMessageOfEitherDirection)
{
    Open();
    EXPECT_EQ(m_dlg->AddLocalRecord(Gbk("文件已收到").c_str(), 1), 1);
    EXPECT_EQ(m_dlg->AddLocalRecord("sent", 0), 1);
    const std::vector<std::string> records = Records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(Field(records[0], "tid"), "msg_" + std::to_string(kPeerUid));
    EXPECT_EQ(Field(records[0], "src"), std::to_string(kPeerUid));
    EXPECT_EQ(Field(records[0], "dst"), std::to_string(kOwnUid));
    EXPECT_EQ(Field(records[0], "type"), "txt");
    EXPECT_EQ(Field(records[0], "content"), Gbk("文件已收到"));
    EXPECT_EQ(Field(records[1], "src"), std::to_string(kOwnUid));
}

// Produces a picture for people to look at and checks only that it could be saved. It is skipped
// unless the environment variable names a folder, so ordinary runs write no file.
TEST_F(ChatDlgRecordsTest, Screenshot)
{
    const QByteArray folder = qgetenv("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    std::strcpy(g_Settings.szSignName, Gbk("甲方").c_str());
    Store(RecordWire(kPeerUid, kOwnUid, "20261214090102", Gbk("下午三点的样品到了吗？")));
    Store(RecordWire(kOwnUid, kPeerUid, "20261214090230", Gbk("到了，正在验货。")));
    Store(RecordWire(kPeerUid, kOwnUid, "20261214090410", Gbk("这是新面料?和包装?"), {{"a.gif", 5}, {"b.gif", 9}}));
    Store(RecordWire(kOwnUid, kPeerUid, "20261214090522", Gbk("颜色不错/:a1")));
    CChatDlg& dlg = Open();
    dlg.setWindowTitle(QStringLiteral("与 乙方 交谈中"));
    dlg.move(0, 0);
    Press(QStringLiteral("聊天记录"));
    QCoreApplication::processEvents();
    const QPixmap window = dlg.grab();
    const QPixmap panel = m_dlg->RecordsPanel()->grab();
    // The panel is a window of its own and is missing from the dialog's grab, so both are painted
    // one below the other. A new QImage has undefined pixels, hence the white fill first.
    QImage both(window.width(), window.height() + panel.height(), QImage::Format_RGB32);
    both.fill(Qt::white);
    QPainter painter(&both);
    painter.drawPixmap(0, 0, window);
    painter.drawPixmap(0, window.height(), panel);
    painter.end();
    ASSERT_TRUE(both.save(QString::fromLocal8Bit(folder) + QStringLiteral("/chat-records.png")));
}

// Runs a conversation through closing and reopening. The received text and the acknowledged own
// text must return above the dividing line, and a text that arrived in between must appear once,
// below it.
TEST_F(ChatDlgRecordsTest, AReopenedChatShowsTheEarlierConversationAndADraftIsNotDroppedUnasked)
{
    Store(RecordWire(kPeerUid, kOwnUid, "20261214090000", Gbk("早上好")));
    CChatDlg& dlg = Open();
    Type(QStringLiteral("你好"));
    QTest::keyClick(dlg.InputEdit(), Qt::Key_Return);
    // The answer is what gets the sent text stored; without it the reopened window could not show
    // it as a plain earlier record.
    dlg.Outbox().OnAck("msg_00010002_00001");
    Type(QStringLiteral("还没写完的话"));

    // Closing with a draft asks; the default answer keeps the window and the draft.
    m_prompter.AnswerMessageBox(IDCANCEL);
    Press(QStringLiteral("关闭(C)"));
    // A closed window is destroyed by a deferred deletion. Running it here makes the check below
    // meaningful: had the close gone through, the pointer would now be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(m_dlg.isNull());
    EXPECT_TRUE(m_dlg->isVisible());
    EXPECT_EQ(m_dlg->InputEdit()->toPlainText(), QStringLiteral("还没写完的话"));
    ASSERT_FALSE(m_prompter.Questions().empty());
    EXPECT_EQ(m_prompter.Questions().back().text,
              QStringLiteral("您还有没有发送的内容，关闭窗口后它将丢失。是否要关掉窗口？"));
    EXPECT_EQ(m_prompter.Questions().back().type & MB_DEFBUTTON2, MB_DEFBUTTON2);
    m_prompter.AnswerMessageBox(IDOK);
    Press(QStringLiteral("关闭(C)"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(m_dlg.isNull());

    // A text that came while the window was closed is stored and waits; it shows once, as new.
    Store(RecordWire(kPeerUid, kOwnUid, "20261214093000", Gbk("在吗")));
    CChatDlg& again = Open();
    ChatTextNotice waited{};
    // The notice has the time and text of the record just stored, so the same message reaches the
    // window twice, from the records and as a waiting text. The count of 1 further down proves it
    // is not shown from both.
    FillChatTextNotice(waited, "20261214093000", Gbk("在吗").c_str(), 7);
    again.OnPeerText(waited);
    const QString history = History();
    const qsizetype morning = history.indexOf(QStringLiteral("早上好"));
    const qsizetype own = history.indexOf(QStringLiteral("你好"));
    const qsizetype line = history.indexOf(QStringLiteral("以上是历史消息"));
    EXPECT_NE(morning, -1) << history.toStdString();
    EXPECT_LT(morning, own);
    EXPECT_LT(own, line);
    EXPECT_TRUE(history.contains(QStringLiteral("乙方 2026-12-14 09:00:00")));
    EXPECT_EQ(history.count(QStringLiteral("在吗")), 1) << history.toStdString();
    EXPECT_GT(history.indexOf(QStringLiteral("在吗")), line);
}

// The counterpart to the reopened chat: the single stored record is the waiting text itself.
// Nothing is left for the earlier part, so the dividing line must not appear either.
TEST_F(ChatDlgRecordsTest, AChatWhoseOnlyRecordsAreWaitingTextsShowsNoEarlierPart)
{
    Store(RecordWire(kPeerUid, kOwnUid, "20261214093000", Gbk("在吗")));
    CChatDlg& dlg = Open();
    ChatTextNotice waited{};
    FillChatTextNotice(waited, "20261214093000", Gbk("在吗").c_str(), 7);
    dlg.OnPeerText(waited);
    EXPECT_EQ(History().count(QStringLiteral("在吗")), 1);
    EXPECT_FALSE(History().contains(QStringLiteral("以上是历史消息"))) << History().toStdString();
}
