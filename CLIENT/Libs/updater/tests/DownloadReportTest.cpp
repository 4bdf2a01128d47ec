/*
 * Builds the report for a 13-byte file on disk and checks its packed bytes by offset: file hash,
 * quick digest, size, digest of the web address, then the texts.
 */
#include "DownloadReport.h"

#include "FileHash.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

using namespace updater;

TEST(DownloadReport, Layout)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("a.zip").toStdString();
    std::ofstream(path, std::ios::binary) << "package bytes";
    TTaskRecord r;
    r.fileSize = 13;
    r.webAddress = "http://127.0.0.1/a.zip";
    r.referrer = "http://127.0.0.1/";
    // The hash is still all zero here, and an empty body is the answer.
    EXPECT_TRUE(BuildDownloadReport(r, path).empty()) << "no report without a file hash";
    r.fileHash[0] = 0xAB;
    const std::vector<uint8_t> body = BuildDownloadReport(r, path);
    // 61 fixed bytes, then each text behind a 2-byte length: 61 + 2 + 22 + 2 + 17 = 104.
    ASSERT_EQ(body.size(), 61 + 2 + r.webAddress.size() + 2 + r.referrer.size());
    EXPECT_EQ(body[0], 26);
    EXPECT_EQ(0, std::memcmp(body.data() + 4, r.fileHash.data(), 16));
    TMD4Digest quick{};
    ASSERT_TRUE(HashFileQuick(path, quick));
    EXPECT_EQ(0, std::memcmp(body.data() + 20, quick.data(), 16));
    int64_t size = 0;
    std::memcpy(&size, body.data() + 36, 8);
    EXPECT_EQ(size, 13);
    TMD4Digest addressDigest{};
    MD4Text(r.webAddress, addressDigest);
    EXPECT_EQ(0, std::memcmp(body.data() + 44, addressDigest.data(), 16));
    EXPECT_EQ(body[60], 1);
    // Low byte first: 22 and 0 give 22.
    EXPECT_EQ(body[61] | body[62] << 8, static_cast<int>(r.webAddress.size()));
    EXPECT_EQ(std::string(body.begin() + 63, body.begin() + 63 + static_cast<long>(r.webAddress.size())), r.webAddress);
}
