// Several users' group file senders in one process: their "groupfile" and "dtrans" messages reach each
// other through this thread's event loop as the server relays them, the files go through
// relay_server.py, and the windows' timers run on the fake clock.

#include "FakeTimerSource.h"
#include "FileExistDlg.h"
#include "FixtureLog.h"
#include "GbkText.h"
#include "GroupFilePickPanel.h"
#include "GroupFileProgress.h"
#include "GroupFileRecvDlg.h"
#include "GroupFileSendDlg.h"
#include "GroupFileSendPanel.h"
#include "GroupFileSender.h"
#include "MenuXP.h"
#include "MyButton.h"
#include "RelayedControl.h"
#include "ScriptedPrompter.h"
#include "ServerEvents.h"
#include "TestSupport.h"
#include "TransferReaper.h"
#include "TransferTestFiles.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

using transfertest::Md5;

namespace {

constexpr std::uint32_t kAlice = 20001;
constexpr std::uint32_t kBob = 20002;
constexpr std::uint32_t kCarol = 20003;
constexpr std::uint32_t kDave = 20004;
constexpr DWORD kMinute = 60000;

template <std::size_t N>
void Put(char (&field)[N], const char* text)
{
    GbkSafeCopy(field, N, text);
}

GroupFileRecord Offer(std::uint32_t from, const char* name, std::uint32_t length, std::int32_t fileSn = 1)
{
    GroupFileRecord offer;
    offer.src = from;
    Put(offer.filename, name);
    Put(offer.username, "someone");
    Put(offer.showname, "Someone");
    Put(offer.mode, "transfer");
    offer.length = length;
    offer.filesn = fileSn;
    offer.isGo = 1;
    return offer;
}

class GroupFileNetTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        *m_alive = false;
        m_senders.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ReapPending();
        QCoreApplication::processEvents();
    }

    // A user with his sender; the relay's port once it runs.
    CGroupFileSender& Join(std::uint32_t uid, const char* nick, int maxRecipients = 10)
    {
        auto sender = std::make_unique<CGroupFileSender>();
        GroupFileSendSettings settings;
        settings.ownUid = uid;
        settings.hasCandidates = true;
        for (const auto& [other, otherNick] : m_nicks)
            settings.candidates.push_back({other, otherNick, {}});
        settings.ownNick = Utf8ToGbk(nick);
        settings.ownName = Utf8ToGbk(nick) + "-name";
        settings.relayHost = "127.0.0.1";
        settings.relayPort = m_relay ? m_relay->port() : transfertest::ClosedPort();
        settings.maxRecipients = maxRecipients;
        sender->Configure(settings);
        sender->SetWire(Wire());
        CGroupFileSender& kept = *sender;
        m_senders[uid] = std::move(sender);
        return kept;
    }

    void KnowUsers(std::initializer_list<std::pair<std::uint32_t, const char*>> users)
    {
        for (const auto& [uid, nick] : users)
            m_nicks[uid] = Utf8ToGbk(nick);
    }

    void StartRelay()
    {
        m_relay = std::make_unique<vortest::Fixture>("relay_server.py");
        ASSERT_TRUE(m_relay->started());
    }

    CGroupFileSender* Find(std::uint32_t uid)
    {
        const auto it = m_senders.find(uid);
        return it == m_senders.end() ? nullptr : it->second.get();
    }

    GroupFileWire Wire()
    {
        const auto post = [this, alive = m_alive](GroupFileRecord record, int isGo) {
            record.isGo = isGo;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_sent.push_back(record);
            }
            QMetaObject::invokeMethod(
                qApp, [this, alive, record] {
                    if (!*alive)
                        return;
                    if (CGroupFileSender* target = Find(record.dst))
                        target->OnGroupFileMessage(record);
                },
                Qt::QueuedConnection);
            return 1;
        };
        GroupFileWire wire;
        wire.request = [post](const GroupFileRecord& r) { return post(r, 1); };
        wire.answer = [post](const GroupFileRecord& r) { return post(r, 0); };
        wire.cancel = [post](const GroupFileRecord& r) { return post(r, 0); };
        // Session threads send these too.
        wire.transfer = [this, alive = m_alive](const DirectTransferMessage& m) {
            const DirectTransferRecord record = transfertest::ToRecord(m);
            QMetaObject::invokeMethod(
                qApp, [this, alive, record] {
                    if (!*alive)
                        return;
                    if (CGroupFileSender* target = Find(record.dst))
                        target->OnRelayCommand(record);
                },
                Qt::QueuedConnection);
            return 1;
        };
        return wire;
    }

    std::vector<GroupFileRecord> Sent()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_sent;
    }

    // Messages from one user with one result ("" for offers).
    int CountSent(std::uint32_t from, const char* result)
    {
        int count = 0;
        for (const GroupFileRecord& r : Sent())
            count += r.src == from && std::strcmp(r.result, result) == 0 ? 1 : 0;
        return count;
    }

    // Serves the loop, the windows' timers moving 10 ms of the fake clock a turn, until done.
    bool Pump(const std::function<bool()>& done, int timeoutMs = 60000)
    {
        return vortest::WaitFor(
            [&] {
                // Time moves only while nothing is done yet, so a step never overshoots the moment.
                if (done())
                    return true;
                clock.Advance(10);
                return false;
            },
            timeoutMs);
    }

    void Settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    // The sender's window with the recipients checked, the file chosen and the values set, then "发送".
    CGroupFileSendDlg* SendFrom(CGroupFileSender& sender, const QString& path, std::vector<std::uint32_t> to,
                                int parallel, int waitMinutes)
    {
        sender.ShowSendWindow();
        CGroupFileSendDlg* window = sender.SendWindow();
        if (!window)
            return nullptr;
        QTreeWidgetItem* root = window->RecipientTree()->topLevelItem(0);
        for (int i = 0; i < root->childCount(); ++i) {
            const std::uint32_t uid = root->child(i)->data(0, Qt::UserRole).toUInt();
            if (std::find(to.begin(), to.end(), uid) != to.end())
                root->child(i)->setCheckState(0, Qt::Checked);
        }
        window->PickPanel()->PathEdit()->setText(path);
        window->PickPanel()->ParallelList()->setCurrentIndex(parallel - 1);
        window->PickPanel()->WaitList()->setCurrentIndex(waitMinutes - 1);
        QTest::mouseClick(window->SendButton(), Qt::LeftButton);
        return window;
    }

    CGroupFileRecvDlg* ReceiveWindowOf(std::uint32_t uid)
    {
        CGroupFileSender* sender = Find(uid);
        if (!sender || sender->ReceiveList().empty())
            return nullptr;
        return qobject_cast<CGroupFileRecvDlg*>(sender->ReceiveList().front()->panel.data());
    }

    bool WaitReceiveWindow(std::uint32_t uid)
    {
        return vortest::WaitFor([&] { return ReceiveWindowOf(uid) != nullptr; }, 5000);
    }

    CGroupFileSendPanel* PanelFor(CGroupFileSender& sender, std::uint32_t uid)
    {
        GroupFileTransfer* record = sender.FindSend(uid, 1);
        return record && sender.SendWindow() ? sender.SendWindow()->PanelOf(*record) : nullptr;
    }

    QString QueueText(CGroupFileSendDlg* window, std::uint32_t uid)
    {
        QTreeWidgetItem* root = window->QueueTree()->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i)
            if (root->child(i)->data(0, Qt::UserRole).toUInt() == uid)
                return root->child(i)->text(0);
        return {};
    }

    std::vector<QString> BoxTexts() const
    {
        std::vector<QString> texts;
        for (const auto& q : prompter.Questions())
            if (q.kind == "MessageBox")
                texts.push_back(q.text);
        return texts;
    }

    CFakeTimerSource clock{1000};
    CScriptedPrompter prompter;
    QTemporaryDir dir;
    std::unique_ptr<vortest::Fixture> m_relay;
    std::map<std::uint32_t, std::string> m_nicks;
    // Last: the senders close their windows and sessions before the rest goes.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::mutex m_lock;
    std::vector<GroupFileRecord> m_sent;
    std::map<std::uint32_t, std::unique_ptr<CGroupFileSender>> m_senders;
};

