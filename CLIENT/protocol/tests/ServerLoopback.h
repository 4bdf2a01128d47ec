#pragma once

// What the loopback tests against the scripted main server share: the event loop, a waiting helper,
// an owner window that records server events, the fixture's report lines, and a test base with a main
// connection whose sent messages are compared with a table.

#include "LoginRequests.h"
#include "ServerConnection.h"
#include "ServerDispatch.h"
#include "ServerEvents.h"
#include "ServerOwner.h"
#include "FixtureLog.h"
#include "TestSupport.h"
#include "WindowTable.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace loopback {

// The sockets need an event loop; the protocol test program starts without an application object.
inline void EnsureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "protocol_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

using vortest::WaitFor;

// An owner window that keeps every server event code, lets a derived test copy what the event carried
// (the record is valid only during the send) and lets a test react to codes.
class EventOwner : public IWindowReceiver {
public:
    EventOwner() : m_registration((EnsureApplication(), *this), m_object) {}

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg != WM_SERVER_MESSAGE)
            return 0;
        const UINT code = static_cast<UINT>(wParam);
        codes.push_back(code);
        lastRecord = reinterpret_cast<const void*>(lParam);
        Keep(code, lastRecord);
        if (auto it = reactions.find(code); it != reactions.end())
            it->second();
        return 0;
    }

    HWND hwnd() const { return m_registration.hwnd(); }
    bool Has(UINT code) const { return std::find(codes.begin(), codes.end(), code) != codes.end(); }
    bool WaitCode(UINT code, int timeoutMs = 10000)
    {
        return WaitFor([&] { return Has(code); }, timeoutMs);
    }

    std::vector<UINT> codes;
    // Valid only inside a reaction.
    const void* lastRecord = nullptr;
    std::map<UINT, std::function<void()>> reactions;

protected:
    virtual void Keep(UINT code, const void* record)
    {
        (void)code;
        (void)record;
    }

private:
    QObject m_object;
    CWindowRegistration m_registration;
};

using ServerLog = vortest::FixtureLog;

// Runs the handler that the dispatch table names for the message's command; -1 when it names none.
inline int DispatchByTable(const char* msg)
{
    const std::string command(msg, 3);
    const ServerCommandEntry* entry = FindServerCommand(command.c_str());
    return entry && entry->handler ? entry->handler(msg) : -1;
}

// Handlers called directly, with the owner receiving their events and ME signed in.
template <typename Owner>
class HandlerTest : public ::testing::Test {
public:
    static constexpr std::uint32_t ME = 10002;

protected:
    void SetUp() override
    {
        SetServerOwnerWindow(owner.hwnd());
        SetProtocolLoginUid(ME);
    }
    void TearDown() override
    {
        SetServerOwnerWindow(0);
        SetProtocolLoginUid(0);
    }

    Owner owner;
};

// A main connection to the scripted server with uid signed in, without the login exchange: the server
// takes plain messages from any client. Tests compare what the server received with a table.
class MainConnectionTest : public ::testing::Test {
public:
    static constexpr std::uint32_t OWN = 10001;

protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.started());
        SetServerOwnerWindow(owner.hwnd());
        SetProtocolLoginUid(OWN);
        ConnectServer("127.0.0.1", server.port(), owner.hwnd(), nullptr);
        ASSERT_TRUE(owner.WaitCode(SRVMSG_CONNECTED));
        ASSERT_FALSE(log.WaitLine("CONNECT").isEmpty());
    }
    void TearDown() override
    {
        CloseServerSocket();
        SetServerOwnerWindow(0);
        SetProtocolLoginUid(0);
    }

    // The next message the server received, without its final line feed; a 14-digit "timenow" reads
    // as 'T', since no table can know the time a message was built at.
    std::string Received()
    {
        std::string msg = ServerLog::Message(log.WaitLine("RECV 1 plain"));
        const std::string key = "-timenow '";
        const std::size_t at = msg.find(key);
        if (at == std::string::npos)
            return msg;
        const std::size_t from = at + key.size();
        if (msg.find_first_not_of("0123456789", from) == from + 14 && msg[from + 14] == '\'')
            msg.replace(from, 14, "T");
        return msg;
    }

    struct SendCase {
        const char* name;
        std::function<int()> send;
        std::string wire;
    };

    // Each case sends 1 and the server receives exactly its wire text, in order.
    void ExpectSent(const std::vector<SendCase>& cases)
    {
        for (const SendCase& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_EQ(1, c.send());
            EXPECT_EQ(c.wire, Received());
        }
    }

    // Each refused request returns 0 and sends nothing: the next message the server sees is an echo.
    void ExpectRefused(const std::vector<std::function<int()>>& refused)
    {
        for (std::size_t i = 0; i < refused.size(); ++i)
            EXPECT_EQ(0, refused[i]()) << "refused case " << i;
        ASSERT_EQ(1, SendEcho());
        EXPECT_EQ("EHO", Received());
    }

    EventOwner owner; // first: it makes the application object that the fixture's process needs
    vortest::Fixture server{"main_server.py"};
    ServerLog log{server};
};

} // namespace loopback
