#pragma once

#include "ServerEvents.h"
#include "ServerLoopback.h"
#include "ServerOwner.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

// An owner window for the protocol tests: installs itself as the message owner and keeps every event
// with a copy of what it carried (the record is gone once the sender returns).
class ServerEventCopies : public loopback::EventOwner {
public:
    ServerEventCopies() { SetServerOwnerWindow(hwnd()); }
    ~ServerEventCopies() override
    {
        if (GetServerOwnerWindow() == hwnd())
            SetServerOwnerWindow(0);
    }

    // The record of the latest event with the code; the code must have been seen.
    template <typename Record>
    const Record& Last(UINT code) const
    {
        return *reinterpret_cast<const Record*>(m_copies.at(LastIndex(code)).data());
    }
    std::string LastText(UINT code) const { return m_copies.at(LastIndex(code)).data(); }
    // The texts of the events with these codes, in arrival order.
    std::vector<std::string> Texts(std::initializer_list<UINT> wanted) const
    {
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            if (std::find(wanted.begin(), wanted.end(), codes[i]) != wanted.end())
                texts.emplace_back(m_copies[i].data());
        }
        return texts;
    }
    void Clear()
    {
        codes.clear();
        m_copies.clear();
    }

protected:
    void Keep(UINT code, const void* record) override
    {
        const char* p = static_cast<const char*>(record);
        std::size_t size = RecordSize(code, p);
        if (size == 0)
            size = std::strlen(p) + 1;
        m_copies.emplace_back(p, p + size);
    }

private:
    std::size_t LastIndex(UINT code) const
    {
        const auto it = std::find(codes.rbegin(), codes.rend(), code);
        return it == codes.rend() ? m_copies.size() : static_cast<std::size_t>(codes.rend() - it - 1);
    }

    // The size of the record behind a code; 0 where a text is carried.
    static std::size_t RecordSize(UINT code, const char* p)
    {
        switch (code) {
        case SRVMSG_LOGIN_ACK:
            return sizeof(LoginAckRecord);
        case SRVMSG_LOGIN_NAK:
            return sizeof(LoginNakRecord);
        case SRVMSG_LOGIN_REDIRECT:
            return sizeof(ServerRedirectRecord);
        case SRVMSG_PROTOCOL:
            return sizeof(ProtocolAnswerRecord);
        case SRVMSG_ECHO:
            return sizeof(EchoRecord);
        case SRVMSG_UPDATE_NOTICE:
            return sizeof(UpdateNoticeRecord);
        case SRVMSG_REGISTER_RESULT:
            return sizeof(RegisterResultRecord);
        case SRVMSG_SERVER_CONFIG:
            return sizeof(ServerConfigRecord);
        case SRVMSG_MEETING:
            return MeetingRecordSize(p);
        default:
            return 0;
        }
    }

    static std::size_t MeetingRecordSize(const char* p)
    {
        const std::string cmd = reinterpret_cast<const MeetingRecordHead*>(p)->cmd;
        const struct {
            const char* cmd;
            std::size_t size;
        } sizes[] = {
            {"qry", sizeof(MeetingListRecord)},          {"control", sizeof(MeetingControlRecord)},
            {"swh", sizeof(MeetingDataRecord)},          {"list", sizeof(MeetingMemberRecord)},
            {"brd", sizeof(MeetingJoinRecord)},          {"dele", sizeof(MeetingLeaveRecord)},
            {"invite", sizeof(MeetingInviteRecord)},     {"apply", sizeof(MeetingApplyRecord)},
            {"bulletin", sizeof(MeetingBulletinRecord)}, {"extend", sizeof(MeetingExtendRecord)},
        };
        for (const auto& entry : sizes) {
            if (cmd == entry.cmd)
                return entry.size;
        }
        return sizeof(MeetingRecordHead);
    }

    std::vector<std::vector<char>> m_copies;
};
