#include "CopyData.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocalSocket>
#include <QtEndian>

#include <vector>

namespace {

// Tests run side by side in their own processes; a shared title would collide.
const QString kTitle = QStringLiteral("测试窗口 copydata %1").arg(QCoreApplication::applicationPid());

struct Received {
    DWORD code;
    QByteArray data;
};

TEST(CopyDataTest, RecordsReachTheWindowInOrderAndTheSenderGetsItsResult)
{
    std::vector<Received> received;
    CCopyDataReceiver window([&](DWORD code, const QByteArray& data) {
        received.push_back({code, data});
        return static_cast<LRESULT>(code * 10);
    });
    ASSERT_TRUE(window.Listen(kTitle));
    EXPECT_TRUE(CopyDataWindowExists(kTitle));

    QByteArray record(282, '\0');
    record.replace(0, 3, "msg");
    bool firstSent = false;
    bool secondSent = false;
    LRESULT firstResult = 0;
    LRESULT secondResult = 0;
    vortest::RunBesideEventLoop([&] {
        firstSent = SendCopyData(kTitle, 1, record, &firstResult);
        secondSent = SendCopyData(kTitle, 2, QByteArray("\xce\xd6 trace", 8), &secondResult);
    });
    ASSERT_TRUE(firstSent);
    ASSERT_TRUE(secondSent);
    EXPECT_EQ(firstResult, 10);
    EXPECT_EQ(secondResult, 20);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].code, 1u);
    EXPECT_EQ(received[0].data, record);
    EXPECT_EQ(received[1].code, 2u);
    EXPECT_EQ(received[1].data, QByteArray("\xce\xd6 trace", 8));
}

TEST(CopyDataTest, NoWindowMeansNothingIsSent)
{
    EXPECT_FALSE(CopyDataWindowExists(QStringLiteral("no such window")));
    EXPECT_FALSE(SendCopyData(QStringLiteral("no such window"), 1, QByteArray("x")));

    CCopyDataReceiver window([](DWORD, const QByteArray&) { return LRESULT{0}; });
    ASSERT_TRUE(window.Listen(kTitle));
    window.Close();
    EXPECT_FALSE(CopyDataWindowExists(kTitle));
    EXPECT_FALSE(SendCopyData(kTitle, 1, QByteArray("x")));
}

TEST(CopyDataTest, ASecondWindowCannotTakeALiveTitleButReplacesAStaleOne)
{
    CCopyDataReceiver first([](DWORD, const QByteArray&) { return LRESULT{1}; });
    ASSERT_TRUE(first.Listen(kTitle));
    CCopyDataReceiver second([](DWORD, const QByteArray&) { return LRESULT{2}; });
    EXPECT_FALSE(second.Listen(kTitle));
    first.Close();
    EXPECT_TRUE(second.Listen(kTitle));
}

TEST(CopyDataTest, OversizedAndCutRecordsAreDroppedAndTheWindowGoesOn)
{
    int handled = 0;
    CCopyDataReceiver window([&](DWORD, const QByteArray&) {
        ++handled;
        return LRESULT{0};
    });
    ASSERT_TRUE(window.Listen(kTitle));
    EXPECT_FALSE(SendCopyData(kTitle, 1, QByteArray(kMaxCopyDataSize + 1, 'x')));

    bool sent = false;
    vortest::RunBesideEventLoop([&] {
        QLocalSocket raw;
        raw.connectToServer(CopyDataServerName(kTitle));
        if (!raw.waitForConnected(5000))
            return;
        char header[8];
        qToLittleEndian<quint32>(1, header);
        qToLittleEndian<quint32>(kMaxCopyDataSize + 1, header + 4);
        raw.write(header, 8);
        raw.waitForBytesWritten(5000);
        raw.waitForDisconnected(5000);

        QLocalSocket cut;
        cut.connectToServer(CopyDataServerName(kTitle));
        if (!cut.waitForConnected(5000))
            return;
        qToLittleEndian<quint32>(100, header + 4);
        cut.write(header, 8);
        cut.write("short", 5);
        cut.waitForBytesWritten(5000);
        cut.disconnectFromServer();

        sent = SendCopyData(kTitle, 3, QByteArray("whole"));
    });
    EXPECT_TRUE(sent);
    EXPECT_EQ(handled, 1);
}

} // namespace
