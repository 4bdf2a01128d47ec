#pragma once

#include <cstddef>
#include <cstdint>

// Builders of the relayed "SWH" control messages (peer link status, audio/video relay, portraits,
// direct and group file transfer set-up). Values come in wire order, the tid first, the output buffer
// and its capacity last. Each returns 1 when every field went in and 0 otherwise; nothing may be sent
// on 0. Optional texts are left out when null or empty.

int BuildNewPtpStatus(const char* tid, std::uint32_t src, std::uint32_t dst, const char* status, char* out,
                      std::size_t outSize);

// "ip" and "port" only when ip has at least 4 characters.
int BuildAvTcpCommand(const char* tid, std::uint32_t src, std::uint32_t dst, const char* subcmd, const char* result,
                      const char* random, const char* ip, std::int32_t port, char* out, std::size_t outSize);

int BuildPortraitGet(const char* tid, std::uint32_t src, std::uint32_t dst, const char* imgdate, std::uint32_t fsize,
                     const char* imgtype, std::int32_t imgno, char* out, std::size_t outSize);
int BuildPortraitPutBack(const char* tid, std::uint32_t src, std::uint32_t dst, int isTrans, std::uint32_t fsize,
                         const char* imgtype, std::int32_t imgno, const char* imgdate, const char* filename,
                         const char* random, char* out, std::size_t outSize);

// "dtrans": the tid is "<key>-dts-<dst>"; src and dst are decimal uid texts.
int BuildDirectTransferOffer(const char* key, const char* src, const char* dst, const char* name, std::int32_t filesn,
                             std::uint32_t length, std::int32_t type, const char* random, const char* ip,
                             std::int32_t port, char* out, std::size_t outSize);
int BuildDirectTransferHandshake(const char* key, const char* src, const char* dst, const char* result,
                                 std::int32_t beginpos, const char* random, char* out, std::size_t outSize);
// subcmd "PUT" from the offering side, "GET" from the receiving side.
int BuildDirectTransferConnect(const char* key, const char* src, const char* dst, int offeringSide,
                               const char* result, const char* random, char* out, std::size_t outSize);
int BuildDirectTransferResult(const char* key, const char* src, const char* dst, const char* result,
                              const char* random, char* out, std::size_t outSize);
int BuildDirectTransferCancel(const char* key, const char* src, const char* dst, const char* random, char* out,
                              std::size_t outSize);

// "groupfile": the tid is "dts-<dst>".
int BuildGroupFileOffer(std::uint32_t src, std::uint32_t dst, const char* username, const char* showname,
                        const char* filename, std::uint32_t length, const char* mode, std::int32_t filesn,
                        const char* version, const char* remark, char* out, std::size_t outSize);
int BuildGroupFileAnswer(std::uint32_t src, std::uint32_t dst, std::uint32_t offset, const char* mode,
                         std::int32_t filesn, const char* result, const char* version, char* out, std::size_t outSize);
int BuildGroupFileCancel(std::uint32_t src, std::uint32_t dst, const char* subcmd, std::int32_t filesn, char* out,
                         std::size_t outSize);