TEST_F(GroupFileNetTest, OneAcceptsOneRefusesAndOneWhoNeverAnswersIsWithdrawnAfterTheWait)
{
    StartRelay();
    constexpr qint64 kSize = 5 * 1024 * 1024;
    const QString file = dir.filePath("samples.bin");
    ASSERT_TRUE(transfertest::WriteRandomFile(file, kSize, 65));
    KnowUsers({{kBob, "bob"}, {kCarol, "carol"}, {kDave, "dave"}});
    CGroupFileSender& alice = Join(kAlice, "alice");
    Join(kBob, "bob");
    Join(kCarol, "carol");
    Join(kDave, "dave");
    ASSERT_TRUE(QDir(dir.path()).mkdir("bob"));

    CGroupFileSendDlg* window = SendFrom(alice, file, {kBob, kCarol, kDave}, 3, 1);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->State(), CGroupFileSendDlg::kSending);
    EXPECT_EQ(CountSent(kAlice, ""), 3) << "three at once";
    for (const GroupFileRecord& offer : Sent())
        EXPECT_STREQ(offer.filename, "samples.bin") << "the offer names the file, never where it lies";
    ASSERT_TRUE(WaitReceiveWindow(kBob) && WaitReceiveWindow(kCarol) && WaitReceiveWindow(kDave));
    // An ended window forgets its record: it is kept by its pointer.
    QPointer<CGroupFileRecvDlg> dave = ReceiveWindowOf(kDave);
    EXPECT_EQ(ReceiveWindowOf(kBob)->StatusText(),
              QStringLiteral("alice-name 请求您接收文件 samples.bin，大小：5.0 MB"));

    prompter.AnswerMessageBox(IDYES);
    QTest::mouseClick(ReceiveWindowOf(kCarol)->RefuseButton(), Qt::LeftButton);
    const QString saved = dir.filePath("bob/samples.bin");
    prompter.AnswerFile(saved);
    QTest::mouseClick(ReceiveWindowOf(kBob)->AcceptButton(), Qt::LeftButton);
    EXPECT_EQ(ReceiveWindowOf(kBob)->State(), CGroupFileRecvDlg::kReceiving);
    Settle();
    ASSERT_NE(PanelFor(alice, kCarol), nullptr);
    EXPECT_EQ(PanelFor(alice, kCarol)->StatusText(), QStringLiteral("对方拒绝接收文件！\r\n"));
    EXPECT_EQ(QueueText(window, kCarol), QStringLiteral("carol(拒绝接收)"));

    // Dave's minute runs on the fake clock, checked every five seconds.
    clock.Advance(kMinute - 1000);
    EXPECT_EQ(alice.FindSend(kDave, 1)->state, GFS_WAITING);
    EXPECT_EQ(CountSent(kAlice, "cancel"), 0);
    clock.Advance(1000);
    EXPECT_EQ(PanelFor(alice, kDave)->StatusText(), QStringLiteral("等待对方接收文件超时！\r\n"));
    EXPECT_EQ(QueueText(window, kDave), QStringLiteral("dave(接收超时)"));
    EXPECT_EQ(CountSent(kAlice, "cancel"), 1);
    Settle();
    ASSERT_FALSE(dave.isNull());
    EXPECT_EQ(dave->State(), CGroupFileRecvDlg::kEnded);
    EXPECT_TRUE(Find(kDave)->ReceiveList().empty());
    EXPECT_TRUE(BoxTexts().back().contains(QStringLiteral("终止了文件传输或您接收文件超时")));

    ASSERT_TRUE(Pump([&] { return window->State() == CGroupFileSendDlg::kFinished; }));
    EXPECT_EQ(PanelFor(alice, kBob)->StatusText(), QStringLiteral("向对方发送文件成功！\r\n"));
    EXPECT_EQ(Md5(saved), Md5(file));
    EXPECT_EQ(window->LabelText(), QStringLiteral("群发文件结束!"));
    EXPECT_EQ(window->CancelButton()->text(), QStringLiteral("完成"));
    ASSERT_TRUE(Pump([&] { return BoxTexts().back() == QStringLiteral("文件接收成功 。\r\n"); }));

    // Closing the finished window asks nothing and forgets its recipients.
    const std::size_t asked = prompter.Questions().size();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(alice.SendWindow(), nullptr);
    EXPECT_TRUE(alice.SendList().empty());
    EXPECT_EQ(prompter.Questions().size(), asked);
}

