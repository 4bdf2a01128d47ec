// A group file send between three programs signed in to the scripted server: this test program is alice,
// owner of a group with a long Chinese name, who sends from the group's chat window with the real group library; copies
// of it are bob, who takes the file through relay_server.py and later resumes a cut copy of it, and carol, who refuses.
// Dave, the group's fourth member, counts as online but runs no program, so he never answers. The file and both folders
// have Chinese names, as on a Chinese desktop.

#include "ClusterListPanel.h"
#include "ClusterManager.h"
#include "ClusterRecord.h"
#include "ContactsArea.h"
#include "FileExistDlg.h"
#include "GroupFileController.h"
#include "GroupFilePickPanel.h"
#include "GroupFileRecvDlg.h"
#include "GroupFileSendDlg.h"
#include "GroupFileSendPanel.h"
#include "GroupFileSender.h"
#include "GroupLibraryBinding.h"
#include "MyButton.h"
#include "SeveralUsers.h"
#include "TransferTestFiles.h"
#include "TreeCtrlEx.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <set>

using namespace shelltest;
using transfertest::Md5;

namespace {

constexpr std::uint32_t kBob = 10002;
constexpr std::uint32_t kCarol = 10003;
constexpr std::uint32_t kDave = 10004;
constexpr std::uint32_t kGroup = 801;
constexpr qint64 kSize = qint64{5} * 1024 * 1024;
// Alice's file, and where bob keeps it.
constexpr char kSent[] = "样品资料/春季样品 (1).bin";
constexpr char kSaved[] = "收货/春季样品 (1).bin";
// Bob's copy is cut to this before the file is offered again.
constexpr qint64 kKept = 2 * 1024 * 1024 + 3;
constexpr int kWaitMinutes = 5;
constexpr char kPortVariable[] = "VOR_GROUP_FILES_PORT";
constexpr char kRelayVariable[] = "VOR_GROUP_FILES_RELAY";

const char kLists[] = R"({"users": {
  "10001": {"contacts": [{"uid": 10002, "nick": "bob"}, {"uid": 10003, "nick": "carol"},
                         {"uid": 10004, "nick": "dave"}],
            "info": {"10001": {"nick": "alice", "isGSF": "true", "maxGSF": "10"}}},
  "10002": {"contacts": [{"uid": 10001, "nick": "alice"}], "info": {"10002": {"nick": "bob"}}},
  "10003": {"contacts": [{"uid": 10001, "nick": "alice"}], "info": {"10003": {"nick": "carol"}}}
},
"clusters": [{"majorid": 801, "minorid": 1, "title": "面料采购群 春季联合订货", "owner": 10001,
              "members": [10001, 10002, 10003, 10004], "present": [10004]}]})";

std::string BinFile(const char* name)
{
    return std::string(VOR_BIN_DIR) + "/" + name;
}

class GroupFilesThreeClientsTest : public SeveralUsersTest {
protected:
    void TearDown() override
    {
        m_dlg.reset();
        binding.Stop();
        SeveralUsersTest::TearDown();
    }

    QString Path(const char* name) const { return QDir(m_home.path()).filePath(QString::fromUtf8(name)); }

    SecondUser Start(quint16 serverPort, int relayPort, const char* side)
    {
        return SecondUser(kPortVariable, serverPort,
                          QStringLiteral("GroupFilesThreeClientsTest.") + QString::fromLatin1(side),
                          {{QString::fromLatin1(kRelayVariable), QString::number(relayPort)}});
    }

    // A copy's start: signed in as uid with the program's own peer services, which learn the file relay
    // from the server (a receiver connects to no other, whatever the sender names).
    void SignInAsCopy(const char* uid)
    {
        SignIn(static_cast<quint16>(qgetenv(kPortVariable).toUInt()), uid, qEnvironmentVariableIntValue(kRelayVariable));
    }

    CGroupFileSender* Sender() { return dlg().GroupFiles().GroupFileSender(); }

