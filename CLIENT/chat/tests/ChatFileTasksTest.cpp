/*
 * Feeds CChatFileTasks with file messages as the peer would send them and with clicks and offers
 * as the user would make them, then checks the request list, the links, the notices and the
 * timers. Peer messages are built as text, read back by ReadNtFileMessage and handed to
 * OnPeerFileMessage, so builder and reader take part in the tests. WindowSide plays the window and
 * records what the tasks ask of it, while FakeTransport keeps what CFileRequestList sends. The
 * tests find link codes by the wording of the link and read the serial of an own offer from its
 * launch message.
 */
#include "ChatDlgTestSupport.h"
#include "ChatFileTasks.h"
#include "ChatFileTasksHost.h"
#include "FakeTimerSource.h"
#include "FileRequestList.h"
#include "GbkText.h"
#include "NtFileBuilders.h"
#include "NtFileMessage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using namespace chattest;

namespace {

// The window's side, recorded: notices in UTF-8, links as "text|code", the codes of links taken away.
class WindowSide : public IChatFileTasksHost {
public:
    // The list is held by reference and must outlive this object.
    explicit WindowSide(CFileRequestList& requests) : m_requests(requests) {}

    std::uint32_t FilePeer() const override { return kPeerUid; }
    bool FilePeerAway() const override { return away; }
    bool FilePeerSignedOut() const override { return signedOut; }
    QString FilePeerName() const override { return QStringLiteral("乙方"); }
    bool FileBroadcasting() const override { return false; }
    CFileRequestList* FileRequests() override { return &m_requests; }
    // There is neither a queue nor an engine here, so the tested paths have to get along with null
    // for both.
    IChatPictureQueue* FileQueue() override { return nullptr; }
    IChatFileTransfers* FileEngine() override { return nullptr; }
    bool PeerTransfersTooOld() override { return false; }
    void AddFileItem(const char*, std::int64_t, std::int32_t, bool) override {}
    void RemoveFileItem(std::int32_t, bool) override {}
    int FileItemCount() override { return 0; }
    void CancelFileItems() override {}
    void ShowFileNotice(const std::string& text) override { notices.push_back(GbkToUtf8(text)); }
    void AppendFileNotice(const std::string&) override {}
    // The link is recorded under its code alone, while the returned address also carries six
    // zeros, the peer's uid and the choice letter. Tests therefore compare codes, not addresses.
    std::string InsertFileLink(const std::string& text, const char* code, char choice) override
    {
        links.push_back(GbkToUtf8(text) + "|" + code);
        return std::string("app:") + code + "000000" + std::to_string(kPeerUid) + choice;
    }
    void RemoveFileLinks(const char* code) override { removed.insert(code); }
    void RemoveRequestLinks(const char*) override {}
    void FocusFileInput() override {}
    // An asking touch adds ten and a plain one adds one, so a single number tells them apart: 10
    // is one asking touch, 11 is one of each.
    void TouchFilePeer(bool asking) override { touches += asking ? 10 : 1; }
    void TellEmptyFile() override {}
    int ChooseSavePath(const char*, std::int64_t, std::string*, std::int64_t*) override { return 0; }
    // A set holds an id once however often its timer is started, so count() answers only whether
    // the timer runs. The interval is not recorded.
    void SetFileTimer(UINT_PTR id, UINT) override { timers.insert(id); }
    void KillFileTimer(UINT_PTR id) override { timers.erase(id); }
    bool UsesOlderExchange() override { return false; }
    int OfferOverOlderExchange() override { return 1; }
    void StopExchangeOnSignOut() override { ++exchangeStops; }
    void SettlePeerLink() override { ++settled; }

    // The code of the last link with that text.
    std::string CodeOf(const std::string& text) const
    {
        // Searched from the newest link back, because several offers may put the same wording into
        // the view.
        for (auto it = links.rbegin(); it != links.rend(); ++it) {
            // The bar is part of the comparison, so a longer wording that merely begins with the
            // text does not match.
            if (it->compare(0, text.size() + 1, text + "|") == 0)
                return it->substr(text.size() + 1);
        }
        // An unknown wording gives an empty code. A test that goes on to use the code should check
        // for that first, or it may compare two empty strings.
        return {};
    }

    bool away = false;
    bool signedOut = false;
    int touches = 0;
    int exchangeStops = 0;
    int settled = 0;
    std::vector<std::string> notices;
    std::vector<std::string> links;
    // As a set it shows which links went, but neither their order nor a link that was taken away
    // twice.
    std::set<std::string> removed;
    std::set<UINT_PTR> timers;

private:
    CFileRequestList& m_requests;
};

// The transport is kept as a plain pointer and has to live as long as the list made from these
// links.
CFileRequestList::Links RequestLinks(IChatTransport& transport)
{
    CFileRequestList::Links links;
    links.transport = &transport;
    links.ownUid = kOwnUid;
    links.peerUid = kPeerUid;
    // Each call gives the same 7, so this source cannot be used to tell two requests apart.
    links.nextSerial = [] { return 7u; };
    links.transfers = [] { return nullptr; };
    return links;
}

class ChatFileTasksTest : public ::testing::Test {
protected:
    // A message the reader rejects fails here. ASSERT_TRUE leaves only this function, so the
    // calling test runs on without the message having been delivered.
    void Deliver(const char* message)
    {
        NtFileMessage read;
        ASSERT_TRUE(ReadNtFileMessage(message, read)) << message;
        m_files.OnPeerFileMessage(read);
    }