TEST_F(GroupFileNetTest, OfferedAgainWithAPartialCopyTheReceiverResumesFromItsLength)
{
    StartRelay();
    constexpr qint64 kSize = 3 * 1024 * 1024 + 17;
    constexpr qint64 kHave = 1024 * 1024 + 5;
    const QString file = dir.filePath("catalogue.pdf");
    ASSERT_TRUE(transfertest::WriteRandomFile(file, kSize, 7));
    const QString saved = dir.filePath("copy.pdf");
    {
        QFile whole(file);
        QFile part(saved);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly) && part.open(QIODevice::WriteOnly));
        ASSERT_EQ(part.write(whole.read(kHave)), kHave);
    }
    KnowUsers({{kBob, "bob"}});
    CGroupFileSender& alice = Join(kAlice, "alice");
    Join(kBob, "bob");
    CGroupFileSendDlg* window = SendFrom(alice, file, {kBob}, 1, 2);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitReceiveWindow(kBob));

    prompter.AnswerFile(saved);
    bool chose = false;
    QTimer::singleShot(0, [&] {
        CFileExistDlg* question = nullptr;
        vortest::WaitFor([&] { return (question = qobject_cast<CFileExistDlg*>(QApplication::activeModalWidget())); },
                         5000);
        if (!question)
            return;
        chose = true;
        QTest::mouseClick(question->ContinueButton(), Qt::LeftButton);
    });
    QTest::mouseClick(ReceiveWindowOf(kBob)->AcceptButton(), Qt::LeftButton);
    EXPECT_TRUE(chose);
    const std::vector<GroupFileRecord> sent = Sent();
    ASSERT_STREQ(sent.back().result, "yes");
    EXPECT_EQ(sent.back().offset, static_cast<std::uint32_t>(kHave));

    ASSERT_TRUE(Pump([&] { return window->State() == CGroupFileSendDlg::kFinished; }));
    EXPECT_EQ(alice.FindSend(kBob, 1)->resumeOffset, static_cast<std::uint32_t>(kHave));
    EXPECT_EQ(PanelFor(alice, kBob)->StatusText(), QStringLiteral("向对方发送文件成功！\r\n"));
    EXPECT_EQ(Md5(saved), Md5(file));
}

