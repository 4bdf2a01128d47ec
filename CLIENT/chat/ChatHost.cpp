#include "ChatHost.h"

#include "ContactRequests.h"
#include "RelayedRequests.h"
#include "ServerConnection.h"

namespace {

class CServerChatTransport final : public IChatTransport {
public:
    int SendToServer(const char* bytes, int count) override { return ::SendToServer(bytes, count); }
    int SendTypingState(std::uint32_t peer, const char* state) override { return ::SendTypingState(peer, state); }
    int SendSignatureRequest(std::uint32_t peer, int askVersion) override
    {
        return ::SendSignatureRequest(peer, askVersion);
    }
    int SendAddContact(std::uint32_t uid, int inBlacklist) override { return ::SendAddContact(uid, inBlacklist); }
};

} // namespace

IChatTransport& ServerChatTransport()
{
    static CServerChatTransport transport;
    return transport;
}
