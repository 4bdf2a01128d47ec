#pragma once

#include "MD4.h"

#include <cstdint>
#include <string>
#include <vector>

namespace updater {

// Messages of the download traffic between clients, relay servers and locate servers. Every body
// begins with the command code (u16) and a u16 0; integers are little-endian; a short text is 256
// bytes: a length byte and up to 255 bytes of GBK text, zero-filled.
//
// Build* writes a message into buffer (capacity bytes) and returns its size, 0 when it does not fit
// or a count is out of range. Read* checks the command code and every length, count and offset
// against size and returns false for a malformed message (out is then unspecified).

enum : uint16_t {
    kCmdRelayFileRequest = 16,
    kCmdFileRequest = 17,
    kCmdFileReply = 18,
    kCmdBlockRequest = 19,
    kCmdLocatePeers = 20,
    kCmdPeerList = 21,
    kCmdLocateWebSources = 22,
    kCmdWebSourceList = 23,
    kCmdLocateHashByUrl = 24,
    kCmdUrlHashReply = 25,
    kCmdSegmentMapQuery = 31,
    kCmdSegmentMapReply = 32,
};

constexpr int32_t kShortTextSize = 256;
constexpr int32_t kRelayFileRequestSize = 303;
constexpr int32_t kFileRequestSize = 292;
constexpr int32_t kFileReplySize = 290;
constexpr int32_t kBlockRequestSize = 289;
constexpr int kMaxBlockRequestCount = 16;
constexpr int32_t kLocatePeersSize = 29;
constexpr int32_t kPeerListHeaderSize = 21;
constexpr int32_t kPeerEntrySize = 29;
constexpr int32_t kLocateWebSourcesSize = 20;
constexpr int32_t kWebSourceListHeaderSize = 22;
constexpr int kMaxWebSources = 100;
constexpr int32_t kLocateHashByUrlSize = 28;
constexpr int32_t kUrlHashReplySize = 61;
constexpr int32_t kSegmentMapQuerySize = 24;
constexpr int32_t kSegmentMapReplyHeaderSize = 32;
constexpr int32_t kBlockDataHeaderSize = 32;
constexpr int32_t kBlockDataMax = 1024;

enum TFileReplyStatus : uint8_t {
    frsAvailable = 0,
    frsNotAvailable = 1,
    frsBusy = 2,
    frsUploadClosed = 3,
    frsPartial = 4,
};

struct TRelayFileRequest {
    uint32_t targetUserId = 0;
    uint32_t requesterUserId = 0;
    uint32_t publicAddress = 0;
    uint16_t publicPort = 0;
    uint16_t clientVersion = 0;
    uint8_t natType = 0;
    TMD4Digest fileHash{};
    int64_t fileSize = 0;
    uint8_t fileKind = 0;
    std::string reference;
};

struct TFileRequest {
    TMD4Digest fileHash{};
    int64_t fileSize = 0;
    uint32_t requesterUserId = 0;
    uint16_t clientVersion = 0;
    uint8_t natType = 0;
    uint8_t fileKind = 0;
    std::string reference;
};

struct TFileReply {
    TMD4Digest fileHash{};
    int64_t fileSize = 0;
    uint32_t userId = 0;
    uint8_t fileKind = 0;
    uint8_t status = frsNotAvailable;
    std::string name;
    // Status 4 only: whatever follows the fixed part; the receiver compares it with its own count.
    std::vector<uint8_t> segmentMap;
};

struct TBlockRequest {
    TMD4Digest fileHash{};
    uint32_t requesterUserId = 0;
    uint8_t natType = 0;
    uint8_t fileKind = 0;
    std::string reference;
    std::vector<int32_t> blocks; // 0 to 16; none = stop the transfer
};

struct TLocatePeers {
    uint32_t requesterUserId = 0;
    uint8_t natType = 0;
    TMD4Digest fileHash{};
    uint32_t sessionNumber = 0;
};

struct TPeerEntry {
    uint32_t userId = 0;
    uint32_t publicAddress = 0;
    uint16_t publicPort = 0;
    uint32_t localAddress = 0;
    uint16_t localPort = 0;
    uint32_t netMask = 0;
    uint32_t relayAddress = 0;
    uint16_t relayPort = 0;
    uint16_t clientVersion = 0;
    uint8_t natType = 0;
};

struct TPeerList {
    TMD4Digest fileHash{};
    uint8_t extra = 0;
    std::vector<TPeerEntry> peers;
};

struct TWebSource {
    std::string address;
    std::string referrer;
};

struct TWebSourceList {
    TMD4Digest fileHash{};
    uint8_t extra = 0;
    std::vector<TWebSource> sources;
};

struct TLocateHashByUrl {
    TMD4Digest urlHash{};
    int64_t fileSize = 0;
};

struct TUrlHashReply {
    TMD4Digest urlHash{};
    int64_t fileSize = 0;
    uint8_t reserved = 0;
    TMD4Digest fileHash{};
    TMD4Digest fingerprint{};
};

struct TSegmentMapQuery {
    uint32_t requesterUserId = 0;
    TMD4Digest fileHash{};
};

// Bytes 24 to 27 are not named by the layout (its fixed part is 28 bytes); they are sent as 0 and skipped.
struct TSegmentMapReply {
    uint32_t userId = 0;
    TMD4Digest fileHash{};
    std::vector<uint8_t> map;
};

struct TBlockData {
    TMD4Digest fileHash{};
    uint32_t senderUserId = 0;
    uint8_t fileKind = 0;
    int32_t blockNumber = -1;
    std::vector<uint8_t> data; // 0 to 1024 bytes
};

int32_t BuildRelayFileRequest(const TRelayFileRequest& m, uint8_t* buffer, int32_t capacity);
int32_t BuildFileRequest(const TFileRequest& m, uint8_t* buffer, int32_t capacity);
int32_t BuildFileReply(const TFileReply& m, uint8_t* buffer, int32_t capacity);
int32_t BuildBlockRequest(const TBlockRequest& m, uint8_t* buffer, int32_t capacity);
int32_t BuildLocatePeers(const TLocatePeers& m, uint8_t* buffer, int32_t capacity);
int32_t BuildPeerList(const TPeerList& m, uint8_t* buffer, int32_t capacity);
int32_t BuildLocateWebSources(const TMD4Digest& fileHash, uint8_t* buffer, int32_t capacity);
int32_t BuildWebSourceList(const TWebSourceList& m, uint8_t* buffer, int32_t capacity);
int32_t BuildLocateHashByUrl(const TLocateHashByUrl& m, uint8_t* buffer, int32_t capacity);
int32_t BuildUrlHashReply(const TUrlHashReply& m, uint8_t* buffer, int32_t capacity);
int32_t BuildSegmentMapQuery(const TSegmentMapQuery& m, uint8_t* buffer, int32_t capacity);
int32_t BuildSegmentMapReply(const TSegmentMapReply& m, uint8_t* buffer, int32_t capacity);
// A whole raw data datagram (frame type 2 and its check value included).
int32_t BuildBlockData(const TBlockData& m, uint8_t* buffer, int32_t capacity);

bool ReadRelayFileRequest(const uint8_t* data, int32_t size, TRelayFileRequest& out);
bool ReadFileRequest(const uint8_t* data, int32_t size, TFileRequest& out);
bool ReadFileReply(const uint8_t* data, int32_t size, TFileReply& out);
bool ReadBlockRequest(const uint8_t* data, int32_t size, TBlockRequest& out);
bool ReadLocatePeers(const uint8_t* data, int32_t size, TLocatePeers& out);
// Entries end at the data's end, at a partial entry or at the first entry that fails its test.
bool ReadPeerList(const uint8_t* data, int32_t size, TPeerList& out);
bool ReadLocateWebSources(const uint8_t* data, int32_t size, TMD4Digest& fileHash);
// A count of 0 or above 100 refuses the whole list; an empty web address ends it.
bool ReadWebSourceList(const uint8_t* data, int32_t size, TWebSourceList& out);
bool ReadLocateHashByUrl(const uint8_t* data, int32_t size, TLocateHashByUrl& out);
bool ReadUrlHashReply(const uint8_t* data, int32_t size, TUrlHashReply& out);
bool ReadSegmentMapQuery(const uint8_t* data, int32_t size, TSegmentMapQuery& out);
bool ReadSegmentMapReply(const uint8_t* data, int32_t size, TSegmentMapReply& out);
// data: the raw datagram from its byte 5, as the UDP client hands it on.
bool ReadBlockData(const uint8_t* data, int32_t size, TBlockData& out);

} // namespace updater
