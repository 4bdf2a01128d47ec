// Files with the names of a Chinese desktop between the chat windows of two signed-in users, once over the
// users' direct link and once through the file relay: this test program is alice, who drops each file of
// the table on her chat window with bob; a second copy of it is bob, who takes each into the table's save
// folder with the mouse. Every file that GBK can name arrives whole under its name; one it cannot is
// refused on alice's side before anything is sent.

#include "ChatDlg.h"
#include "ChatWindowTwoClients.h"
#include "FileExistDlg.h"
#include "TransferTestFiles.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <iterator>

using namespace shelltest;
using transfertest::Md5;

namespace {

constexpr std::uint32_t kAlice = 10001;
constexpr std::uint32_t kBob = 10002;
// These variables carry alice's settings to the second process. An empty port tells
// BobTakesTheTable that nobody started it as bob.
constexpr char kPortVariable[] = "VOR_CHAT_NAMES_PORT";
constexpr char kFolderVariable[] = "VOR_CHAT_NAMES_FOLDER";
constexpr char kRelayVariable[] = "VOR_CHAT_NAMES_RELAY";
constexpr char kDirectVariable[] = "VOR_CHAT_NAMES_DIRECT";
constexpr int kFileWaitMs = 120000;

const char kLists[] = R"({"users": {
  "10001": {"contacts": [{"uid": 10002, "nick": "bob"}], "info": {"10001": {"nick": "alice"}}},
  "10002": {"contacts": [{"uid": 10001, "nick": "alice"}], "info": {"10002": {"nick": "bob"}}}
}})";

// What bob finds where the file goes before he takes it.
enum class Before { Nothing, HalfAPart, AnotherFile };

// One row serves both processes, which walk the table in the same order. A null saveFolder marks a
// name that GBK cannot hold: alice expects the refusal and bob skips the row.
struct NameCase {
    const char* source; // below alice's home
    const char* saveFolder; // below bob's home; null: refused on alice's side
    Before before = Before::Nothing;
};

// "·" (U+00B7) has a GBK code; "・" (U+30FB), which a best-fit mapping folds into it, has none.
const NameCase kCases[] = {
    {"files/报价单.xls", "in"},
    {"样品资料/report.bin", "in"},
    {"files/plan.bin", "收货"},
    {"样品资料/报价单.xls", "收货"},
    {"files/报价 单 (2) [终稿].xls", "in"},
    {"files/报价\U0001F600.xls", nullptr},
    {"files/报价·单.bin", "收货"},
    {"files/报价・单.bin", nullptr},
    {"样品资料/续传的报价单.bin", "收货", Before::HalfAPart},
    {"样品资料/覆盖的报价单.bin", "下载", Before::AnotherFile},
};

// Size and seed come from the row number alone, so bob can write the same bytes as alice without
// being sent them. Row 8 has 3000 + 8 * 4099 = 35792 bytes.
qint64 SizeOf(std::size_t row)
{
    return 3000 + static_cast<qint64>(row) * 4099;
}

unsigned SeedOf(std::size_t row)
{
    return 700 + static_cast<unsigned>(row);
}

QString NameOf(const NameCase& c)
{
    return QFileInfo(QString::fromUtf8(c.source)).fileName();
}

// The two processes keep in step by what bob prints and by notes in alice's home. Alice drops a
// file, waits for the success line in her own chat and for bob's "BOB GOT" with the row, and only
// then goes on; bob waits for the offer of the next row that has a save folder.
class ChatFileNamesTwoClientsTest : public ChatWindowTwoClientsTest {
protected:
    QString Under(const char* relative) const { return QDir(m_home.path()).filePath(QString::fromUtf8(relative)); }

