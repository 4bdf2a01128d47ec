/*
 * Builds the request frames of the picture transfer and reads the server's reply piece by piece. A
 * frame is a four-character decimal length, which counts itself, followed by the command text.
 * Feed collects bytes until the reply's header frame is whole, checks it, and from then on passes
 * picture bytes straight to the write callback until the announced size is reached. Completion or
 * refusal ends the reader, and Closed settles the result when the connection ends.
 */
#include "PictureFrames.h"

#include "CommandMessage.h"
#include "MessageWriter.h"

#include <cstdio>
#include <cstring>

namespace {

std::string Frame(const char* text)
{
    // The four length characters count too: a text of 50 bytes gives 54, written as "  54". A
    // frame over the limit comes back as an empty string.
    const std::size_t total = std::strlen(text) + 4;
    if (total > kMaxPictureFrame)
        return {};
    char length[8];
    std::snprintf(length, sizeof length, "%4d", static_cast<int>(total));
    return std::string(length) + text;
}

// A decimal byte count of at most kMaxPictureBytes; false for anything else.
bool ReadByteCount(const char* text, std::uint32_t& count)
{
    // Seven digits are enough for 1 MiB (1048576) and keep the sum below from overflowing 32 bits.
    if (!text[0] || std::strlen(text) > 7)
        return false;
    std::uint32_t value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9')
            return false;
        value = value * 10 + static_cast<std::uint32_t>(*c - '0');
    }
    if (value > kMaxPictureBytes)
        return false;
    count = value;
    return true;
}

} // namespace

std::string BuildPutFrame(const char* fileName, std::uint32_t fileLength, const char* flag)
{
    char text[CMD_MSG_BUFFER_SIZE];
    CMessageWriter writer(text, sizeof text, "PUT");
    writer.Text("FileName", fileName).Unsigned("FileLen", fileLength).Text("Flag", flag);
    // An empty result covers both failures, fields that the writer could not fit or accept and a
    // frame that is too long.
    return writer.Result() == 1 ? Frame(text) : std::string();
}

std::string BuildGetFrame(const char* fileName, const char* flag)
{
    char text[CMD_MSG_BUFFER_SIZE];
    CMessageWriter writer(text, sizeof text, "GET");
    writer.Text("FileName", fileName).Text("Flag", flag);
    return writer.Result() == 1 ? Frame(text) : std::string();
}

std::size_t ReadFrameLength(const char* four)
{
    std::size_t i = 0;
    // Only leading blanks are skipped: "  54" gives 54, but "5 4" gives 0. Exactly four bytes are
    // looked at, so no terminating zero is needed.
    while (i < 4 && four[i] == ' ')
        ++i;
    if (i == 4)
        return 0;
    std::size_t value = 0;
    for (; i < 4; ++i) {
        if (four[i] < '0' || four[i] > '9')
            return 0;
        value = value * 10 + static_cast<std::size_t>(four[i] - '0');
    }
    return value >= kMinPictureFrame && value <= kMaxPictureFrame ? value : 0;
}

PictureReplyReader::Step PictureReplyReader::Refuse(std::string reason)
{
    // Makes the refusal final for Feed, which hands back Refused from now on and leaves the reason
    // as it is.
    m_ended = true;
    m_reason = std::move(reason);
    return Step::Refused;
}

PictureReplyReader::Step PictureReplyReader::Feed(const char* data, std::size_t count,
                                                  const std::function<bool(const char*, std::size_t)>& write)
{
    // Also true after Complete, so a finished reader takes no further data.
    if (m_ended)
        return Step::Refused;
    if (m_headerRead)
        return TakeData(data, count, write);
    // The header is read as soon as it is whole, so what waits here is less than one frame and a slice.
    m_pending.append(data, count);
    return ReadHeader(write);
}

PictureReplyReader::Step PictureReplyReader::ReadHeader(const std::function<bool(const char*, std::size_t)>& write)
{
    if (m_pending.size() < 4)
        return Step::NeedMore;
    // Zero means not parsed yet; the length is kept across calls while the rest of the frame
    // arrives.
    if (m_frameLength == 0) {
        m_frameLength = ReadFrameLength(m_pending.data());
        if (m_frameLength == 0)
            return Refuse("reply frame length is not a number from 5 to 527");
    }
    if (m_pending.size() < m_frameLength)
        return Step::NeedMore;
    m_header.assign(m_pending, 4, m_frameLength - 4);
    const std::string text = m_header;
    char command[4] = {};
    char name[CMD_MSG_VALUE_BUFFER_SIZE] = {};
    char length[CMD_MSG_VALUE_BUFFER_SIZE] = {};
    char flag[CMD_MSG_VALUE_BUFFER_SIZE] = {};
    if (CommandMessageGetCommand(text.c_str(), command, sizeof command) != 1 || std::strcmp(command, "TRF") != 0)
        return Refuse("reply is not a TRF header");
    if (!CommandMessageGetField(text.c_str(), "FileName", name, sizeof name)
        || !CommandMessageGetField(text.c_str(), "FileLen", length, sizeof length)
        || !CommandMessageGetField(text.c_str(), "Flag", flag, sizeof flag))
        return Refuse("TRF header lacks FileName, FileLen or Flag");
    if (!ReadByteCount(length, m_expected))
        return Refuse("TRF header announces no size up to 1 MiB");
    m_headerRead = true;
    // Bytes behind the header in the same slice already belong to the picture: with 100 pending
    // and a frame of 60, 40 go to TakeData. They are copied out before m_pending is cleared.
    const std::string rest = m_pending.substr(m_frameLength);
    m_pending.clear();
    // An empty picture is complete with its header; write is not called for it.
    if (rest.empty() && m_expected == 0) {
        m_ended = true;
        return Step::Complete;
    }
    if (rest.empty())
        return Step::NeedMore;
    return TakeData(rest.data(), rest.size(), write);
}

PictureReplyReader::Step PictureReplyReader::TakeData(const char* data, std::size_t count,
                                                      const std::function<bool(const char*, std::size_t)>& write)
{
    // Comparing with what is still due cannot wrap, as m_received never exceeds m_expected. A
    // slice that is too long is refused whole, before any of it is written.
    if (count > m_expected - m_received)
        return Refuse("reply carries more bytes than its header announced");
    if (count > 0 && !write(data, count))
        return Refuse("picture bytes could not be written");
    m_received += static_cast<std::uint32_t>(count);
    if (m_received == m_expected) {
        m_ended = true;
        return Step::Complete;
    }
    return Step::NeedMore;
}

PictureReplyReader::Step PictureReplyReader::Closed()
{
    if (m_headerRead && m_received == m_expected)
        return Step::Complete;
    // Refuse would overwrite m_reason, so a reader that has already ended keeps its first reason.
    if (!m_ended)
        Refuse(m_headerRead ? "server closed before the whole picture came" : "server closed before the header came");
    return Step::Refused;
}
