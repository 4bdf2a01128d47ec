#pragma once

#include <string>

#include <sys/un.h>

// The address of the local socket at path; false when the path is empty or too long for one.
bool LocalSocketAddress(const std::string& path, sockaddr_un& address);
