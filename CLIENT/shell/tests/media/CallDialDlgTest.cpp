// The dial pad as a signed-in user reaches it (the main window's dial button), against the scripted server.

#include "BitmapRgnButton.h"
#include "BitmapSliderCtrl.h"
#include "CallDialDlg.h"
#include "DialPadController.h"
#include "SkinBitmap.h"
#include "CallDialRules.h"
#include "ChatDlg.h"
#include "ChatRichEd.h"
#include "ContactsArea.h"
#include "LoginTestSupport.h"
#include "MainWindowTestSupport.h"
#include "PanelTestSupport.h"
#include "MixerLine.h"
#include "Prompter.h"
#include "TestVoiceDevices.h"
#include "VoiceKit.h"
#include "WaitingQueue.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTimer>

#include <functional>
#include <memory>
#include <map>

using namespace shelltest;

namespace {

constexpr std::uint32_t kAnn = 20001;

// A contact; in the server's directory one user who answers and one who never does.
QByteArray Lists()
{
    // A number in neither list, such as 40000, is one the server refuses.
    return R"({"contacts": [{"uid": 20001, "nick": "ann", "group": ""}],
  "search": [{"uid": 30000, "nick": "cal", "city": "x", "status": "online"},
             {"uid": 30001, "nick": "sil", "city": "x", "status": "online", "silent": true}]})";
}

class CallDialDlgTest : public MainWindowTest {
protected:
    // Signs in through the login panel against a server that serves Lists().
    CMainDlg& SignIn()
    {
        QFile file(m_home.file("lists.json"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Lists());
        // Closing flushes the text to disk; the server is given only the file's name and must find
        // it complete.
        file.close();
        m_server = std::make_unique<vortest::Fixture>("main_server.py", QStringList{"--lists", file.fileName()});
        EXPECT_TRUE(m_server->started());
        m_serverLog = std::make_unique<ServerLog>(*m_server);
        CMainDlg& main = MakeWindow();
        LoginThroughPanel(main, m_server->port());
        // Waits for ann's record as well as the loaded flag, so a test may dial or look her up as
        // soon as this returns.
        EXPECT_TRUE(WaitFor([&] { return g_bContactsLoaded == 1 && main.FindContact(kAnn) != nullptr; }));
        return main;
    }

    // Clicks the dial button and hands the dial pad to act inside its modal loop; back once it has closed
    // (act closes it when the dialled call does not).
    static void RunDialPad(CMainDlg& main, const std::function<void(CCallDialDlg&)>& act)
    {
        // The poll starts before the click, because the pad's modal loop can hold the click until
        // the pad has closed. From then on only the timer can reach the pad.
        bool seen = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* pad = qobject_cast<CCallDialDlg*>(QApplication::activeModalWidget());
            // The cast gives null while no window is modal or another kind of window is. The flag
            // is set and the timer stopped before act runs, because act may process events itself
            // and a further tick must not start it again.
            if (!pad || seen)
                return;
            seen = true;
            poll.stop();
            act(*pad);
        });
        poll.start();
        CBitmapRgnButton* button = main.ContactsArea().BottomButton(1442);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        // Waits until the main window has let go of the pad, then runs what was queued, so that
        // the test sees the state after the call and not the middle of it.
        ASSERT_TRUE(WaitFor([&] { return seen && main.DialPad().DialPad() == nullptr; }));
        RunQueued();
    }

    static void Click(CCallDialDlg& pad, int id)
    {
        CBitmapRgnButton* button = pad.Button(id);
        // A failed ASSERT leaves only this helper; the test goes on and is marked as failed.
        ASSERT_NE(button, nullptr) << id;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    }

    // Types the number on the keypad and presses the call button.
    static void Dial(CCallDialDlg& pad, const char* number)
    {
        // Maps each character to its button's id. The ids run on from 1457 for 2 to 1467 for #,
        // but 1 stands apart with 1986. A character that is not on the keypad makes at() throw.
        static const std::map<char, int> keys = {{'1', 1986}, {'2', 1457}, {'3', 1458}, {'4', 1459}, {'5', 1460},
                                                  {'6', 1461}, {'7', 1462}, {'8', 1463}, {'9', 1464}, {'*', 1465},
                                                  {'0', 1466}, {'#', 1467}};
        // For "40000#12" this clicks 1459, 1466 four times, 1467, 1986 and 1457, and then the call
        // button.
        for (const char* c = number; *c; ++c)
            Click(pad, keys.at(*c));
        Click(pad, IDOK);
    }

    static int QueriesFor(ServerLog& log, const char* tid)
    {
        int found = 0;
        for (const std::string& message : log.Received()) {
            // The message must begin with QRY and hold tid anywhere, so a short tid such as "qtc_"
            // counts the queries for every number.
            if (message.rfind("QRY", 0) == 0 && message.find(tid) != std::string::npos)
                ++found;
        }
        return found;
    }

    std::unique_ptr<vortest::Fixture> m_server;
    std::unique_ptr<ServerLog> m_serverLog;
};

