#pragma once

// What the group library's tests share: a host window that writes down every notification, a fresh home
// with a started store, and small builders of groups and members.

#include "ClusterEvents.h"
#include "ClusterManager.h"
#include "ClusterRoutines.h"
#include "FakeTimerSource.h"
#include "GbkText.h"
#include "ScriptedPrompter.h"
#include "TestSupport.h"
#include "Vormmng.h"
#include "WindowTable.h"

#include <gtest/gtest.h>

#include <QWidget>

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
        ClusterNotice notice; // the notice of the member events
    };

    HostWindow() : m_registration(static_cast<IWindowReceiver&>(*this), static_cast<QObject&>(*this)) {}

    HWND hwnd() const { return m_registration.hwnd(); }

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg != WM_CLUSTER_EVENT)
            return 0;
        Event event{static_cast<UINT>(wParam), {}, {}};
        if (wParam == CLUSTER_EVT_SEND_PACKET)
            event.text = reinterpret_cast<const char*>(lParam);
        else if (wParam == CLUSTER_EVT_MEMBER_UPDATED)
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

// A manager made and initialised the way the host does it, on a host window and a hand-driven clock.
class ManagerTest : public ::testing::Test {
protected:
    void Start(std::uint32_t ownUid = 10001)
    {
        own.uid = ownUid;
        manager.Initialize(ownUid, &own, WM_CLUSTER_EVENT, 0, host.hwnd());
    }

    StoreHome store;
    CFakeTimerSource clock{1000};
    CScriptedPrompter prompter;
    HostWindow host;
    UserRecord own;
    ClusterManager manager;
};

} // namespace grouptest
