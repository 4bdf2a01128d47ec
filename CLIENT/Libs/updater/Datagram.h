#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace updater {

// Message datagram (frame type 1), little-endian:
//   0 frame type 1 | 1 kind (bit 0: request or reply) | 2-5 check value | 6-9 sender user id |
//   10-13 message number | 14 fragment count 1..8 | 15 fragment index | 16.. fragment data (1..1284)
// Bytes 6 to the end travel scrambled (DatagramCheck.h).
// Raw data datagram (frame type 2): 0 frame type 2 | 1-4 check value over bytes 5.. | 5.. data.

constexpr uint8_t kFrameMessage = 1;
constexpr uint8_t kFrameRaw = 2;
constexpr uint8_t kKindRequest = 1;
constexpr size_t kDatagramHeaderSize = 16;
constexpr size_t kRawHeaderSize = 5;
constexpr size_t kMaxDatagramSize = 1300;
constexpr size_t kMaxFragmentData = kMaxDatagramSize - kDatagramHeaderSize;
constexpr size_t kMaxFragments = 8;
// A message of kMaxFragments full fragments or more is refused.
constexpr size_t kMaxMessageSize = kMaxFragments * kMaxFragmentData - 1;

struct DatagramHeader {
    uint8_t kind = 0;
    uint32_t userId = 0;
    uint32_t messageNumber = 0;
    uint8_t fragmentCount = 0;
    uint8_t fragmentIndex = 0;
};

enum class DatagramError { None, TooShort, TooLong, NotMessage, CheckFailed, BadFragment };

const char* DatagramErrorText(DatagramError error);

// Number of datagrams a message of size bytes needs, 0 when it cannot be sent.
size_t FragmentCountFor(size_t size);

// The ready datagrams of one message; empty when the message is empty or too long.
std::vector<std::vector<uint8_t>> BuildMessageDatagrams(uint8_t kind, uint32_t userId, uint32_t messageNumber,
                                                        const uint8_t* data, size_t size);

// Unscrambles a received message datagram in place and checks it. On success the fragment data
// lies at bytes + kDatagramHeaderSize.
DatagramError OpenMessageDatagram(uint8_t* bytes, size_t size, DatagramHeader& header);

std::vector<uint8_t> BuildRawDatagram(const uint8_t* data, size_t size);
bool VerifyRawDatagram(const uint8_t* bytes, size_t size);

} // namespace updater
