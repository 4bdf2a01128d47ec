#include "CommandLink.h"

#include "GbkText.h"
#include "ServerConnection.h"

#include <arpa/inet.h>
#include <netinet/in.h>

bool ResolveHostAddress(const char* name, char* out, std::size_t outSize)
{
    if (!name || !out || outSize == 0)
        return false;
    GbkSafeCopy(out, outSize, name);
    in_addr numeric{};
    // The broadcast address is taken as a name: its value is the old lookup's failure value.
    if (inet_pton(AF_INET, name, &numeric) == 1 && numeric.s_addr != INADDR_NONE)
        return true;
    char dotted[16];
    if (ResolveHostName(name, dotted, sizeof dotted) == 0)
        return false;
    GbkSafeCopy(out, outSize, dotted);
    return true;
}
