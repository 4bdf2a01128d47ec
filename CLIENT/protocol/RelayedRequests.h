#pragma once

#include <cstdint>

struct GroupFileRecord;

// Requests that other clients receive as relayed "SWH" commands (file offers and answers, typing state,
// private signature, direct and group file transfer control) and the tag-list query "TAG". Each sends on
// the main connection and returns 1 when bytes were written, 0 otherwise (no main connection, a field
// that did not go in, nothing written). The signed-in uid is the sender.

// An "FQR" offer (tid "fqr_go<peer, 8 digits>", result "go") relayed to peer; chgmode "true" only for
// changeMode 1.
int BuildFileRequest(std::uint32_t peer, const char* fileName, const char* fileExt, std::uint32_t fileSize,
                     std::int32_t fileSerial, std::int16_t mode, int changeMode, const char* version);
// The short answer to a file offer: an "FQR" (tid "fqr_back<peer, 8 digits>") with only the result text.
int BuildFileAnswer(std::uint32_t peer, const char* result);
// The "FQR" answer (tid "fqr_back<peer, 8 digits>") relayed to peer.
int BuildFileAnswerEx(std::uint32_t peer, const char* result, std::int32_t fileSerial, std::uint32_t offset,
                      std::int16_t mode, int changeMode, const char* version);

int SendTypingState(std::uint32_t peer, const char* status);
// "getver" "yes" only when askVersion is non-zero.
int SendSignatureRequest(std::uint32_t peer, int askVersion);
// "version" only when one is given.
int SendSignatureAnswer(std::uint32_t peer, const char* name, const char* content, const char* version);
// Refuses an empty tag type.
int SendTagRequest(const char* type, const char* tid);

// "dtrans" control: own and peer uid, then the fields of the step. The tid is "<key>-dts-<peer>".
int SendDirectTransferRequest(std::uint32_t own, std::uint32_t peer, const char* key, const char* name,
                              std::int32_t fileSerial, std::uint32_t length, std::int32_t type, const char* random,
                              const char* ip, std::int32_t port);
int SendDirectTransferConnect(std::uint32_t own, std::uint32_t peer, const char* key, const char* result,
                              std::int32_t beginPos, const char* random);
int SendDirectTransferPutResult(std::uint32_t own, std::uint32_t peer, const char* key, const char* result,
                                const char* random);
int SendDirectTransferGetResult(std::uint32_t own, std::uint32_t peer, const char* key, const char* result,
                                const char* random);
int SendDirectTransferReport(std::uint32_t own, std::uint32_t peer, const char* key, const char* result,
                             const char* random);
int SendDirectTransferCancel(std::uint32_t own, std::uint32_t peer, const char* key, const char* random);

// "groupfile" control from the transfer engine's record of the file (src the own uid, dst the peer).
int SendGroupFileRequest(const GroupFileRecord& file);
int SendGroupFileAnswer(const GroupFileRecord& file);
int SendGroupFileCancel(const GroupFileRecord& file);
