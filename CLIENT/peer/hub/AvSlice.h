#pragma once

#include "WinTypes.h"

#include <atomic>
#include <vector>

// A frame travels to a peer cut into slices of at most 600 bytes, each behind a 4-byte header:
// frame id, slice count, slice index, 0.
constexpr int AV_SLICE_HEADER_LENGTH = 4;
constexpr int AV_SLICE_PAYLOAD = 600;

struct AvSliceHeader {
    BYTE frameId = 0;
    BYTE count = 0;
    BYTE index = 0;
};

// How many slices a frame of length bytes (above 0) takes.
int AvSliceCount(int length);
// Bytes slice index carries of a frame of length bytes.
int AvSliceLength(int length, int index);
void AvSliceWriteHeader(BYTE* out, const AvSliceHeader& header);

// The real wait behind the hubs' waits.
void AvSleep(int milliseconds);

// Whether a slice of frame id belongs to a frame older than current: ids up to window behind current, or
// window and more ahead of it (ids run from 0 to 255 and wrap).
bool AvIsOlderFrame(DWORD current, DWORD id, int window);

// A received slice split into header and payload; false for one too short to carry a payload, a count
// of 0 or an index not below the count.
bool AvSliceParse(const BYTE* bytes, int length, AvSliceHeader& header, const BYTE*& payload, int& payloadLength);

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

// Takes one slice into a stream whose frame being collected has id current: a single-slice frame is
// shown at once; a slice of another id begins a new frame (also after the ids wrapped); a whole frame is
// shown and the collection cleared. False when the slice was refused (no buffer, outside it, repeated).
template <typename Show>
bool AvCollectSlice(DWORD& current, AvFrameAssembler* frame, const AvSliceHeader& header, const BYTE* payload,
                    int length, Show&& show)
{
    if (header.count == 1) {
        current = header.frameId;
        show(payload, length);
        if (frame != nullptr)
            frame->Clear();
        return true;
    }
    if (current != header.frameId && frame != nullptr)
        frame->Clear();
    current = header.frameId;
    if (frame == nullptr || !frame->Add(header.index, payload, length))
        return false;
    if (frame->SlicesCollected() == header.count) {
        show(frame->Data(), frame->BytesCollected());
        frame->Clear();
    }
    return true;
}

struct PacketRing;

// Queues an encoded frame for a sender thread under the next frame id (1 to 255, then 0); false when the
// ring is full (the frame is lost and the id stays used).
bool AvQueueFrame(PacketRing* ring, std::atomic<int>& frameId, const BYTE* bytes, int length);
