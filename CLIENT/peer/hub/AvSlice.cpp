/*
 * Cuts encoded frames into numbered slices and joins received ones again. Slice sizes follow from
 * the frame length alone, and the assembler puts a payload at 600 times its index, so slices may
 * arrive in any order. The id that AvQueueFrame stores with a frame is what a receiver compares to
 * tell late slices from new ones.
 */
#include "AvSlice.h"

#include "PacketRing.h"

#include <chrono>
#include <cstring>
#include <thread>

int AvSliceCount(int length)
{
    // Rounds up: 600 bytes give 1 slice, 601 give 2.
    return (length - 1) / AV_SLICE_PAYLOAD + 1;
}

int AvSliceLength(int length, int index)
{
    const int rest = length - AV_SLICE_PAYLOAD * index;
    return rest < AV_SLICE_PAYLOAD ? rest : AV_SLICE_PAYLOAD;
}

void AvSliceWriteHeader(BYTE* out, const AvSliceHeader& header)
{
    out[0] = header.frameId;
    out[1] = header.count;
    out[2] = header.index;
    out[3] = 0;
}

void AvSleep(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool AvIsOlderFrame(DWORD current, DWORD id, int window)
{
    // With window 240 and current 3, id 250 gives diff -247 and is older; with current 250, id 3
    // gives 247 and is new.
    const int diff = static_cast<int>(current) - static_cast<int>(id);
    return (diff > 0 && diff <= window) || -diff >= window;
}

bool AvSliceParse(const BYTE* bytes, int length, AvSliceHeader& header, const BYTE*& payload, int& payloadLength)
{
    if (bytes == nullptr || length <= AV_SLICE_HEADER_LENGTH)
        return false;
    header.frameId = bytes[0];
    header.count = bytes[1];
    header.index = bytes[2];
    if (header.count == 0 || header.index >= header.count)
        return false;
    payload = bytes + AV_SLICE_HEADER_LENGTH;
    payloadLength = length - AV_SLICE_HEADER_LENGTH;
    return true;
}

AvFrameAssembler::AvFrameAssembler(int capacity)
    : buffer_(static_cast<size_t>(capacity)), seen_(static_cast<size_t>(AvSliceCount(capacity)), false)
{
}

void AvFrameAssembler::Clear()
{
    seen_.assign(seen_.size(), false);
    slices_ = 0;
    bytes_ = 0;
}

bool AvFrameAssembler::Add(int index, const BYTE* payload, int length)
{
    const long long offset = static_cast<long long>(AV_SLICE_PAYLOAD) * index;
    // The bound also keeps index inside seen_, which has one flag per 600 bytes of capacity,
    // rounded up.
    if (index < 0 || length <= 0 || offset + length > static_cast<long long>(buffer_.size()))
        return false;
    if (seen_[static_cast<size_t>(index)])
        return false;
    seen_[static_cast<size_t>(index)] = true;
    std::memcpy(buffer_.data() + offset, payload, static_cast<size_t>(length));
    ++slices_;
    bytes_ += length;
    return true;
}

bool AvQueueFrame(PacketRing* ring, std::atomic<int>& frameId, const BYTE* bytes, int length)
{
    const int id = (frameId + 1) % 256;
    frameId = id;
    PacketRingRecord record;
    record.used = 1;
    record.value2 = static_cast<std::uint32_t>(id);
    record.length = length;
    record.data = reinterpret_cast<char*>(const_cast<BYTE*>(bytes));
    return PacketRingPut(ring, &record) != 0;
}
