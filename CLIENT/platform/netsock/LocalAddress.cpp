/*
 * Builds a Unix socket address, refusing a path that leaves no room for the final zero byte.
 */
#include "LocalAddress.h"

#include <cstring>

#include <sys/socket.h>

bool LocalSocketAddress(const std::string& path, sockaddr_un& address)
{
    address = {};
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}
