#pragma once

#include "WinTypes.h"

#include <vector>

// A frame travels to a peer cut into slices of at most 600 bytes, each behind a 4-byte header:
// frame id, slice count, slice index, 0.
constexpr int AV_PIECE_HEADER_LENGTH = 4;
constexpr int AV_PIECE_PAYLOAD = 600;

struct AvPieceHeader {
    BYTE frameId = 0;
    BYTE count = 0;
    BYTE index = 0;
};

// How many slices a frame of length bytes (above 0) takes.
int AvPieceCount(int length);
// Bytes slice index carries of a frame of length bytes.
int AvPieceLength(int length, int index);
void AvPieceWriteHeader(BYTE* out, const AvPieceHeader& header);

// Whether a slice of frame id belongs to a frame older than current: ids up to window behind current, or
// window and more ahead of it (ids run from 0 to 255 and wrap).
bool AvIsOlderFrame(DWORD current, DWORD id, int window);

// A received slice split into header and payload; false for one too short to carry a payload, a count
// of 0 or an index not below the count.
bool AvPieceParse(const BYTE* bytes, int length, AvPieceHeader& header, const BYTE*& payload, int& payloadLength);

// Collects the slices of one frame into a buffer of fixed capacity. A slice that would end past the
// buffer is refused, so hostile headers can never write outside it; a repeated slice is refused too, so
// it cannot complete a frame that still lacks others.
class AvFrameAssembler {
public:
    explicit AvFrameAssembler(int capacity);

    void Clear();
    // False when the slice does not fit the buffer or came already; it is then not counted.
    bool Add(int index, const BYTE* payload, int length);
    int SlicesCollected() const { return slices_; }
    int BytesCollected() const { return bytes_; }
    const BYTE* Data() const { return buffer_.data(); }

private:
    std::vector<BYTE> buffer_;
    std::vector<bool> seen_;
    int slices_ = 0;
    int bytes_ = 0;
};
