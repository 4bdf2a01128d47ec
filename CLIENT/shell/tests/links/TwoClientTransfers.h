#pragma once

// Two users signed in to the scripted server, each with the peer services the program makes: the test
// program is one, a second copy of it (SecondUser) the other. What one side must learn of the other (a
// port, that a file was offered) goes through notes in a shared folder.

#include "CTransferManage.h"
#include "LoginTestSupport.h"
#include "MainTimers.h"
#include "MainWindowTestSupport.h"
#include "PeerAddressBook.h"
#include "PeerServices.h"
#include "PeerUdpChannel.h"
#include "SecondUser.h"
#include "UdpTestPeer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>
#include <functional>

namespace shelltest {

class TwoClientTransfersTest : public MainWindowTest {
protected:
    using MainWindowTest::MainWindowTest;

    void SetUp() override
    {
        MainWindowTest::SetUp();
        SetUdpChannelBinding(peertest::Loopback(), 0);
        m_pace.start();
    }

    void TearDown() override
    {
        m_dlg.reset();
        SetUdpChannelBinding(0, UDP_CHANNEL_FIRST_PORT);
        MainWindowTest::TearDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Serves the event loop with the window's timers running at the pace of real time (the transfer
    // threads and the other user's program run on real time) until done or timeoutMs.
    bool Pump(const std::function<bool()>& done, int timeoutMs = 60000)
    {
        return vortest::WaitFor(
            [&] {
                // Measured from one start: steps shorter than a millisecond would be lost one by one.
                const qint64 now = m_pace.elapsed();
                timers.Advance(static_cast<DWORD>(now - m_paced));
                m_paced = now;
                return done();
            },
            timeoutMs);
    }

    // Signs in through the login panel with the program's own peer services; returns once the channel is
    // up and the server named its file relay.
    void SignIn(quint16 port, const char* uid, int relayPort)
    {
        MakeWindowWithOwnPeerServices();
        LoginPorts(port, DeadPort());
        TypeAndLogin(dlg(), uid);
        // The login's own time-outs stand still: a slow answer of a busy machine's server is no lost server.
        ASSERT_TRUE(vortest::WaitFor([&] { return dlg().IsLoginDone() && g_bContactsLoaded == 1; }, 60000));
        // The connection is declared ready at once, not after the details of everyone came.
        timers.Advance(TIMER_RELEASE_HELD_DELAY_ALL_INFO);
        ASSERT_TRUE(Pump([&] { return UdpChannelStarted() && g_ClientSettings.nEndpointAPort == relayPort; }))
            << g_ClientSettings.nEndpointAPort;
        ASSERT_NE(Services(), nullptr);
        ASSERT_NE(Services()->Transfers(), nullptr);
    }

    CPeerServices* Services() { return dynamic_cast<CPeerServices*>(&dlg().Peers()); }
    CTransferManage& Transfers() { return *Services()->Transfers(); }

    // What the hole punching would have left: the user's direct address is the given port of this host.
    void DirectPathTo(std::uint32_t uid, int port)
    {
        UserRecord* user = dlg().FindContact(uid);
        ASSERT_NE(user, nullptr);
        user->udpDirect = 1;
        user->udpIp = peertest::Loopback();
        user->udpPort = static_cast<std::uint32_t>(port);
        AnnouncePeerAddress(uid, peertest::Loopback(), port);
    }

    static void Say(const QByteArray& line)
    {
        std::printf("%s\n", line.constData());
        std::fflush(stdout);
    }

    static void WriteNote(const QString& folder, const char* name, const QByteArray& text)
    {
        const QString path = QDir(folder).filePath(QString::fromLatin1(name));
        QFile file(path + ".part");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        ASSERT_TRUE(QFile::rename(path + ".part", path));
    }

    QByteArray WaitNote(const QString& folder, const char* name)
    {
        const QString path = QDir(folder).filePath(QString::fromLatin1(name));
        Pump([&] { return QFile::exists(path); });
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The number that follows the words in what the other user said, or -1.
    static long long SaidNumber(SecondUser& other, const QString& words)
    {
        const QRegularExpression pattern(words + QStringLiteral(" (-?\\d+)"));
        const auto match = pattern.match(QString::fromStdString(other.Output()));
        return match.hasMatch() ? match.captured(1).toLongLong() : -1;
    }

private:
    QElapsedTimer m_pace;
    qint64 m_paced = 0;
};

} // namespace shelltest
