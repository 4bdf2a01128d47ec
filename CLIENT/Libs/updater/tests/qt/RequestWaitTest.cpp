#include "UDPClient.h"

#include "../UdpTestSupport.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

using namespace updater;
using namespace updatertest;

// A request made on the user-interface thread keeps that thread's events flowing while it waits.
TEST(RequestWait, UiThreadKeepsProcessingEvents)
{
    TUDPClient client;
    client.SetBindAddress(Loopback());
    client.SetDefaultPort(FreeUdpPort());
    client.SetActive(true);
    RawPeer silent;
    bool fired = false;
    QTimer::singleShot(20, [&] { fired = true; });
    const uint8_t body[4] = { 1, 0, 0, 0 };
    uint8_t reply[16] = {};
    int32_t size = 0;
    EXPECT_FALSE(client.Request(Loopback(), silent.Port(), body, 4, reply, sizeof reply, size, 0, 0, 300));
    EXPECT_TRUE(fired);
}