TEST_F(GroupFileNetTest, AFinishedReceiveWindowClosesItselfWhenAskedToWithoutAMessage)
{
    StartRelay();
    const QString file = dir.filePath("note.txt");
    ASSERT_TRUE(transfertest::WriteRandomFile(file, 4000, 3));
    KnowUsers({{kBob, "bob"}});
    CGroupFileSender& alice = Join(kAlice, "alice");
    CGroupFileSender& bob = Join(kBob, "bob");
    SendFrom(alice, file, {kBob}, 1, 2);
    ASSERT_TRUE(WaitReceiveWindow(kBob));
    QPointer<CGroupFileRecvDlg> receive = ReceiveWindowOf(kBob);
    receive->CloseWhenDoneBox()->click();
    EXPECT_EQ(bob.Settings().closeWhenDone, 1) << "kept for the next windows";
    prompter.AnswerFile(dir.filePath("got.txt"));
    QTest::mouseClick(receive->AcceptButton(), Qt::LeftButton);
    const std::size_t asked = prompter.Questions().size();
    ASSERT_TRUE(Pump([&] { return receive && receive->State() == CGroupFileRecvDlg::kEnded; }));
    EXPECT_EQ(receive->StatusText(), QStringLiteral("文件接收成功 。\r\n"));
    clock.Advance(299);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(receive.isNull());
    clock.Advance(1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(receive.isNull());
    EXPECT_TRUE(bob.ReceiveList().empty());
    EXPECT_EQ(prompter.Questions().size(), asked);
    EXPECT_EQ(Md5(dir.filePath("got.txt")), Md5(file));
}

TEST_F(GroupFileNetTest, AFileGoneBeforeTheAnswerEndsAsAFailureNotAsASuccess)
{
    StartRelay();
    const QString file = dir.filePath("gone.bin");
    ASSERT_TRUE(transfertest::WriteRandomFile(file, 5000, 4));
    KnowUsers({{kBob, "bob"}});
    CGroupFileSender& alice = Join(kAlice, "alice");
    Join(kBob, "bob");
    CGroupFileSendDlg* window = SendFrom(alice, file, {kBob}, 1, 2);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitReceiveWindow(kBob));
    ASSERT_TRUE(QFile::remove(file));
    prompter.AnswerFile(dir.filePath("got.bin"));
    QTest::mouseClick(ReceiveWindowOf(kBob)->AcceptButton(), Qt::LeftButton);
    ASSERT_TRUE(Pump([&] { return window->State() == CGroupFileSendDlg::kFinished; }));
    EXPECT_EQ(PanelFor(alice, kBob)->StatusText(), QStringLiteral("无法打开要发送的文件，文件发送终止！\r\n"));
    EXPECT_EQ(QueueText(window, kBob), QStringLiteral("bob(文件传输失败)"));
}

// The save file cannot be made: the receiver says why, and the sender is told instead of counting it sent.
TEST_F(GroupFileNetTest, ASaveFileThatCannotBeMadeEndsTheReceiveWindowWithItsReason)
{
    StartRelay();
    const QString file = dir.filePath("f.bin");
    ASSERT_TRUE(transfertest::WriteRandomFile(file, 5000, 4));
    KnowUsers({{kBob, "bob"}});
    CGroupFileSender& alice = Join(kAlice, "alice");
    Join(kBob, "bob");
    SendFrom(alice, file, {kBob}, 1, 2);
    ASSERT_TRUE(WaitReceiveWindow(kBob));
    QPointer<CGroupFileRecvDlg> receive = ReceiveWindowOf(kBob);
    prompter.AnswerFile(dir.filePath(QStringLiteral("没有的文件夹/收到.bin")));
    QTest::mouseClick(receive->AcceptButton(), Qt::LeftButton);
    ASSERT_TRUE(Pump([&] { return receive->State() == CGroupFileRecvDlg::kEnded; }));
    EXPECT_EQ(receive->StatusText(), QStringLiteral("写文件出错：保存文件的文件夹不存在，文件接收终止！\r\n"));
    EXPECT_EQ(receive->RefuseButton()->text(), QStringLiteral("关闭"));
    EXPECT_FALSE(receive->OpenFileButton()->isEnabled());
    const QString told = QStringLiteral("对方没能保存文件，文件发送失败！\r\n");
    EXPECT_TRUE(Pump([&] { return PanelFor(alice, kBob) && PanelFor(alice, kBob)->StatusText() == told; }))
        << (PanelFor(alice, kBob) ? PanelFor(alice, kBob)->StatusText().toStdString() : std::string());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("没有的文件夹"))));
}