TEST_F(CallDialDlgTest, AnsweredNumberClosesThePadAndOpensTheCallWindow)
{
    CMainDlg& main = SignIn();
    ServerLog& serverLog = *m_serverLog;
    RunDialPad(main, [&](CCallDialDlg& pad) {
        EXPECT_EQ(pad.size(), QSize(CCallDialDlg::kWidth, CCallDialDlg::kHeight));
        // Nothing closes the pad here: the server's answer has to do it, or the wait in RunDialPad
        // fails.
        Dial(pad, "30000");
    });
    // The id in the query is the number filled up with zeros to ten digits: 30000 becomes
    // qtc_0000030000. The count of 1 also shows that the number was not asked for twice.
    EXPECT_EQ(QueriesFor(serverLog, "qtc_0000030000"), 1);
    CChatDlg* chat = main.FindChatWindow(30000);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->windowTitle(), QStringLiteral("呼叫 30000"));
}

TEST_F(CallDialDlgTest, ACallWindowAsksForVoiceBeforeTheTextsThatWaitedForIt)
{
    CMainDlg& main = SignIn();
    // The text is put into the queue directly, as if it had come before the call, so that opening
    // ann's window has something to fetch.
    auto waiting = std::make_unique<WaitingItem>();
    waiting->kind = WAITING_KIND_USER_TEXT;
    waiting->uid = kAnn;
    SetRecordText(waiting->text, "20240506070809waited text");
    main.Waiting().Queue(std::move(waiting));
    RunDialPad(main, [&](CCallDialDlg& pad) { Dial(pad, "20001"); });
    CChatDlg* chat = main.FindChatWindow(kAnn);
    ASSERT_NE(chat, nullptr);
    EXPECT_EQ(chat->windowTitle(), QStringLiteral("呼叫 ann"));
    const QString history = chat->HistoryEdit()->toPlainText();
    const qsizetype request = history.indexOf(QStringLiteral("音频"));
    const qsizetype text = history.indexOf(QStringLiteral("waited text"));
    // indexOf gives -1 for a text that is missing. Both must be found first, or a missing voice
    // request would count as standing before the text.
    ASSERT_GE(request, 0) << history.toStdString();
    ASSERT_GE(text, 0) << history.toStdString();
    EXPECT_LT(request, text);
    EXPECT_TRUE(main.Waiting().Items().empty());
}

TEST_F(CallDialDlgTest, RefusedNumberShowsTheEmptyNumberTextAndEndsTheAttempt)
{
    CMainDlg& main = SignIn();
    ServerLog& serverLog = *m_serverLog;
    RunDialPad(main, [&](CCallDialDlg& pad) {
        // Only the part before the # is looked up and kept in the number list: the query is for
        // 40000 and the box's first entry is "40000".
        Dial(pad, "40000#12");
        // The refusal comes from the server over a real connection, so it is waited for and not
        // reached by advancing the timers.
        EXPECT_TRUE(WaitFor([&] { return pad.StatusText() == DialEmptyNumberText(); }));
        EXPECT_FALSE(pad.IsCalling());
        EXPECT_TRUE(pad.Button(IDOK)->isEnabled());
        EXPECT_TRUE(pad.Button(1473)->isEnabled());
        EXPECT_EQ(pad.NumberBox()->itemText(0), QStringLiteral("40000"));
        // The dots stopped with the attempt.
        timers.Advance(CCallDialDlg::kDotsMs);
        // A dot timer still running would have replaced the refusal with the calling text by now.
        EXPECT_EQ(pad.StatusText(), DialEmptyNumberText());
        pad.Close();
    });
    EXPECT_EQ(QueriesFor(serverLog, "qtc_0000040000"), 1);
    EXPECT_EQ(main.FindChatWindow(40000), nullptr);
}

