/*
 * Cuts a path to its last component, splitting at both kinds of slash, and converts that name to
 * GBK for peers.
 */
#include "TransferFileNames.h"

#include "LocalFileName.h"

std::string BareFileName(const std::string& path)
{
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name == "." || name == "..")
        return {};
    return name;
}

std::string PeerFileName(const std::string& path)
{
    std::string name;
    if (!GbkNameOf(BareFileName(path), name))
        return {};
    return name;
}