// The relay is told the name in GBK: a save name GBK cannot carry is refused and asked again.
TEST_F(GroupFileNetTest, ASaveNameGbkCannotCarryIsAskedAgain)
{
    StartRelay();
    const QString file = dir.filePath(QStringLiteral("样品资料.bin"));
    ASSERT_TRUE(transfertest::WriteRandomFile(file, 5000, 5));
    KnowUsers({{kBob, "bob"}});
    CGroupFileSender& alice = Join(kAlice, "alice");
    Join(kBob, "bob");
    SendFrom(alice, file, {kBob}, 1, 2);
    ASSERT_TRUE(WaitReceiveWindow(kBob));
    QPointer<CGroupFileRecvDlg> receive = ReceiveWindowOf(kBob);
    const QString saved = dir.filePath(QStringLiteral("收到的样品资料.bin"));
    prompter.AnswerFile(dir.filePath(QStringLiteral("收到\U0001F600.bin")));
    prompter.AnswerMessageBox(IDOK);
    prompter.AnswerFile(saved);
    QTest::mouseClick(receive->AcceptButton(), Qt::LeftButton);
    EXPECT_EQ(BoxTexts().front(),
              QStringLiteral("文件名“收到\U0001F600.bin”中有不能使用的字符（例如表情符号），请另选一个名字。"));
    ASSERT_TRUE(Pump([&] { return receive->State() == CGroupFileRecvDlg::kEnded; }));
    EXPECT_EQ(receive->StatusText(), QStringLiteral("文件接收成功 。\r\n"));
    EXPECT_EQ(transfertest::Md5(saved), transfertest::Md5(file));
}

TEST_F(GroupFileNetTest, EachEndStartsTheNextOfTheQueue)
{
    const QString file = dir.filePath("f.bin");
    ASSERT_TRUE(transfertest::WriteRandomFile(file, 100, 1));
    KnowUsers({{30001, "u1"}, {30002, "u2"}, {30003, "u3"}, {30004, "u4"}, {30005, "u5"}});
    CGroupFileSender& alice = Join(kAlice, "alice");
    CGroupFileSendDlg* window = SendFrom(alice, file, {30001, 30002, 30003, 30004, 30005}, 3, 1);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(CountSent(kAlice, ""), 3);
    EXPECT_EQ(window->LabelText(), QStringLiteral("待发送人员(0/5)："));

    GroupFileRecord no;
    no.src = 30002;
    no.filesn = 1;
    Put(no.result, "no");
    EXPECT_EQ(alice.OnGroupFileMessage(no), 1);
    EXPECT_EQ(CountSent(kAlice, ""), 3) << "the next starts once the panel has ended";
    clock.Advance(30);
    EXPECT_EQ(CountSent(kAlice, ""), 4);
    EXPECT_EQ(window->LabelText(), QStringLiteral("待发送好友(1/5)："));
    EXPECT_EQ(alice.OnGroupFileMessage(no), 0) << "a second answer of the same recipient";

    // The rest never answer: each is withdrawn after its own wait and the last start is the fifth.
    clock.Advance(kMinute);
    EXPECT_EQ(CountSent(kAlice, ""), 5);
    EXPECT_EQ(CountSent(kAlice, "cancel"), 2);
    clock.Advance(kMinute);
    EXPECT_EQ(CountSent(kAlice, "cancel"), 4);
    EXPECT_EQ(window->State(), CGroupFileSendDlg::kFinished);
    for (const GroupFileRecord& r : Sent())
        if (std::strcmp(r.result, "cancel") == 0)
            EXPECT_STREQ(r.subcmd, "PUT");
}

