#pragma once

#include <cstddef>
#include <cstdint>

// Builders of the file transfer negotiation ("SWH" with cmd "NTFile", one builder per sub-command and
// direction) and of the header that opens a direct or relayed TCP transfer. Each takes the tid, src and
// dst first, its values next and the output buffer last; 1 when every field went in, 0 otherwise (then
// nothing may be sent). Texts are required unless said otherwise.

// The launch's total and offset are 64-bit: files above 4 GB are offered and resumed whole.
int BuildNtFileLaunch(const char* tid, std::uint32_t src, std::uint32_t dst, const char* fname, std::uint64_t total,
                      std::int32_t sendsn, const char* version, char* out, std::size_t outSize);
int BuildNtFileLaunchAnswer(const char* tid, std::uint32_t src, std::uint32_t dst, std::int32_t sn,
                            std::int32_t sendsn, std::uint64_t offset, const char* version, const char* result,
                            char* out, std::size_t outSize);
// fname is left out when null or empty.
int BuildNtFileArrange(const char* tid, std::uint32_t src, std::uint32_t dst, std::int32_t sn, const char* fname,
                       std::int32_t total, std::int32_t type, const char* mode, char* out, std::size_t outSize);
int BuildNtFileArrangeAnswer(const char* tid, std::uint32_t src, std::uint32_t dst, std::int32_t sn,
                             const char* mode, std::int32_t total, std::int32_t type, char* out, std::size_t outSize);
int BuildNtFileChange(const char* tid, std::uint32_t src, std::uint32_t dst, std::int32_t sn, const char* mode,
                      std::uint32_t offset, const char* status, char* out, std::size_t outSize);
int BuildNtFileChangeAnswer(const char* tid, std::uint32_t src, std::uint32_t dst, std::int32_t sn,
                            std::uint32_t offset, const char* mode, const char* status, char* out, std::size_t outSize);
int BuildNtFileBegin(const char* tid, std::uint32_t src, std::uint32_t dst, std::int32_t sn, const char* mode,
                     char* out, std::size_t outSize);
int BuildNtFileP2pReady(const char* tid, std::uint32_t src, std::uint32_t dst, std::int32_t sn, char* out,
                        std::size_t outSize);
int BuildNtFileCancel(const char* tid, std::uint32_t src, std::uint32_t dst, std::int32_t sn, const char* status,
                      char* out, std::size_t outSize);
int BuildNtFileError(const char* tid, std::uint32_t src, std::uint32_t dst, std::int32_t sn, const char* status,
                     std::int32_t error, char* out, std::size_t outSize);
// "request" is "go" with isRequest set, else "back".
int BuildNtFileVersion(const char* tid, std::uint32_t src, std::uint32_t dst, const char* version, int isRequest,
                       char* out, std::size_t outSize);
int BuildNtFileExist(const char* tid, std::uint32_t src, std::uint32_t dst, const char* fname, char* out,
                     std::size_t outSize);

// "PUT" or "GET" with "Name" and "Command" (when given), "Source", "Dest", "Length" (when above 0) and
// "Random"; 0 when source, dest or random is missing.
int BuildTransferHeader(const char* command, const char* name, const char* commandText, const char* source,
                        const char* dest, std::int64_t length, const char* random, char* out, std::size_t outSize);

// The header as written on the stream: "%4d" of its length plus 4, then the header. Returns the bytes
// written (without the terminating zero), 0 when out is too small or the length does not fit 4 digits.
int FrameTransferHeader(const char* header, char* out, std::size_t outSize);