    // The receive window of an offer not yet answered.
    CGroupFileRecvDlg* OpenOffer()
    {
        if (!Sender())
            return nullptr;
        for (const auto& record : Sender()->ReceiveList()) {
            auto* window = qobject_cast<CGroupFileRecvDlg*>(record->panel.data());
            if (window && window->State() == CGroupFileRecvDlg::kOffered)
                return window;
        }
        return nullptr;
    }

    // Alice's side: signed in with the group library, the group's members known with their presence.
    void SignInAsOwner(quint16 port, int relayPort)
    {
        ASSERT_TRUE(binding.Load());
        ASSERT_NO_FATAL_FAILURE(SignIn(port, "10001", relayPort, &binding));
        ASSERT_EQ(dlg().m_ownUser.isGSF, 1u);
        ASSERT_TRUE(Pump([&] { return MembersOnline(); })) << "the group's members with their presence";
    }

    // The other members shown online are those of the set, the others offline.
    bool MembersOnline(const std::set<std::uint32_t>& online = {kBob, kCarol, kDave})
    {
        const ClusterRecord* group = Group();
        if (!group || group->members.size() != 4)
            return false;
        for (const auto& member : group->members)
            if (member->uid != 10001 && (RecordText(member->status) == "online") != (online.count(member->uid) != 0))
                return false;
        return true;
    }

    ClusterRecord* Group()
    {
        return binding.Manager() ? binding.Entries()->ClusterManager_FindCluster(binding.Manager(), kGroup, 1)
                                 : nullptr;
    }

    // The group's chat window, opened with a double click in the group list; then its "群发文件" button.
    CGroupFileSendDlg* OpenSendWindow(const std::set<std::uint32_t>& online = {kBob, kCarol, kDave})
    {
        CClusterListPanel* panel = dlg().ContactsArea().GroupListPanel();
        if (!panel || !panel->GroupItem(kGroup, 1))
            return nullptr;
        dlg().show();
        panel->show();
        CTreeCtrlEx& tree = *panel->Tree();
        QTreeWidgetItem* item = panel->GroupItem(kGroup, 1);
        tree.scrollToItem(item);
        const QRect place = tree.visualItemRect(item);
        EXPECT_FALSE(place.isEmpty()) << "the group is on view";
        UserDoubleClick(tree.viewport(), place.center());
        QWidget* chat = Group() ? Group()->chatWindow.data() : nullptr;
        // The window asks for the members' presence afresh.
        if (!chat || !Pump([&] { return MembersOnline(online); }))
            return nullptr;
        auto* button = chat->findChild<QAbstractButton*>(QStringLiteral("tool5023"));
        if (!button || !button->isVisible())
            return nullptr;
        QTest::mouseClick(button, Qt::LeftButton);
        return Sender() ? Sender()->SendWindow() : nullptr;
    }

    static QTreeWidgetItem* Child(QTreeWidget* tree, std::uint32_t uid)
    {
        QTreeWidgetItem* root = tree->topLevelItem(0);
        for (int i = 0; root && i < root->childCount(); ++i)
            if (root->child(i)->data(0, Qt::UserRole).toUInt() == uid)
                return root->child(i);
        return nullptr;
    }

    // Space on the item, as the user toggles a check box from the keyboard.
    static void Toggle(QTreeWidget* tree, QTreeWidgetItem* item)
    {
        tree->setCurrentItem(item);
        QTest::keyClick(tree, Qt::Key_Space);
    }

    // The tree looks at the checks 10 ms after a change: until then a check may still be undone.
    bool CheckedAfterALook(QTreeWidget* tree, std::initializer_list<std::uint32_t> uids)
    {
        const DWORD looked = timers.GetTickCount() + 10;
        return Pump([&] {
            if (timers.GetTickCount() < looked)
                return false;
            for (std::uint32_t uid : uids)
                if (!Child(tree, uid) || Child(tree, uid)->checkState(0) != Qt::Checked)
                    return false;
            return true;
        });
    }

    // The file picked with the browse button, five minutes' wait and three at once chosen from the keyboard,
    // then "发送".
    void ChooseAndSend(CGroupFileSendDlg& window, const QString& path)
    {
        prompter.AnswerFile(path);
        QTest::mouseClick(window.PickPanel()->BrowseButton(), Qt::LeftButton);
        QTest::keyClick(window.PickPanel()->WaitList(), Qt::Key_End);
        QTest::keyClick(window.PickPanel()->ParallelList(), Qt::Key_End);
        QTest::mouseClick(window.SendButton(), Qt::LeftButton);
    }