TEST_F(GroupFileNetTest, ClosingTheWindowWhileRecipientsWaitAsksThenWithdrawsThem)
{
    const QString file = dir.filePath("f.bin");
    ASSERT_TRUE(transfertest::WriteRandomFile(file, 100, 1));
    KnowUsers({{kBob, "bob"}, {kCarol, "carol"}, {kDave, "dave"}});
    CGroupFileSender& alice = Join(kAlice, "alice");
    CGroupFileSendDlg* window = SendFrom(alice, file, {kBob, kCarol, kDave}, 2, 1);
    ASSERT_NE(window, nullptr);

    prompter.AnswerMessageBox(IDNO);
    window->close();
    EXPECT_EQ(BoxTexts().back(), QStringLiteral("文件群发还没有结束!您是否要停止?"));
    EXPECT_EQ(alice.SendWindow(), window);
    EXPECT_EQ(CountSent(kAlice, "cancel"), 0);

    prompter.AnswerMessageBox(IDYES);
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(alice.SendWindow(), nullptr);
    EXPECT_EQ(CountSent(kAlice, "cancel"), 2) << "the two waiting are withdrawn";
    EXPECT_EQ(CountSent(kAlice, ""), 2) << "the queued one is never offered";
    EXPECT_EQ(alice.ShowSendWindow(), 1);
    EXPECT_EQ(alice.ShowSendWindow(), 0) << "one send window at a time";
}

TEST_F(GroupFileNetTest, TheSendCommandRefusesWhatCannotBeSent)
{
    KnowUsers({{kBob, "bob"}});
    CGroupFileSender& alice = Join(kAlice, "alice");
    const QString empty = dir.filePath("empty.txt");
    QFile(empty).open(QIODevice::WriteOnly);
    const QString file = dir.filePath("f.bin");
    ASSERT_TRUE(transfertest::WriteRandomFile(file, 10, 1));
    const QString emoji = dir.filePath(QStringLiteral("报价\U0001F600.bin"));
    ASSERT_TRUE(transfertest::WriteRandomFile(emoji, 10, 1));
    struct Case {
        QString path;
        bool checked;
        QString message;
    };
    const Case cases[] = {
        {QString(), true, QStringLiteral("请选择您要发送的文件。")},
        {dir.filePath("missing.bin"), true, QStringLiteral("您要发送的文件不存在，请重新选择。")},
        {dir.path(), true, QStringLiteral("您要发送的文件不存在，请重新选择。")},
        {empty, true, QStringLiteral("这是一个空文件，请重新选择一个。")},
        {emoji, true, QStringLiteral("文件名中有对方无法接收的字符（例如表情符号），请改名后再发送。")},
        {file, false, QStringLiteral("请您选择要发送的在线人员名单!")},
    };
    alice.ShowSendWindow();
    CGroupFileSendDlg* window = alice.SendWindow();
    ASSERT_NE(window, nullptr);
    QTreeWidgetItem* bob = window->RecipientTree()->topLevelItem(0)->child(0);
    for (const Case& c : cases) {
        bob->setCheckState(0, c.checked ? Qt::Checked : Qt::Unchecked);
        window->PickPanel()->PathEdit()->setText(c.path);
        QTest::keyClick(window, Qt::Key_Return);
        EXPECT_EQ(BoxTexts().back(), c.message) << c.path.toStdString();
        EXPECT_EQ(window->State(), CGroupFileSendDlg::kChoosing);
    }
    EXPECT_TRUE(Sent().empty());
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible()) << "Esc does nothing";
}

TEST_F(GroupFileNetTest, NoWayOfCheckingLeavesMoreThanTheMaximumChecked)
{
    KnowUsers({{30001, "u1"}, {30002, "u2"}, {30003, "u3"}, {30004, "u4"}});
    CGroupFileSender& alice = Join(kAlice, "alice", 2);
    alice.ShowSendWindow();
    CGroupFileSendDlg* window = alice.SendWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->LabelText(), QStringLiteral("待发送好友(最大2人)："));
    QTreeWidgetItem* root = window->RecipientTree()->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 4);
    const auto checked = [&] {
        int n = 0;
        for (int i = 0; i < root->childCount(); ++i)
            n += root->child(i)->checkState(0) == Qt::Checked ? 1 : 0;
        return n;
    };
    const QString limit = QStringLiteral("您选择的人数已经达到上限(2人),要增加群发的最大人数,\r\n"
                                         "请与您的服务提供商或所属的客户服务部联系!");

    // By clicks.
    for (int i = 0; i < 3; ++i)
        root->child(i)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(checked(), 2);
    EXPECT_EQ(root->child(2)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(BoxTexts().back(), limit);

    // By the root: all off, then up to the maximum in order.
    root->setCheckState(0, Qt::Checked);
    root->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(checked(), 0);
    root->setCheckState(0, Qt::Checked);
    EXPECT_EQ(checked(), 2);
    EXPECT_EQ(root->child(0)->checkState(0), Qt::Checked);

    // By the menu of an unchecked user.
    const std::size_t boxes = BoxTexts().size();
    QTreeWidget* tree = window->RecipientTree();
    Q_EMIT tree->customContextMenuRequested(tree->visualItemRect(root->child(3)).center());
    auto* menu = window->findChild<CMenuXP*>();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << action->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("选中到最大发送人数"), QStringLiteral("全部重新选择"),
                                  QStringLiteral("增加到发送队列"), QString(), QStringLiteral("查看用户详细资料")}));
    menu->actions().at(2)->trigger();
    EXPECT_EQ(checked(), 2);
    EXPECT_EQ(root->child(3)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(BoxTexts().size(), boxes + 1);
    delete menu;
}