    // The peer's uid stands before the own one, since the message travels from the peer to us. The
    // serial is the peer's number for the offer, and PeerCancels must repeat it.
    void PeerOffers(const char* name, std::uint64_t total, std::int32_t serial)
    {
        char message[CMD_MSG_BUFFER_SIZE];
        ASSERT_TRUE(BuildNtFileLaunch("1", kPeerUid, kOwnUid, name, total, serial, "v0.01", message, sizeof message));
        Deliver(message);
    }

    // sendSerial has to be what Offer returned, for it ties the answer to the waiting request. The
    // offset is checked against the size of the offered file.
    void PeerAnswers(std::int32_t sendSerial, std::uint64_t offset, const char* result)
    {
        char message[CMD_MSG_BUFFER_SIZE];
        ASSERT_TRUE(BuildNtFileLaunchAnswer("1", kPeerUid, kOwnUid, 3, sendSerial, offset, "v0.01", result, message,
                                            sizeof message));
        Deliver(message);
    }

    void PeerCancels(std::int32_t serial)
    {
        char message[CMD_MSG_BUFFER_SIZE];
        ASSERT_TRUE(BuildNtFileCancel("1", kPeerUid, kOwnUid, serial, "request", message, sizeof message));
        Deliver(message);
    }

    // Offers a file of size bytes in the user's folder; the serial of the offer.
    std::int32_t Offer(qint64 size)
    {
        // The same path serves each offer, so a later call overwrites the file with the new size.
        const QString path = QDir(m_home.path()).filePath(QStringLiteral("plan.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'x'));
        file.close();
        // Compared with the count before, not with a fixed one, since earlier offers may still be
        // in the list.
        const std::size_t before = m_requests.SendCount();
        EXPECT_EQ(m_files.OfferFile(QStringToGbk(path).c_str(), false), 1);
        EXPECT_EQ(m_requests.SendCount(), before + 1);
        const std::vector<std::string> launches = Sent("launch");
        // The newest launch belongs to the offer just made. Without any launch the result is 0,
        // and the vector is not touched.
        return launches.empty() ? 0 : std::atoi(Field(launches.back(), "sendsn").c_str());
    }

    // Picks the file messages with this subcommand and returns copies in the order they were sent.
    std::vector<std::string> Sent(const char* subcmd) const
    {
        std::vector<std::string> found;
        for (const std::string& message : m_transport.sent) {
            if (Field(message, "cmd") == "NTFile" && Field(message, "subcmd") == subcmd)
                found.push_back(message);
        }
        return found;
    }

    QTemporaryDir m_home;
    CFakeTimerSource m_clock{1000};
    FakeTransport m_transport;
    // Members are built in the order they are declared: the list needs the transport, the window
    // needs the list, and the tasks need the window. Moving one up would hand out a reference to
    // something not yet built; destruction runs the other way round.
    CFileRequestList m_requests{RequestLinks(m_transport)};
    WindowSide m_window{m_requests};
    CChatFileTasks m_files{m_window};
};

} // namespace

TEST_F(ChatFileTasksTest, ThePeersOfferWaitsWithTwoLinksUntilItsCancelTakesThemAway)
{
    PeerOffers("a.txt", 2048, 41);
    ASSERT_EQ(m_requests.RecvCount(), 1u);
    const std::string accept = m_window.CodeOf("接收");
    const std::string refuse = m_window.CodeOf("谢绝");
    ASSERT_FALSE(accept.empty());
    // The code is what tells a click on one link from a click on the other, so the two may not
    // share one.
    ASSERT_NE(accept, refuse);
    // One offer counts as two tasks, one for each link.
    EXPECT_EQ(m_files.FileTaskCount(), 2u);
    EXPECT_EQ(m_window.touches, 10) << "the asking peer is touched";
    // The repeat has the same serial, 41, and must add neither a request nor a second pair of
    // links.
    PeerOffers("a.txt", 2048, 41);
    EXPECT_EQ(m_files.FileTaskCount(), 2u) << "an offer that came twice is taken once";

    PeerCancels(41);
    EXPECT_EQ(m_requests.RecvCount(), 0u);
    EXPECT_EQ(m_files.FileTaskCount(), 0u);
    // Comparing the whole set shows that both links went and no other link did.
    EXPECT_EQ(m_window.removed, (std::set<std::string>{accept, refuse}));
    EXPECT_EQ(m_window.notices.back(), "对方已经取消了文件“a.txt”的发送请求。\r\n");
}

TEST_F(ChatFileTasksTest, RefusingThroughTheLinkDropsTheOfferAndBothLinks)
{
    PeerOffers("b.txt", 10, 42);
    const std::string refuse = m_window.CodeOf("谢绝");
    const std::string accept = m_window.CodeOf("接收");
    // A click hands over the code twice, as a number and as text, so both have to come from the
    // same link.
    m_files.OnFileTaskLink(std::atol(refuse.c_str()), refuse.c_str());
    EXPECT_EQ(m_requests.RecvCount(), 0u);
    EXPECT_EQ(m_files.FileTaskCount(), 0u);
    EXPECT_EQ(m_window.removed, (std::set<std::string>{accept, refuse}));
    EXPECT_EQ(m_window.notices.back(), "您谢绝接收对方的文件“b.txt”。\r\n");
}

TEST_F(ChatFileTasksTest, ThePeersAnswerToAnOfferIsTakenOnlyWhenItReads)
{
    // The file has 4000 bytes. An offset of 5000 lies past its end and "maybe" is no known result,
    // so both answers are ignored and the offer waits on. An offset of 1000 with "yes" ends the
    // wait and settles the peer link once; "no" ends it without settling.
    const struct {
        const char* name;
        std::uint64_t offset;
        const char* result;
        bool offerStays;
        int settled;
    } cases[] = {
        {"offset past the end", 5000, "yes", true, 0},
        {"unknown result", 0, "maybe", true, 0},
        {"continued", 1000, "yes", false, 1},
        {"refused", 0, "no", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The window lives through the whole loop, so its counter starts again for each case.
        m_window.settled = 0;
        const std::int32_t serial = Offer(4000);
        PeerAnswers(serial, c.offset, c.result);
        EXPECT_EQ(m_requests.FindSendRequest(serial) != nullptr, c.offerStays);
        EXPECT_EQ(m_window.settled, c.settled);
        // An ignored answer leaves the offer in the list; it is removed so that the next case
        // starts without it.
        if (m_requests.FindSendRequest(serial))
            m_requests.RemoveSendRequest(serial);
    }
}

TEST_F(ChatFileTasksTest, AnOfferToAnAwayPeerIsWithdrawnWhenItsWaitIsOver)
{
    m_window.away = true;
    const std::int32_t serial = Offer(100);
    // An offer to an away peer starts the expiry timer at once. The tests call ExpireFileOffers
    // themselves in place of the timer.
    ASSERT_EQ(m_window.timers.count(CChatDlgIds::TIMER_FILE_OFFERS), 1u);
    const std::string cancel = m_window.CodeOf("取消");
    // One tick short of the wait nothing may happen; the further tick below reaches it exactly and
    // must be enough. This pins the limit as inclusive.
    m_clock.Advance(CChatDlgIds::kAwayOfferWait - 1);
    m_files.ExpireFileOffers();
    EXPECT_TRUE(Sent("cancel").empty());
    EXPECT_EQ(m_window.timers.count(CChatDlgIds::TIMER_FILE_OFFERS), 1u);
    m_clock.Advance(1);
    m_files.ExpireFileOffers();
    ASSERT_EQ(Sent("cancel").size(), 1u);
    EXPECT_EQ(Field(Sent("cancel")[0], "status"), "request");
    EXPECT_EQ(m_requests.FindSendRequest(serial), nullptr);
    EXPECT_EQ(m_window.removed, std::set<std::string>{cancel});
    EXPECT_EQ(m_files.FileTaskCount(), 0u);
    // With the last waiting offer gone there is nothing left to expire, so the timer must be
    // stopped too.
    EXPECT_EQ(m_window.timers.count(CChatDlgIds::TIMER_FILE_OFFERS), 0u);
}

TEST_F(ChatFileTasksTest, SigningOutWithThePeerGoneTurnsTheOfferLinksPlainButKeepsTheOpenLinks)
{
    // The links for opening a received file count as tasks as well, but they depend on no peer and
    // must survive the sign-out.
    m_files.OfferOpenLinks(QStringToGbk(QDir(m_home.path()).filePath(QStringLiteral("got.txt"))).c_str());
    const std::size_t openLinks = m_files.FileTaskCount();
    ASSERT_EQ(openLinks, 2u);
    PeerOffers("c.txt", 10, 43);
    const std::string accept = m_window.CodeOf("接收");
    // The first call comes while the peer is still signed in and must leave the offer alone. The
    // same call takes its links away once signedOut is set.
    m_files.OnLogoutStopTransfer();
    EXPECT_EQ(m_files.FileTaskCount(), openLinks + 2) << "the peer is still here";
    m_window.signedOut = true;
    m_files.OnLogoutStopTransfer();
    EXPECT_EQ(m_files.FileTaskCount(), openLinks);
    EXPECT_EQ(m_window.removed.count(accept), 1u);
    EXPECT_EQ(m_window.removed.count(m_window.CodeOf("打开文件")), 0u);
    EXPECT_EQ(m_requests.RecvCount(), 0u);
    // Two calls were made but the count is one, so just one of them stopped the exchange.
    EXPECT_EQ(m_window.exchangeStops, 1);
}
