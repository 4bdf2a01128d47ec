// libFuzzer target: the picture server's reply reader, fed in slices as a connection would deliver them,
// and the reader of the pictures that a group message names.
#include "MessagePictures.h"
#include "PictureFrames.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The first byte chooses how the rest is cut into received slices.
    const std::size_t slice = size > 0 ? 1 + data[0] % 64 : 1;
    PictureReplyReader reader;
    std::size_t written = 0;
    const auto write = [&written](const char*, std::size_t count) {
        written += count;
        return true;
    };
    PictureReplyReader::Step step = PictureReplyReader::Step::NeedMore;
    for (std::size_t at = 1; at < size && step == PictureReplyReader::Step::NeedMore; at += slice)
        step = reader.Feed(bytes.data() + at, std::min(slice, size - at), write);
    reader.Closed();
    if (written > kMaxPictureBytes)
        __builtin_trap();

    char names[12][kPictureNameSize];
    std::int32_t positions[12];
    char server[132];
    std::uint32_t port = 0;
    const std::string text = bytes.substr(0, bytes.find('\0'));
    const int count = ParseMessagePictures(text.c_str(), names, positions, server, sizeof server, &port, 12);
    for (int i = 0; i < count; ++i)
        IsSafePictureName(names[i]);
    return 0;
}
