/*
 * Sends whole files through the scripted relay on loopback and checks the result each side
 * reports. A start call returns 1 before the outcome is known, even when the transfer is bound to
 * fail, and the outcome arrives later through the callback. Each test therefore polls a Results
 * object, declared before the transfers so that it outlives them.
 */
#include "CTcpSwhFile.h"
#include "FixtureLog.h"
#include "TransferTestFiles.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

using transfertest::Md5;

constexpr std::uint32_t kUploader = 10001;
constexpr std::uint32_t kDownloader = 10002;

// The results an object reported, in order.
struct Results {
    // 0 means nothing reported yet, so this relies on result codes other than 0.
    std::atomic<int> first{ 0 };
    std::atomic<int> count{ 0 };

    CTcpSwhFile::Callback Callback()
    {
        return [this](CTcpSwhFile*, void*, int result) {
            int none = 0;
            // Stores the result only while first is still 0, so later reports leave it alone. A
            // failed exchange overwrites none, which is why it is a fresh local in each call.
            first.compare_exchange_strong(none, result);
            // Raised after first is stored: a test that sees a count above 0 also finds the
            // result.
            ++count;
        };
    }
};

class TcpSwhFileTest : public ::testing::Test {
protected:
    QString Path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)); }
    std::string Local(const char* name) const { return Path(name).toStdString(); }

private:
    // Removes the directory and its files when the fixture goes, after the transfers local to the
    // test body.
    QTemporaryDir m_dir;
};

TEST_F(TcpSwhFileTest, UploadAndDownloadMeetAtTheRelay)
{
    constexpr qint64 kSize = 9001;
    ASSERT_TRUE(transfertest::WriteRandomFile(Path("portrait.gif"), kSize, 107));
    vortest::Fixture relay("relay_server.py");
    ASSERT_TRUE(relay.started());
    Results up;
    Results down;
    CTcpSwhFile upload;
    CTcpSwhFile download;
    // Both sides give the same tag and mirrored uids. Only the download is told the size; the
    // upload's 9001 in the relay's report comes from the file.
    ASSERT_EQ(upload.StartUpload(kUploader, kDownloader, "127.0.0.1", relay.port(), "tag-107",
                                 Local("portrait.gif").c_str(), up.Callback(), nullptr),
              1);
    ASSERT_EQ(download.StartDownload(kDownloader, kUploader, "127.0.0.1", relay.port(), "tag-107",
                                     Local("copy.gif").c_str(), kSize, down.Callback(), nullptr),
              1);
    ASSERT_TRUE(vortest::WaitFor([&] { return up.count > 0 && down.count > 0; }, 20000));
    EXPECT_EQ(up.first, CTcpSwhFile::kResultDone);
    EXPECT_EQ(down.first, CTcpSwhFile::kResultDone);
    EXPECT_EQ(Md5(Path("copy.gif")), Md5(Path("portrait.gif")));
    // Both ends connect on threads of their own: the relay may read either opening first.
    vortest::FixtureLog log(relay);
    const auto reported = [&](const char* line) {
        const std::vector<QByteArray>& lines = log.Lines();
        return std::find(lines.begin(), lines.end(), QByteArray(line)) != lines.end();
    };
    EXPECT_TRUE(vortest::WaitFor([&] {
        return reported("OPEN PUT tag-107 9001 portrait.gif") && reported("OPEN GET tag-107 9001 copy.gif");
    })) << log.Lines().size() << " report lines";
}

TEST_F(TcpSwhFileTest, DownloadCutShortReportsFailureOnce)
{
    ASSERT_TRUE(transfertest::WriteRandomFile(Path("big.bin"), 4000, 3));
    vortest::Fixture relay("relay_server.py", { "--cut", "1000" });
    Results up;
    Results down;
    CTcpSwhFile upload;
    CTcpSwhFile download;
    ASSERT_EQ(upload.StartUpload(kUploader, kDownloader, "127.0.0.1", relay.port(), "cut", Local("big.bin").c_str(),
                                 up.Callback(), nullptr),
              1);
    ASSERT_EQ(download.StartDownload(kDownloader, kUploader, "127.0.0.1", relay.port(), "cut",
                                     Local("part.bin").c_str(), 4000, down.Callback(), nullptr),
              1);
    ASSERT_TRUE(vortest::WaitFor([&] { return down.count > 0; }, 20000));
    EXPECT_EQ(down.first, CTcpSwhFile::kResultFailed);
    // Only an upper bound, since the test does not rely on how much of the 1000 bytes arrived.
    EXPECT_LT(download.BytesReceived(), 4000u);
    EXPECT_EQ(down.count, 1);
}

TEST_F(TcpSwhFileTest, NoRelayFailsAndMissingFileFailsTheUpload)
{
    Results none;
    Results missing;
    {
        CTcpSwhFile download;
        ASSERT_EQ(download.StartDownload(kDownloader, kUploader, "127.0.0.1", transfertest::ClosedPort(), "t",
                                         Local("x.bin").c_str(), 10, none.Callback(), nullptr),
                  1);
        vortest::Fixture relay("relay_server.py");
        CTcpSwhFile upload;
        // The missing file, too, is reported through the callback and not by the return value.
        ASSERT_EQ(upload.StartUpload(kUploader, kDownloader, "127.0.0.1", relay.port(), "t",
                                     Local("absent.bin").c_str(), missing.Callback(), nullptr),
                  1);
        ASSERT_TRUE(vortest::WaitFor([&] { return none.count > 0 && missing.count > 0; }, 20000));
    }
    EXPECT_EQ(none.first, CTcpSwhFile::kResultFailed);
    EXPECT_EQ(missing.first, CTcpSwhFile::kResultFailed);
}

} // namespace