    CGroupFileSendPanel* PanelFor(std::uint32_t uid)
    {
        GroupFileTransfer* record = Sender() ? Sender()->FindSend(uid, 1) : nullptr;
        return record && Sender()->SendWindow() ? Sender()->SendWindow()->PanelOf(*record) : nullptr;
    }

    QString StatusOf(std::uint32_t uid)
    {
        CGroupFileSendPanel* panel = PanelFor(uid);
        return panel ? panel->StatusText() : QString();
    }

    static QString QueueText(CGroupFileSendDlg& window, std::uint32_t uid)
    {
        QTreeWidgetItem* item = Child(window.QueueTree(), uid);
        return item ? item->text(0) : QString();
    }

    // The relayed "groupfile" messages the server passed on from alice to uid with that result.
    static int Relayed(ServerLog& log, std::uint32_t uid, const char* result)
    {
        int count = 0;
        const std::string to = "-dst '" + std::to_string(uid) + "'";
        const std::string with = std::string("-result '") + result + "'";
        for (const std::string& msg : ReceivedStarting(log, "SWH"))
            count += msg.find("-cmd 'groupfile'") != std::string::npos && msg.find(to) != std::string::npos
                             && msg.find(with) != std::string::npos
                         ? 1
                         : 0;
        return count;
    }

    // "接收" with the save path and, when the file-exists dialog comes, its "断点续传"; whether it came.
    bool Accept(CGroupFileRecvDlg& offer, const QString& path)
    {
        prompter.AnswerFile(path);
        bool asked = false;
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto* question = qobject_cast<CFileExistDlg*>(QApplication::activeModalWidget());
            if (!question)
                return;
            watcher.stop();
            asked = true;
            EXPECT_EQ(question->ContinueButton()->text(), QStringLiteral("断点续传"));
            QTest::mouseClick(question->ContinueButton(), Qt::LeftButton);
        });
        watcher.start(10);
        QTest::mouseClick(offer.AcceptButton(), Qt::LeftButton);
        return asked;
    }

    CGroupLibraryBinding binding{{BinFile("libVorgrp.so")}};
};

} // namespace