    // The table over one road; alice's side.
    void SendTheTable(bool direct)
    {
        // Files for the refused rows are written too, so the refusal is about the name and not
        // about a missing file.
        for (std::size_t row = 0; row < std::size(kCases); ++row) {
            const QString path = Under(kCases[row].source);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
            ASSERT_TRUE(transfertest::WriteRandomFile(path, SizeOf(row), SeedOf(row)));
        }
        vortest::Fixture relay("relay_server.py", {"--lifetime", "300"});
        ASSERT_TRUE(relay.started());
        vortest::FixtureLog relayLog(relay);
        vortest::Fixture server("main_server.py",
                                {"--udp", "--lists", WriteLists(m_home, kLists), "--tran-port",
                                 QString::number(relay.port()), "--lifetime", "300"});
        ASSERT_TRUE(server.started());
        ServerLog serverLog(server);
        SecondUser bob(kPortVariable, server.port(), QStringLiteral("ChatFileNamesTwoClientsTest.BobTakesTheTable"),
                       {{QString::fromLatin1(kFolderVariable), m_home.path()},
                        {QString::fromLatin1(kRelayVariable), QString::number(relay.port())},
                        {QString::fromLatin1(kDirectVariable), direct ? QStringLiteral("1") : QStringLiteral("0")}});
        // Bob comes first: on the direct road he writes his port note before he says READY, so the
        // note is there when alice links up.
        ASSERT_TRUE(bob.WaitSaid("BOB READY")) << bob.Output();
        ASSERT_NO_FATAL_FAILURE(SignIn(server.port(), "10001", relay.port()));
        if (direct) {
            // Alice's own port is noted before she links up, because bob's LinkUp works with that
            // note.
            ASSERT_NO_FATAL_FAILURE(WriteNote(m_home.path(), "alice-port", QByteArray::number(UdpChannelLocalPort())));
            ASSERT_NO_FATAL_FAILURE(LinkUp(kBob, m_home.path(), "bob-port", false));
        }
        dlg().FindContact(kBob)->presenceClass = kPresenceAvailable;
        QPointer<CChatDlg> chat = dlg().OpenChatWindow(dlg().FindContact(kBob), nullptr);
        ASSERT_TRUE(chat);
        ASSERT_TRUE(Pump([&] { return Transfers().CheckPeerVersion(kBob) == 0 || bob.Ended(); })) << bob.Output();

        int sent = 0;
        for (std::size_t row = 0; row < std::size(kCases); ++row) {
            const NameCase& c = kCases[row];
            const QString name = NameOf(c);
            Drop(chat, Under(c.source));
            if (!c.saveFolder) {
                EXPECT_TRUE(
                    History(chat).contains(QStringLiteral("中有对方无法接收的字符（例如表情符号），请改名后再发送。")))
                    << name.toStdString();
                EXPECT_FALSE(History(chat).contains(QStringLiteral("等待 bob 接收文件“") + name)) << name.toStdString();
                chat->HistoryEdit()->clear();
                continue;
            }
            ++sent;
            const QString done = QStringLiteral("发送文件“%1”成功。").arg(name);
            // A closed window or an ended bob also ends the wait, so such a failure does not cost
            // the full two minutes.
            ASSERT_TRUE(Pump([&] { return !chat || Count(chat, done) == 1 || bob.Ended(); }, kFileWaitMs))
                << name.toStdString() << "\n"
                << History(chat).toStdString() << bob.Output();
            const QByteArray got = "BOB GOT " + QByteArray::number(static_cast<int>(row)) + " ";
            // Waits for the row first and compares the hash after it separately, so a file that
            // arrived damaged is reported at once instead of as a timeout.
            ASSERT_TRUE(bob.WaitSaid(got)) << bob.Output();
            EXPECT_NE(bob.Output().find((got + Md5(Under(c.source))).toStdString()), std::string::npos)
                << name.toStdString() << "\n"
                << bob.Output();
            // Rows 0 and 3 have the same file name in different folders. Were the history not
            // cleared, the success line of row 0 would still count at row 3 and end the wait
            // before that file was sent.
            chat->HistoryEdit()->clear();
        }
        // Bob stays up until he sees this note, so his program does not end while alice still
        // works with him.
        ASSERT_NO_FATAL_FAILURE(WriteNote(m_home.path(), "finished", "1"));
        ASSERT_TRUE(bob.EndedWell()) << bob.Output();
        EXPECT_NE(bob.Output().find("BOB OFFERS " + std::to_string(sent)), std::string::npos) << bob.Output();
        // The road: the relay paired a session for every file, or for none.
        int pairs = 0;
        for (const QByteArray& line : relayLog.Lines())
            pairs += line.startsWith("PAIR ") ? 1 : 0;
        // Ten rows less the two refused ones make sent 8, so the relay must show eight pairs on
        // its own road and none on the direct one.
        EXPECT_EQ(pairs, direct ? 0 : sent);
    }

    // Bob's end of the row: what the save folder holds before, and the answer to the exists dialog.
    void PrepareSave(std::size_t row, const QString& target, QTimer& answer)
    {
        const Before before = kCases[row].before;
        if (before == Before::Nothing)
            return;
        const QString whole = target + QStringLiteral(".whole");
        ASSERT_TRUE(transfertest::WriteRandomFile(whole, SizeOf(row), SeedOf(row)));
        // The part is the true first half of alice's file, 17896 of 35792 bytes in row 8, so
        // continuing it can give the right hash.
        if (before == Before::HalfAPart) {
            ASSERT_TRUE(QFile::resize(whole, SizeOf(row) / 2));
            ASSERT_TRUE(QFile::rename(whole, target + QStringLiteral(".part")));
        } else {
            // Here the bytes must differ: a shorter file from another seed, 13297 bytes in row 9,
            // so that only a real overwrite yields alice's hash.
            ASSERT_TRUE(QFile::remove(whole));
            ASSERT_TRUE(transfertest::WriteRandomFile(target, SizeOf(row) / 3, 1));
        }
        // The exists dialog comes up during the click that accepts the file, so a zero timer looks
        // for it from the event loop. It stops itself before it clicks, as otherwise the next
        // round could click again.
        QObject::connect(&answer, &QTimer::timeout, [&answer, before] {
            auto* exists = qobject_cast<CFileExistDlg*>(QApplication::activeModalWidget());
            if (!exists)
                return;
            answer.stop();
            QTest::mouseClick(before == Before::HalfAPart ? exists->ContinueButton() : exists->OverwriteButton(),
                              Qt::LeftButton);
        });
        answer.start(0);
    }
};

} // namespace