TEST_F(CallDialDlgTest, UnansweredCallAnimatesThenTimesOut)
{
    CMainDlg& main = SignIn();
    ServerLog& serverLog = *m_serverLog;
    RunDialPad(main, [&](CCallDialDlg& pad) {
        Dial(pad, "30001");
        ASSERT_TRUE(pad.IsCalling());
        // The server keeps silent for this number, so the text changes only when the test advances
        // the timers.
        const QString base = QStringLiteral("正在呼叫 30001,请稍候 ");
        EXPECT_EQ(pad.StatusText(), base);
        // Keys are ignored while a call is out.
        Click(pad, 1986);
        EXPECT_EQ(pad.Number(), QStringLiteral("30001"));
        // Six ticks add one dot each and the seventh goes back to the bare text, so the animation
        // repeats every seven ticks.
        for (int dots = 1; dots <= 6; ++dots) {
            timers.Advance(CCallDialDlg::kDotsMs);
            EXPECT_EQ(pad.StatusText(), base + QString(dots, QLatin1Char('.')));
        }
        timers.Advance(CCallDialDlg::kDotsMs);
        EXPECT_EQ(pad.StatusText(), base);
        // The dots have already used seven ticks of the waiting time; a full timeout on top of
        // them is sure to pass its end.
        timers.Advance(CCallDialDlg::kTimeoutMs);
        EXPECT_EQ(pad.StatusText(), QStringLiteral("等待超时,可能您呼叫的号码错误。"));
        EXPECT_FALSE(pad.IsCalling());
        EXPECT_TRUE(pad.Button(IDOK)->isEnabled());
        pad.Close();
    });
    // Nothing above waited for the server, and the advanced timers take no real time, so the query
    // may still be on its way and is polled for.
    EXPECT_TRUE(WaitFor([&] { return QueriesFor(serverLog, "qtc_0000030001") == 1; }));
    EXPECT_EQ(main.FindChatWindow(30001), nullptr);
}

TEST_F(CallDialDlgTest, LocalRulesDecideWithoutTheServer)
{
    CMainDlg& main = SignIn();
    ServerLog& serverLog = *m_serverLog;
    RunDialPad(main, [&](CCallDialDlg& pad) {
        // An eleventh key does nothing.
        for (int i = 0; i < 11; ++i)
            Click(pad, 1457);
        // The number holds ten characters at most: eleven presses of 2 leave ten, and ten presses
        // of 1473 then leave none.
        EXPECT_EQ(pad.Number(), QString(10, QLatin1Char('2')));
        for (int i = 0; i < 10; ++i)
            Click(pad, 1473);
        EXPECT_TRUE(pad.Number().isEmpty());

        struct Case {
            const char* typed;
            QString status;
        };
        // A number of four digits, the user's own number, no number at all and one with a letter
        // in it. Each must set its text at once and leave no call running.
        for (const Case& c : {Case{"1234", DialEmptyNumberText()}, Case{"10001", QStringLiteral("不能呼叫自己。")},
                              Case{"", DialEmptyNumberText()}, Case{"12a45", DialEmptyNumberText()}}) {
            SCOPED_TRACE(c.typed);
            // Written straight into the box, since the keypad has no letters and could not type
            // "12a45".
            pad.NumberBox()->setEditText(QString::fromUtf8(c.typed));
            Click(pad, IDOK);
            EXPECT_EQ(pad.StatusText(), c.status);
            EXPECT_FALSE(pad.IsCalling());
        }
        // Esc ends nothing but the attempt: the pad stays open with its prompt.
        QTest::keyClick(&pad, Qt::Key_Escape);
        EXPECT_TRUE(pad.isVisible());
        EXPECT_TRUE(pad.StatusText().startsWith(QStringLiteral("请输入要呼叫的")));
        // A contact's nick, typed and entered, opens the call window at once.
        pad.NumberBox()->clearEditText();
        QTest::keyClicks(pad.NumberBox()->lineEdit(), QStringLiteral("ann"));
        // Return in the edit line starts the call as the call button does. Ann is a contact, so
        // the pad closes without a query and RunDialPad can return.
        QTest::keyClick(pad.NumberBox()->lineEdit(), Qt::Key_Return);
    });
    EXPECT_NE(main.FindChatWindow(kAnn), nullptr);
    // The bare prefix matches the query of any number, so this covers all the attempts above.
    EXPECT_EQ(QueriesFor(serverLog, "qtc_"), 0);
}

