#pragma once

// Tests with several users signed in to the scripted server, each with a main window of its own: this test
// program is one, copies of it (SecondUser) are the others. The windows' timers run on the fake clock,
// which keeps pace with real time while a wait goes on, so a wait of minutes passes only when a test moves
// the clock on purpose. The clock never runs ahead of the server's echoes far enough for the connection to
// look dead.

#include "ConnectionKeeper.h"
#include "LoginTestSupport.h"
#include "MainTimers.h"
#include "MainWindowTestSupport.h"
#include "PeerUdpChannel.h"
#include "SecondUser.h"
#include "UdpTestPeer.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>

namespace shelltest {

class SeveralUsersTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Each program's peer channel takes a port of its own.
        SetUdpChannelBinding(peertest::Loopback(), 0);
    }

    void TearDown() override
    {
        m_dlg.reset();
        SetUdpChannelBinding(0, UDP_CHANNEL_FIRST_PORT);
        MainWindowTest::TearDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    bool Pump(const std::function<bool()>& done, int timeoutMs = 60000)
    {
        QElapsedTimer pace;
        pace.start();
        qint64 paced = 0;
        return Pace(
            done,
            [&] {
                // Measured from one start: steps shorter than a millisecond would be lost one by one.
                const qint64 now = pace.elapsed();
                const auto step = static_cast<DWORD>(now - paced);
                paced = now;
                return step;
            },
            timeoutMs);
    }

    // Serves the loop, moving the clock a step a turn while done() does not hold and the echoes keep up.
    bool Pace(const std::function<bool()>& done, const std::function<DWORD()>& step, int timeoutMs)
    {
        return vortest::WaitFor(
            [&] {
                if (done())
                    return true;
                const DWORD ms = step();
                if (!EchoOverdue())
                    timers.Advance(ms);
                return false;
            },
            timeoutMs);
    }

    // Signed in, and the last echo answer is older than two keep-alive periods.
    bool EchoOverdue()
    {
        return m_dlg && m_dlg->IsLoginDone()
            && timers.GetTickCount() - m_dlg->Connection().LastServerReply() > 2 * TIMER_KEEPALIVE_PERIOD;
    }

    // Signs in through the login panel; returns once the lists are in and held messages flow. With a relay
    // port the program's own peer services run, which ask the server (started with --udp) for its
    // configuration, and the wait lasts until the server named its file relay.
    void SignIn(quint16 port, const char* uid, int relayPort = 0, IGroupLibrary* groupLibrary = nullptr)
    {
        MakeWindow(relayPort > 0 ? nullptr : &peers, groupLibrary);
        LoginPorts(port, DeadPort());
        TypeAndLogin(dlg(), uid);
        // The clock stands still meanwhile: a slow server must not look like a login that timed out.
        ASSERT_TRUE(WaitFor([&] { return dlg().IsLoginDone() && g_bContactsLoaded == 1; }, 120000)) << uid;
        timers.Advance(TIMER_RELEASE_HELD_DELAY_ALL_INFO);
        ASSERT_TRUE(Pump([&] { return relayPort <= 0 || g_ClientSettings.nEndpointAPort == relayPort; }))
            << "the relay port " << g_ClientSettings.nEndpointAPort << " instead of " << relayPort;
    }

    static void Say(const QByteArray& line)
    {
        std::printf("%s\n", line.constData());
        std::fflush(stdout);
    }
};

} // namespace shelltest
