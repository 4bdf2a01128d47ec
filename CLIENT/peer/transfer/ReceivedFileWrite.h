#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Writing what a peer sends into the file that receives it, for both the direct and the relayed road.

// Writes all of it; false with errno set when the system took only part of it or nothing.
bool WriteReceivedBytes(int fd, const char* bytes, std::size_t length);

// What the user reads when a received file could not be written (UTF-8): the full disk in words of its
// own, any other error in the system's text.
std::string WriteFailureText(int error);

// Tests: every write of received bytes beyond afterBytes (counted over all files from this call on) fails
// with error, as a full disk would; error 0 ends it.
void SetReceivedWriteFault(int error, std::uint64_t afterBytes);
