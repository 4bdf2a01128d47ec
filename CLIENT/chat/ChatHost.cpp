/*
 * Carries a chat window's requests out by passing each call of the transport interface to a free
 * function with the arguments that function wants. The transport keeps no state of its own, so one
 * shared instance can serve every caller, and the result of each call goes back unchanged. Callers
 * see only the interface, so another transport can stand in for this one.
 */
#include "ChatHost.h"

#include "ContactRequests.h"
#include "MeetingRequests.h"
#include "RelayedRequests.h"
#include "ServerConnection.h"
#include "TextDatagrams.h"

#include <cstring>

namespace {

class CServerChatTransport final : public IChatTransport {
public:
    // The leading :: picks the free function; without it the call would find this method again and
    // recurse without end.
    int SendToServer(const char* bytes, int count) override { return ::SendToServer(bytes, count); }
    int SendTypingState(std::uint32_t peer, const char* state) override { return ::SendTypingState(peer, state); }
    int SendSignatureRequest(std::uint32_t peer, int askVersion) override
    {
        return ::SendSignatureRequest(peer, askVersion);
    }
    int SendAddContact(std::uint32_t uid, int inBlacklist) override { return ::SendAddContact(uid, inBlacklist); }
    int SendShareControl(std::uint32_t peer, const char* subcmd, const char* object, int request, int yes) override
    {
        return ::SendMeetingControl(0, peer, subcmd, object, request, yes);
    }
    int SendShareCancel(std::uint32_t peer, const char* object) override
    {
        return ::SendMeetingConference(0, peer, MEETING_ROLE_SEND, object);
    }
    int SendOlderFileMessage(std::uint32_t peer, const OlderFileMessage& m) override
    {
        // The result text is tested before resultOnly, so that flag has no effect on a "go"
        // message.
        if (std::strcmp(m.result, "go") == 0)
            return ::BuildFileRequest(peer, m.fileName, m.fileExt, m.fileSize, m.fileSerial, m.mode, m.changeMode,
                                      m.version);
        if (m.resultOnly)
            return ::BuildFileAnswer(peer, m.result);
        return ::BuildFileAnswerEx(peer, m.result, m.fileSerial, m.offset, m.mode, m.changeMode, m.version);
    }
    int SendProbeAnswer(std::uint32_t peer, const char* text, int direct, std::uint32_t address, int port) override
    {
        // A one-to-one talk is conference 0 on both sides.
        if (direct)
            return ::SendPtpDataEx(text, 0, address, port);
        return ::SendCheckAliveEx(0, peer, text);
    }
};

} // namespace

int IChatHost::AddContact(std::uint32_t uid, int kind, IChatTransport& transport)
{
    return transport.SendAddContact(uid, kind);
}

IChatTransport& ServerChatTransport()
{
    static CServerChatTransport transport;
    return transport;
}