TEST_F(GroupFileNetTest, BadOffersAndAnswersAreRefusedAndTheRestGoesOn)
{
    CGroupFileSender& bob = Join(kBob, "bob");
    GroupFileRecord noSerial = Offer(kAlice, "a.doc", 10, 0);
    GroupFileRecord noSender = Offer(0, "a.doc", 10);
    GroupFileRecord unknownCancel = Offer(kAlice, "a.doc", 10);
    unknownCancel.isGo = 0;
    Put(unknownCancel.result, "cancel");
    Put(unknownCancel.subcmd, "STOP");
    GroupFileRecord stray = Offer(kAlice, "a.doc", 10);
    stray.isGo = 0;
    Put(stray.result, "yes");
    struct Case {
        const char* what;
        GroupFileRecord record;
    };
    const Case cases[] = {
        {"no serial", noSerial},
        {"no sender", noSender},
        {"no file name", Offer(kAlice, "", 10)},
        {"length 0", Offer(kAlice, "a.doc", 0)},
        {"a name that is no file", Offer(kAlice, "..", 10)},
        {"a name that is no GBK text", Offer(kAlice, "a\x81\x20.doc", 10)},
        {"an unknown cancel", unknownCancel},
        {"an answer without a send window", stray},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bob.OnGroupFileMessage(c.record), 0) << c.what;
        EXPECT_TRUE(bob.ReceiveList().empty()) << c.what;
    }

    // A path in the name is cut to its last part; the same offer again is ignored.
    EXPECT_EQ(bob.OnGroupFileMessage(Offer(kAlice, "..\\..\\windows\\evil.exe", 10)), 1);
    EXPECT_EQ(bob.OnGroupFileMessage(Offer(kAlice, "../etc/passwd", 10)), 0);
    ASSERT_EQ(bob.ReceiveList().size(), 1u);
    EXPECT_EQ(bob.ReceiveList().front()->fileName, "evil.exe");
    EXPECT_EQ(bob.OnGroupFileMessage(Offer(kCarol, "/tmp/x/plan.xls", 10)), 1);
    EXPECT_EQ(bob.ReceiveList().back()->fileName, "plan.xls");
    EXPECT_EQ(bob.ReceiveList().size(), 2u);
    prompter.AnswerFile(QString());
    QTest::mouseClick(ReceiveWindowOf(kBob)->AcceptButton(), Qt::LeftButton);
    EXPECT_EQ(prompter.Questions().back().text, QDir::home().filePath(QStringLiteral("evil.exe")));
    EXPECT_EQ(ReceiveWindowOf(kBob)->State(), CGroupFileRecvDlg::kOffered) << "closing the save dialog answers nothing";
    EXPECT_TRUE(Sent().empty());
}

TEST_F(GroupFileNetTest, ResumingAFileAtLeastAsLongAsTheOfferAsksToOverwriteInstead)
{
    CGroupFileSender& bob = Join(kBob, "bob");
    const QString existing = dir.filePath("big.bin");
    ASSERT_TRUE(transfertest::WriteRandomFile(existing, 500, 2));
    ASSERT_EQ(bob.OnGroupFileMessage(Offer(kAlice, "big.bin", 400)), 1);
    CGroupFileRecvDlg* receive = ReceiveWindowOf(kBob);
    ASSERT_NE(receive, nullptr);
    prompter.AnswerFile(existing);
    prompter.AnswerMessageBox(IDYES);
    QTimer::singleShot(0, [&] {
        CFileExistDlg* question = nullptr;
        vortest::WaitFor([&] { return (question = qobject_cast<CFileExistDlg*>(QApplication::activeModalWidget())); },
                         5000);
        if (question)
            QTest::mouseClick(question->ContinueButton(), Qt::LeftButton);
    });
    QTest::mouseClick(receive->AcceptButton(), Qt::LeftButton);
    EXPECT_TRUE(BoxTexts().back().startsWith(QStringLiteral("已存在的文件大小已经超过接收文件的总长度")));
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_STREQ(Sent().back().result, "yes");
    EXPECT_EQ(Sent().back().offset, 0u);
    EXPECT_EQ(receive->State(), CGroupFileRecvDlg::kReceiving);

    // Only the offering user steers the transfer.
    DirectTransferRecord control;
    control.src = kCarol;
    Put(control.subcmd, "PUT");
    Put(control.step, "handshake");
    EXPECT_EQ(bob.OnRelayCommand(control), 0);
    Put(control.subcmd, "cancel");
    control.src = kAlice;
    Put(control.random, "no-such-pairing");
    EXPECT_EQ(bob.OnRelayCommand(control), 0);

    // The sender gives up: the window says so and ends.
    GroupFileRecord cancel = Offer(kAlice, "big.bin", 400);
    cancel.isGo = 0;
    Put(cancel.result, "cancel");
    Put(cancel.subcmd, "PUT");
    EXPECT_EQ(bob.OnGroupFileMessage(cancel), 1);
    EXPECT_EQ(receive->State(), CGroupFileRecvDlg::kEnded);
    EXPECT_EQ(receive->StatusText(), QStringLiteral("Someone 终止了文件传输或您接收文件超时!"));
    EXPECT_TRUE(bob.ReceiveList().empty());
}

