#pragma once

#include <cstdint>

// Requests of the connection set-up: the cipher proposal, the login and the keep-alive, on the main and
// on the conference connection. Each returns 1 when the request was written, 0 otherwise.

inline constexpr char LOGIN_VERSION_TEXT[] = "more-v0.1";
inline constexpr char LOGIN_FLAGS_TEXT[] = "Vorlan";

// The cipher word of a mode ("plain", "offset", "tea"), or null.
const char* CipherModeWord(int mode);

int SendProtocolRequest(int mode, const char* loginName, int loginKind, long tidNumber, int uidVariant,
                        const char* loginAddress);
int SendLogRequest(std::uint32_t uid, const char* password, const char* status, const char* flags);
int SendEcho();
int SendMeetingProtocol(std::uint32_t uid, int mode);
int SendMeetingEcho();
