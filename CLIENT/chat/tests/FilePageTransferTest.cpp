#include "ChatFileTransfers.h"
#include "ChatSubPage.h"
#include "FilePage.h"
#include "ManagerPair.h"
#include "SideTestFakes.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTemporaryDir>

#include <algorithm>

using transfertest::kUidA;
using transfertest::kUidB;
using transfertest::ManagerPair;

namespace {

std::unique_ptr<CChatSubPage> MakeSidePage(sidetest::FakeOwner& owner, std::uint32_t peer)
{
    auto side = std::make_unique<CChatSubPage>(&owner);
    side->SetPeerUid(peer);
    side->SetPageRect(0, 0, 143, 420);
    side->Create();
    return side;
}

int Count(const std::vector<std::string>& texts, const std::string& text)
{
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

// Two users' transfer engines move a real file over 127.0.0.1 while each user's file page polls its own.
TEST(FilePageTransfer, AFiveMegabyteFileShowsRisingProgressAndEndsWithOneNotice)
{
    constexpr std::uint32_t kSize = 5 * 1024 * 1024;
    QTemporaryDir dir;
    const QString sent = dir.filePath(QStringLiteral("sent.bin"));
    const QString got = dir.filePath(QStringLiteral("got.bin"));
    ASSERT_TRUE(transfertest::WriteRandomFile(sent, kSize, 52));

    ManagerPair pair(transfertest::ClosedPort());
    pair.Direct();
    CEngineFileTransfers engineA(pair.a);
    CEngineFileTransfers engineB(pair.b);
    sidetest::FakeOwner ownerA;
    sidetest::FakeOwner ownerB;
    ownerA.transfers = &engineA;
    ownerB.transfers = &engineB;
    auto sideA = MakeSidePage(ownerA, kUidB);
    auto sideB = MakeSidePage(ownerB, kUidA);

    ASSERT_NE(pair.a.AddSendFile(kUidB, 7, sent.toStdString().c_str(), 0, kSize, 0), nullptr);
    ASSERT_EQ(pair.b.AddRecvFile(kUidA, 7, got.toStdString().c_str(), kSize, 0, 0), 1);
    sideA->AddSendFile(sent.toStdString().c_str(), kSize, kUidB, 7);
    sideB->AddRecvFile(got.toStdString().c_str(), kSize, kUidA, 7);
    QPointer<CFileTransSubPage> receiving = sideB->FilePage()->DirectItems().at(0);

    std::vector<int> progress;
    const bool ended = pair.PumpUntil(
        [&] {
            if (receiving && (progress.empty() || progress.back() != receiving->Progress()))
                progress.push_back(receiving->Progress());
            return sideA->GetFileCount() == 0 && sideB->GetFileCount() == 0;
        },
        60000);
    ASSERT_TRUE(ended) << pair.b.GetRecvFileBytesDone(kUidA, 7);

    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_TRUE(std::any_of(progress.begin(), progress.end(), [](int p) { return p > 0 && p < 100; }))
        << "the bar shows the file on its way";
    EXPECT_EQ(Count(ownerA.notices, "发送文件“sent.bin”成功。\r\n"), 1);
    EXPECT_EQ(Count(ownerB.notices, "接收文件成功，文件已经保存到“" + got.toStdString() + "”。"), 1);
    EXPECT_EQ(ownerB.opened, std::vector<std::string>{got.toStdString()});
    EXPECT_EQ(transfertest::Md5(got), transfertest::Md5(sent));
}

} // namespace
