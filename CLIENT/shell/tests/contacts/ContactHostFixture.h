#pragma once

// A contact tree host without the main window: its own tree and stored lists over a fresh store, signed in
// as kHostLoginUid.

#include "ContactTreeHost.h"
#include "StoredLists.h"
#include "Vormmng.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace contacttest {

inline constexpr std::uint32_t kHostLoginUid = 10000;

inline std::unique_ptr<UserRecord> HostUser(std::uint32_t uid, const char* nick, const char* status = "")
{
    auto record = std::make_unique<UserRecord>();
    record->uid = uid;
    SetRecordText(record->nick, nick);
    SetRecordText(record->status, status);
    return record;
}

class StandaloneHost : public CContactTreeHost {
public:
    StandaloneHost() : stored(*this)
    {
        SetLoginUid(kHostLoginUid);
        SetRecordText(m_ownUser.nick, "me");
        m_ownUser.uid = kHostLoginUid;
        tree.resize(300, 600);
        AttachContactTree(&tree, &stored, nullptr, nullptr);
        InitContactTreeRoots();
    }

    CContactTreeCtrl tree;
    CStoredLists stored;
};

// The store lives in a folder of the test's own for the host's lifetime.
class ContactHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        VormmngStartup();
        VormmngSetRootFolder((m_dir.path() + "/").toUtf8().constData());
        host = std::make_unique<StandaloneHost>();
    }
    void TearDown() override
    {
        host.reset();
        VormmngShutdown();
        VormmngFinish();
    }

    QTemporaryDir m_dir;
    std::unique_ptr<StandaloneHost> host;
};

} // namespace contacttest