TEST_F(ChatFileNamesTwoClientsTest, ChineseNamesAndFoldersArriveWholeOverTheDirectLink)
{
    SendTheTable(true);
}

TEST_F(ChatFileNamesTwoClientsTest, ChineseNamesAndFoldersArriveWholeThroughTheRelay)
{
    SendTheTable(false);
}

TEST_F(ChatFileNamesTwoClientsTest, BobTakesTheTable)
{
    const QByteArray port = qgetenv(kPortVariable);
    if (port.isEmpty())
        GTEST_SKIP() << "runs only as the second user of the chat file name tests";
    const QString shared = QString::fromUtf8(qgetenv(kFolderVariable));
    const bool direct = qgetenv(kDirectVariable) == "1";
    ASSERT_NO_FATAL_FAILURE(SignIn(static_cast<quint16>(port.toUInt()), "10002", qgetenv(kRelayVariable).toInt()));
    if (direct)
        ASSERT_NO_FATAL_FAILURE(WriteNote(shared, "bob-port", QByteArray::number(UdpChannelLocalPort())));
    // Said before LinkUp, since alice signs in and writes her port note only after hearing it.
    Say("BOB READY");
    if (direct)
        ASSERT_NO_FATAL_FAILURE(LinkUp(kAlice, shared, "alice-port", true));

    const QString offer = QStringLiteral("请求您接收文件“");
    const QString arrived = QStringLiteral("接收文件成功");
    int offers = 0;
    for (std::size_t row = 0; row < std::size(kCases); ++row) {
        const NameCase& c = kCases[row];
        if (!c.saveFolder)
            continue;
        ++offers;
        const QString name = NameOf(c);
        ASSERT_TRUE(Pump([&] { return Count(dlg().FindChatWindow(kAlice), offer + name) == 1; }, kFileWaitMs))
            << name.toStdString() << "\n"
            << History(dlg().FindChatWindow(kAlice)).toStdString();
        QPointer<CChatDlg> chat = dlg().FindChatWindow(kAlice);
        const QString folder = Under(c.saveFolder);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString target = QDir(folder).filePath(name);
        QTimer answer;
        ASSERT_NO_FATAL_FAILURE(PrepareSave(row, target, answer));
        // The save answer is only a folder. The file name in target must therefore come from the
        // offer, and a changed name shows up in the checks below.
        prompter.AnswerFile(folder);
        Click(chat, QStringLiteral("接收"));
        answer.stop();
        // Through the relay: the wait for a direct link is over at once.
        if (!direct)
            timers.Advance(CTransferManage::kLinkWaitMs + CTransferManage::kTickMs);
        ASSERT_TRUE(Pump([&] { return Count(chat, arrived) == 1; }, kFileWaitMs)) << name.toStdString() << "\n"
                                                                                  << History(chat).toStdString();
        EXPECT_TRUE(History(chat).contains(QStringLiteral("接收文件成功，文件已经保存到“%1”。").arg(target)))
            << History(chat).toStdString();
        Say("BOB GOT " + QByteArray::number(static_cast<int>(row)) + " " + Md5(target));
        // Cleared for the same reason as on alice's side: the offer of row 3 names the same file
        // as that of row 0.
        chat->HistoryEdit()->clear();
    }
    // Each file under its own name and nothing else: no part, no other name.
    QStringList left;
    // Hidden files are listed too, and a leftover .part or .whole would be an extra name. The
    // names from the three folders go into one sorted list, in which 报价单.xls stands twice, for
    // rows 0 and 3.
    for (const char* folder : {"in", "收货", "下载"}) {
        QDirIterator files(Under(folder), QDir::Files | QDir::Hidden);
        while (files.hasNext())
            left << QFileInfo(files.next()).fileName();
    }
    left.sort();
    QStringList expected;
    for (const NameCase& c : kCases) {
        if (c.saveFolder)
            expected << NameOf(c);
    }
    expected.sort();
    EXPECT_EQ(left, expected);
    Say("BOB OFFERS " + QByteArray::number(offers));
    WaitNote(shared, "finished");
    if (!HasFailure())
        Say("BOB DONE");
}