TEST_F(GroupFileNetTest, LogoutStopsEverythingAndClosingRefusesWhatIsStillOffered)
{
    const QString file = dir.filePath("f.bin");
    ASSERT_TRUE(transfertest::WriteRandomFile(file, 100, 1));
    KnowUsers({{kBob, "bob"}});
    CGroupFileSender& alice = Join(kAlice, "alice");
    CGroupFileSender& bob = Join(kBob, "bob");
    CGroupFileSendDlg* window = SendFrom(alice, file, {kBob}, 1, 1);
    ASSERT_TRUE(WaitReceiveWindow(kBob));
    CGroupFileRecvDlg* receive = ReceiveWindowOf(kBob);

    alice.StopAll();
    EXPECT_EQ(PanelFor(alice, kBob)->StatusText(), QStringLiteral("您已经离线，文件发送停止！\r\n"));
    EXPECT_EQ(window->LabelText(), QStringLiteral("您已经离线,所有发送已经断开!"));
    EXPECT_EQ(window->State(), CGroupFileSendDlg::kFinished);
    bob.StopAll();
    EXPECT_EQ(receive->StatusText(), QStringLiteral("您已经离线!"));
    EXPECT_EQ(receive->RefuseButton()->text(), QStringLiteral("关闭"));
    EXPECT_TRUE(bob.ReceiveList().empty());
    QTest::mouseClick(receive->RefuseButton(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ASSERT_EQ(bob.OnGroupFileMessage(Offer(kCarol, "plan.xls", 10)), 1);
    bob.CloseAll();
    EXPECT_TRUE(bob.ReceiveList().empty());
    EXPECT_EQ(CountSent(kBob, "no"), 1) << "the pending offer is refused";
}

TEST(GroupFileTexts, DurationsAndPercents)
{
    const std::pair<std::int64_t, const char*> durations[] = {
        {0, "0 秒"}, {59, "59 秒"}, {60, "1 分钟 0 秒"}, {3599, "59 分钟 59 秒"}, {3600, "1 小时0 分钟 0 秒"},
        {7384, "2 小时3 分钟 4 秒"},
    };
    for (const auto& [seconds, text] : durations)
        EXPECT_EQ(FormatDuration(seconds), QString::fromUtf8(text)) << seconds;
    EXPECT_EQ(TransferTimeText(5, 1500, 5242880), QStringLiteral("5 秒 (0.0/5.0 MB)"));
    EXPECT_EQ(GroupFilePercent(0, 0), 0);
    EXPECT_EQ(GroupFilePercent(1, 3), 33);
    EXPECT_EQ(GroupFilePercent(4000000000u, 4000000000u), 100);
    EXPECT_EQ(GroupFileModeCode("p2p"), 1);
    EXPECT_EQ(GroupFileModeCode("switch"), 3);
    EXPECT_EQ(GroupFileModeCode("anything"), 2);
}

TEST_F(GroupFileNetTest, Screenshot)
{
    const QString folder = qEnvironmentVariable("VOR_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "VOR_SCREENSHOT_DIR not set";
    const QString file = dir.filePath("秋季面料样本.pdf");
    ASSERT_TRUE(transfertest::WriteRandomFile(file, 2400000, 1));
    KnowUsers({{kBob, "织造厂"}, {kCarol, "印染厂"}, {kDave, "辅料行"}});
    CGroupFileSender& alice = Join(kAlice, "面料采购");
    Join(kBob, "织造厂");
    CGroupFileSendDlg* window = SendFrom(alice, file, {kBob, kCarol, kDave}, 2, 2);
    ASSERT_NE(window, nullptr);
    window->show();
    EXPECT_TRUE(window->grab().save(folder + "/group-file-send.png"));
    ASSERT_TRUE(WaitReceiveWindow(kBob));
    EXPECT_TRUE(ReceiveWindowOf(kBob)->grab().save(folder + "/group-file-recv.png"));
}

} // namespace
