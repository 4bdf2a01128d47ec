#pragma once

// What the group library's tests share: a host window that writes down every notification, a fresh home
// with a started store, and small builders of groups and members.

#include "ClusterEvents.h"
#include "ClusterManager.h"
#include "ClusterPacketReader.h"
#include "CommandMessage.h"
#include "ClusterRoutines.h"
#include "ClusterWindows.h"
#include "FakeTimerSource.h"
#include "GbkText.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "Vormmng.h"
#include "WindowTable.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <set>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace grouptest {

// The host's group panel: every notification is written down; a request text is kept as it was sent.
class HostWindow : public QWidget, public IWindowReceiver {
public:
    struct Event {
        UINT code;
        std::string text; // the request text of CLUSTER_EVT_SEND_PACKET
        ClusterNotice notice; // the notice of the codes that pass one
        std::uintptr_t record = 0; // what lParam held
    };

    HostWindow() : m_registration(static_cast<IWindowReceiver&>(*this), static_cast<QObject&>(*this)) {}

    HWND hwnd() const { return m_registration.hwnd(); }

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg != WM_CLUSTER_EVENT)
            return 0;
        static const std::set<UINT> noticeCodes{
            CLUSTER_EVT_MEMBER_UPDATED,  CLUSTER_EVT_MEMBER_ADDED,     CLUSTER_EVT_MEMBER_JOINED,
            CLUSTER_EVT_MEMBER_DELETED,  CLUSTER_EVT_MEMBER_QUIT,      CLUSTER_EVT_MEMBER_DETAILS,
            CLUSTER_EVT_CLUSTER_DESTROYED, CLUSTER_EVT_DELETE_DONE,    CLUSTER_EVT_APPLY_RECEIVED,
            CLUSTER_EVT_INVITE_RECEIVED, CLUSTER_EVT_MESSAGE_RECEIVED, CLUSTER_EVT_APPLY_ACCEPTED,
            CLUSTER_EVT_APPLY_REFUSED};
        Event event{static_cast<UINT>(wParam), {}, {}, static_cast<std::uintptr_t>(lParam)};
        if (wParam == CLUSTER_EVT_SEND_PACKET)
            event.text = reinterpret_cast<const char*>(lParam);
        else if (noticeCodes.count(static_cast<UINT>(wParam)))
            event.notice = *reinterpret_cast<const ClusterNotice*>(lParam);
        events.push_back(event);
        if (onEvent)
            onEvent(event);
        return 7;
    }

    std::vector<std::string> Sent() const
    {
        std::vector<std::string> texts;
        for (const Event& event : events) {
            if (event.code == CLUSTER_EVT_SEND_PACKET)
                texts.push_back(event.text);
        }
        return texts;
    }

    // The codes of the events other than requests, in order.
    std::vector<UINT> Codes() const
    {
        std::vector<UINT> codes;
        for (const Event& event : events) {
            if (event.code != CLUSTER_EVT_SEND_PACKET)
                codes.push_back(event.code);
        }
        return codes;
    }

    bool Heard(UINT code) const
    {
        return std::any_of(events.begin(), events.end(), [code](const Event& event) { return event.code == code; });
    }

    std::vector<Event> events;
    std::function<void(const Event&)> onEvent;

private:
    CWindowRegistration m_registration;
};

// A fresh home with the store started in it (the program's folder of users under it).
class StoreHome {
public:
    StoreHome()
    {
        VormmngStartup();
        VormmngSetRootFolder((home.path() + "/Users/").toUtf8().constData());
    }
    ~StoreHome()
    {
        VormmngShutdown();
        VormmngFinish();
    }
    StoreHome(const StoreHome&) = delete;
    StoreHome& operator=(const StoreHome&) = delete;

    vortest::TempHome home;
};

inline std::unique_ptr<UserRecord> Member(std::uint32_t uid, const char* status = "online")
{
    auto member = std::make_unique<UserRecord>();
    member->uid = uid;
    SetRecordText(member->nick, "nick" + std::to_string(uid));
    SetRecordText(member->status, status);
    return member;
}

// A group with the owner, vice-managers and members of the given uids.
inline std::unique_ptr<ClusterRecord> Group(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t owner,
                                            std::vector<std::uint32_t> vices = {},
                                            std::vector<std::uint32_t> members = {})
{
    auto group = std::make_unique<ClusterRecord>();
    group->majorid = majorid;
    group->minorid = minorid;
    group->ownerUid = owner;
    group->members.Append(Member(owner));
    for (std::uint32_t vice : vices) {
        AddViceManager(group.get(), vice);
        group->members.Append(Member(vice));
    }
    for (std::uint32_t uid : members)
        group->members.Append(Member(uid));
    return group;
}

inline std::string FieldOf(const std::string& text, const char* key)
{
    char value[CMD_MSG_VALUE_BUFFER_SIZE] = {};
    CommandMessageGetField(text.c_str(), key, value, sizeof value);
    return value;
}

// A server "CLT" line as the host hands it over: the record and the raw text.
inline std::unique_ptr<ClusterPacketBlock> PacketOf(const std::string& line)
{
    auto block = std::make_unique<ClusterPacketBlock>();
    EXPECT_TRUE(ReadClusterPacket(line.c_str(), *block)) << line;
    return block;
}

// Windows a manager closes on its way out delete themselves later; this runs that deletion once the
// manager is gone, as the program's event loop would.
struct DeferredDeletes {
    ~DeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

// A manager made and initialised the way the host does it, on a host window and a hand-driven clock.
class ManagerTest : public ::testing::Test {
protected:
    void Start(std::uint32_t ownUid = 10001)
    {
        own.uid = ownUid;
        manager.Initialize(ownUid, &own, WM_CLUSTER_EVENT, 0, host.hwnd());
    }

    int Packet(const std::string& line) { return manager.OnClusterPacket(&PacketOf(line)->packet); }

    int Ack(const std::string& tid)
    {
        ServerReplyRecord reply;
        GbkSafeCopy(reply.tid, sizeof reply.tid, tid.c_str());
        return manager.OnRequestAck(&reply);
    }

    int Nak(const std::string& tid, std::int32_t error)
    {
        ServerReplyRecord reply;
        GbkSafeCopy(reply.tid, sizeof reply.tid, tid.c_str());
        reply.value = error;
        return manager.OnRequestNak(&reply);
    }

    // The tid of the last request sent.
    std::string LastTid() const
    {
        const auto sent = host.Sent();
        return sent.empty() ? std::string() : FieldOf(sent.back(), "tid");
    }

    StoreHome store;
    CFakeTimerSource clock{1000};
    CScriptedPrompter prompter;
    HostWindow host;
    UserRecord own;
    DeferredDeletes deferredDeletes;
    ClusterManager manager;
    ClusterWindows& windows = AttachClusterWindows(manager);
};

} // namespace grouptest
