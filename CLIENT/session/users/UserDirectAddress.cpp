/*
 * Gives out a user's UDP address and port when udpDirect is 1 and the address is nonzero; on false
 * both outputs keep their former values.
 */
#include "UserDirectAddress.h"

#include "UserRecord.h"

bool UserDirectAddress(const UserRecord* user, std::uint32_t& address, int& port)
{
    if (!user || user->udpDirect != 1 || user->udpIp == 0)
        return false;
    address = user->udpIp;
    port = static_cast<int>(user->udpPort);
    return true;
}
