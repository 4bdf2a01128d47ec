#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// The picture server's framing: the frame's whole length as "%4d" (blanks before the digits), then one
// command message. Header frames are 5 to 527 bytes long; a picture is at most 1 MiB.
inline constexpr std::size_t kMinPictureFrame = 5;
inline constexpr std::size_t kMaxPictureFrame = 527;
inline constexpr std::uint32_t kMaxPictureBytes = 1048576;

// "PUT" with FileName, FileLen and Flag, or "GET" with FileName and Flag, framed; empty when a value does
// not go in or the frame would pass its limit.
std::string BuildPutFrame(const char* fileName, std::uint32_t fileLength, const char* flag);
std::string BuildGetFrame(const char* fileName, const char* flag);

// Reads the server's answer to a "GET": the "TRF" header frame, then FileLen bytes of the picture, in
// slices as they arrive. Every refusal gives its reason once and ends the reading.
class PictureReplyReader {
public:
    enum class Step { NeedMore, Complete, Refused };

    // Feeds received bytes; the picture's bytes go to write, which answers false when it could not keep
    // them (the reading is then refused).
    Step Feed(const char* data, std::size_t count, const std::function<bool(const char*, std::size_t)>& write);
    // What the end of the connection means now: Complete when every announced byte came, else Refused.
    Step Closed();

    bool HeaderRead() const { return m_headerRead; }
    std::uint32_t Expected() const { return m_expected; }
    std::uint32_t Received() const { return m_received; }
    const std::string& Reason() const { return m_reason; }
    const std::string& Header() const { return m_header; }

private:
    Step Refuse(std::string reason);
    Step ReadHeader(const std::function<bool(const char*, std::size_t)>& write);
    Step TakeData(const char* data, std::size_t count, const std::function<bool(const char*, std::size_t)>& write);

    std::string m_pending;
    std::string m_header;
    std::string m_reason;
    std::size_t m_frameLength = 0;
    std::uint32_t m_expected = 0;
    std::uint32_t m_received = 0;
    bool m_headerRead = false;
    bool m_ended = false;
};

// The frame length that the first four bytes give, or 0 when they are no "%4d" number within the limits.
std::size_t ReadFrameLength(const char* four);