TEST_F(GroupFilesThreeClientsTest, OneTakesTheFileOneRefusesOneNeverAnswersAndATakerResumesACutCopy)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(Path(kSent)).path()));
    ASSERT_TRUE(transfertest::WriteRandomFile(Path(kSent), kSize, 65));
    vortest::Fixture relay("relay_server.py", {"--lifetime", "300"});
    ASSERT_TRUE(relay.started());
    vortest::Fixture server("main_server.py", {"--udp", "--lists", WriteLists(m_home, kLists), "--tran-port",
                                               QString::number(relay.port()), "--lifetime", "300"});
    ASSERT_TRUE(server.started());
    ServerLog serverLog(server);
    vortest::FixtureLog relayLog(relay);
    SecondUser bob = Start(server.port(), relay.port(), "BobsSide");
    SecondUser carol = Start(server.port(), relay.port(), "CarolsSide");
    ASSERT_TRUE(bob.WaitSaid("BOB READY")) << bob.Output();
    ASSERT_TRUE(carol.WaitSaid("CAROL READY")) << carol.Output();
    ASSERT_NO_FATAL_FAILURE(SignInAsOwner(server.port(), relay.port()));

    CGroupFileSendDlg* window = OpenSendWindow();
    ASSERT_NE(window, nullptr);
    QTreeWidget* recipients = window->RecipientTree();
    std::set<std::uint32_t> offered;
    for (std::uint32_t uid : {kBob, kCarol, kDave})
        if (Child(recipients, uid))
            offered.insert(uid);
    EXPECT_EQ(offered, (std::set<std::uint32_t>{kBob, kCarol, kDave}));
    EXPECT_EQ(recipients->topLevelItem(0)->childCount(), 3) << "never oneself";
    EXPECT_GE(recipients->columnWidth(0), static_cast<QAbstractItemView*>(recipients)->sizeHintForColumn(0))
        << "the group's row is not cut";
    Toggle(recipients, recipients->topLevelItem(0));
    ASSERT_TRUE(CheckedAfterALook(recipients, {kBob, kCarol, kDave}));
    ChooseAndSend(*window, Path(kSent));
    ASSERT_EQ(window->State(), CGroupFileSendDlg::kSending) << (prompter.Questions().empty() ? std::string()
                                                              : prompter.Questions().back().text.toStdString());
    EXPECT_EQ(window->LabelText(), QStringLiteral("待发送人员(0/3)："));
    EXPECT_EQ(Sender()->Settings().waitMinutes, kWaitMinutes);
    EXPECT_EQ(Sender()->Settings().parallel, 3);

    // Carol refuses; bob takes the file through the relay.
    ASSERT_TRUE(Pump([&] { return StatusOf(kCarol) == QStringLiteral("对方拒绝接收文件！\r\n"); })) << carol.Output();
    EXPECT_TRUE(QueueText(*window, kCarol).endsWith(QStringLiteral("(拒绝接收)")))
        << QueueText(*window, kCarol).toStdString();
    ASSERT_TRUE(Pump([&] { return StatusOf(kBob) == QStringLiteral("向对方发送文件成功！\r\n") || bob.Ended(); },
                     180000))
        << StatusOf(kBob).toStdString() << bob.Output();
    ASSERT_TRUE(bob.WaitSaid("BOB GOT")) << bob.Output();
    EXPECT_NE(bob.Output().find("BOB GOT " + Md5(Path(kSent)).toStdString()), std::string::npos) << bob.Output();
    EXPECT_TRUE(carol.EndedWell("CAROL DONE")) << carol.Output();
    // The relay was told the bare names in GBK, never a folder.
    const auto opened = [&](const QByteArray& start) {
        const auto& lines = relayLog.Lines();
        return std::any_of(lines.begin(), lines.end(), [&](const QByteArray& line) {
            return line.startsWith(start)
                && line.endsWith(QByteArray(" ") + QFileInfo(Path(kSent)).fileName().toUtf8());
        });
    };
    EXPECT_TRUE(opened("OPEN PUT ") && opened("OPEN GET "));

    // Dave is still asked; his five minutes pass on the fake clock, a second a step, and he is withdrawn.
    ASSERT_NE(Sender()->FindSend(kDave, 1), nullptr);
    EXPECT_EQ(Sender()->FindSend(kDave, 1)->state, GFS_WAITING);
    EXPECT_EQ(Relayed(serverLog, kDave, "cancel"), 0);
    ASSERT_TRUE(
        Pace([&] { return window->State() == CGroupFileSendDlg::kFinished; }, [] { return DWORD{1000}; }, 120000));
    EXPECT_EQ(StatusOf(kDave), QStringLiteral("等待对方接收文件超时！\r\n"));
    EXPECT_TRUE(QueueText(*window, kDave).endsWith(QStringLiteral("(接收超时)")))
        << QueueText(*window, kDave).toStdString();
    EXPECT_TRUE(WaitFor([&] { return Relayed(serverLog, kDave, "cancel") == 1; }));
    EXPECT_TRUE(dlg().IsLoginDone()) << "still signed in";
    EXPECT_EQ(window->LabelText(), QStringLiteral("群发文件结束!"));

    // "完成" closes the finished window; the file is offered to bob again, who has cut his copy.
    ASSERT_TRUE(bob.WaitSaid("BOB CUT")) << bob.Output();
    QTest::mouseClick(window->CancelButton(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(Sender()->SendWindow(), nullptr);
    // Carol's program has ended: she is offline now.
    window = OpenSendWindow({kBob, kDave});
    ASSERT_NE(window, nullptr);
    ASSERT_NE(Child(window->RecipientTree(), kBob), nullptr);
    Toggle(window->RecipientTree(), Child(window->RecipientTree(), kBob));
    ASSERT_TRUE(CheckedAfterALook(window->RecipientTree(), {kBob}));
    ChooseAndSend(*window, Path(kSent));
    ASSERT_EQ(window->State(), CGroupFileSendDlg::kSending);
    ASSERT_TRUE(Pump([&] { return window->State() == CGroupFileSendDlg::kFinished || bob.Ended(); }, 180000))
        << bob.Output();
    EXPECT_EQ(StatusOf(kBob), QStringLiteral("向对方发送文件成功！\r\n"));
    EXPECT_EQ(Sender()->FindSend(kBob, 1)->resumeOffset, static_cast<std::uint32_t>(kKept));
    ASSERT_TRUE(bob.EndedWell()) << bob.Output();
    EXPECT_NE(bob.Output().find("BOB RESUMED " + Md5(Path(kSent)).toStdString()), std::string::npos) << bob.Output();
    // The second time the relay never carried what bob kept (its count may miss the last bytes in flight
    // when a side closes).
    const QByteArray first = relayLog.WaitLine("CLOSED ");
    const QByteArray second = relayLog.WaitLine("CLOSED ");
    EXPECT_GT(first.split(' ').value(2).toLongLong(), kSize - kKept) << first.constData();
    EXPECT_GT(second.split(' ').value(2).toLongLong(), 0) << second.constData();
    EXPECT_LE(second.split(' ').value(2).toLongLong(), kSize - kKept) << second.constData();
}

TEST_F(GroupFilesThreeClientsTest, BobsSide)
{
    if (qgetenv(kPortVariable).isEmpty())
        GTEST_SKIP() << "runs only as a copy in the group file test";
    ASSERT_NO_FATAL_FAILURE(SignInAsCopy("10002"));
    Say("BOB READY");
    const QString saved = Path(kSaved);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(saved).path()));
    CGroupFileRecvDlg* offer = nullptr;
    ASSERT_TRUE(Pump([&] { return (offer = OpenOffer()) != nullptr; }, 120000));
    EXPECT_EQ(offer->windowTitle(), QStringLiteral("接收来自 alice 的文件 春季样品 (1).bin"));
    EXPECT_FALSE(Accept(*offer, saved)) << "no copy yet: nothing to ask";
    QPointer<CGroupFileRecvDlg> first = offer;
    ASSERT_TRUE(Pump([&] { return !first || first->State() == CGroupFileRecvDlg::kEnded; }, 180000));
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->StatusText(), QStringLiteral("文件接收成功 。\r\n"));
    Say("BOB GOT " + Md5(saved));

    ASSERT_TRUE(QFile::resize(saved, kKept));
    Say("BOB CUT");
    ASSERT_TRUE(Pump([&] { return (offer = OpenOffer()) != nullptr; }, 180000));
    EXPECT_TRUE(Accept(*offer, saved)) << "the copy on disk is offered to be resumed";
    QPointer<CGroupFileRecvDlg> second = offer;
    ASSERT_TRUE(Pump([&] { return !second || second->State() == CGroupFileRecvDlg::kEnded; }, 180000));
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(second->StatusText(), QStringLiteral("文件接收成功 。\r\n"));
    Say("BOB RESUMED " + Md5(saved));
    if (!HasFailure())
        Say("BOB DONE");
}

TEST_F(GroupFilesThreeClientsTest, CarolsSide)
{
    if (qgetenv(kPortVariable).isEmpty())
        GTEST_SKIP() << "runs only as a copy in the group file test";
    ASSERT_NO_FATAL_FAILURE(SignInAsCopy("10003"));
    Say("CAROL READY");
    CGroupFileRecvDlg* offer = nullptr;
    ASSERT_TRUE(Pump([&] { return (offer = OpenOffer()) != nullptr; }, 120000));
    QPointer<CGroupFileRecvDlg> window = offer;
    prompter.AnswerMessageBox(IDYES);
    QTest::mouseClick(offer->RefuseButton(), Qt::LeftButton);
    EXPECT_EQ(prompter.Questions().back().text, QStringLiteral("您确定要拒绝接收文件并关闭接收窗口吗？"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(Sender()->ReceiveList().empty());
    if (!HasFailure())
        Say("CAROL DONE");
}