TEST_F(CallDialDlgTest, SlidersSetTheVoiceKitsVolumes)
{
    struct OpenMixer {
        explicit OpenMixer(CVoiceKit& kit) { MixerOpen(&kit); }
        ~OpenMixer() { MixerClose(); }
    };
    CVoiceKit kit(std::make_shared<CTestVoiceDevices>(), CVoiceKit::Clock::Stepped);
    // Declared after the kit, so the mixer is closed before the kit it was opened on is destroyed.
    const OpenMixer mixer(kit);
    // The two lines start at opposite ends, so sliders that were swapped or ignored the mixer
    // would show. End and Home then move each to its other end.
    MixerSetVolume(MIXER_LINE_SPEAKER, 0);
    MixerSetVolume(MIXER_LINE_MIC, MIXER_VOLUME_MAX);
    CMainDlg& main = SignIn();
    RunDialPad(main, [&](CCallDialDlg& pad) {
        EXPECT_EQ(pad.SpeakerSlider()->maximum(), static_cast<int>(MIXER_VOLUME_MAX));
        EXPECT_EQ(pad.SpeakerSlider()->value(), 0);
        EXPECT_EQ(pad.MicSlider()->value(), static_cast<int>(MIXER_VOLUME_MAX));
        QTest::keyClick(pad.SpeakerSlider(), Qt::Key_End);
        QTest::keyClick(pad.MicSlider(), Qt::Key_Home);
        // The kit's volume is read on a scale of its own: the slider at MIXER_VOLUME_MAX must
        // arrive there as 255.
        EXPECT_EQ(kit.GIPSVE_GetSpeakerVolume(), 255);
        EXPECT_EQ(kit.GIPSVE_GetMicVolume(), 0);
        pad.Close();
    });
}

TEST_F(CallDialDlgTest, KeysAndButtonsWearTheDialPadsPictures)
{
    // The pictures have to be in the home folder before SignIn makes the main window.
    ASSERT_TRUE(CopyProgramPictures(m_home.path()));
    CMainDlg& main = SignIn();
    RunDialPad(main, [&](CCallDialDlg& pad) {
        const struct {
            int id;
            int width;
        } faces[] = {{1986, 58}, {1466, 58}, {1467, 58}, {IDOK, 70}, {IDCANCEL, 50}, {1473, 50}, {1479, 18}};
        for (const auto& face : faces)
            EXPECT_EQ(pad.Button(face.id)->GetBitmapWidth(), face.width) << face.id;
        // The background picture must have exactly the pad's size.
        EXPECT_EQ(LoadSkinResource(667).size(), QSize(CCallDialDlg::kWidth, CCallDialDlg::kHeight));
        pad.Close();
    });
}

// Writes the dial pad's picture for the documentation when asked to (VOR_SCREENSHOT_DIR).
TEST_F(CallDialDlgTest, Screenshots)
{
    // An empty value counts as not set. The folder must already exist, because saving a picture
    // does not create it.
    const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    CMainDlg& main = SignIn();
    RunDialPad(main, [&](CCallDialDlg& pad) {
        pad.NumberBox()->setEditText(QStringLiteral("30000"));
        EXPECT_TRUE(pad.grab().save(folder + "/dial-pad.png"));
        pad.Close();
    });
}

} // namespace
