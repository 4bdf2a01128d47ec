/*
 * Builds the file transfer negotiation messages and the framed header that opens a transfer
 * stream. Each negotiation builder starts from NtFileHead, which writes the shared fields, then
 * chains its own fields onto the returned writer and ends with Result(). The writers use the
 * default failure mode, so a null or oversized text makes the builder return 0, possibly with a
 * partial message left in out. The transfer header takes two steps: BuildTransferHeader makes the
 * text, and FrameTransferHeader puts its length in front of it in another buffer.
 */
#include "NtFileBuilders.h"

#include "MessageWriter.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Must match the width in the "%4d" of FrameTransferHeader, since the total is computed from it.
const int PREFIX_LEN = 4;
// The largest total that four digits can show. The prefix counts itself, so the header alone may
// have at most 9995 bytes.
const int MAX_FRAMED_LEN = 9999;

// Puts src and dst before cmd, whereas RelayRequestHead puts cmd first. The writer is returned by
// value but still points to the caller's buffer, so the chain goes on right after the head.
CMessageWriter NtFileHead(char* out, std::size_t outSize, const char* tid, std::uint32_t src, std::uint32_t dst,
                          const char* subcmd)
{
    CMessageWriter w(out, outSize, "SWH");
    w.Text("tid", tid).Unsigned("src", src).Unsigned("dst", dst).Text("cmd", "NTFile").Text("subcmd", subcmd);
    return w;
}

std::string Decimal64(std::uint64_t value)
{
    // The largest 64-bit value has 20 digits, so 24 bytes hold it with its terminator.
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIu64, value);
    return text;
}

} // namespace

int BuildNtFileLaunch(const char* tid, std::uint32_t src, std::uint32_t dst, const char* fname, std::uint64_t total,
                      std::int32_t sendsn, const char* version, char* out, std::size_t outSize)
{
    // The writer and the string from Decimal64 are temporaries that live until the whole return
    // expression ends, so the chained references and c_str() stay valid up to Result().
    return NtFileHead(out, outSize, tid, src, dst, "launch")
        .Text("fname", fname)
        .Signed("sendsn", sendsn)
        .Text("total", Decimal64(total).c_str())
        .Text("version", version)
        .Text("request", "go")
        .Result();
}

int BuildNtFileLaunchAnswer(const char* tid, std::uint32_t src, std::uint32_t dst, std::int32_t sn,
                            std::int32_t sendsn, std::uint64_t offset, const char* version, const char* result,
                            char* out, std::size_t outSize)
{
    // The subcmd is the same "launch" as in the offer; "back" in the request field is what marks
    // the answer.
    return NtFileHead(out, outSize, tid, src, dst, "launch")
        .Signed("sn", sn)
        .Signed("sendsn", sendsn)
        .Text("offset", Decimal64(offset).c_str())
        .Text("version", version)
        .Text("result", result)
        .Text("request", "back")
        .Result();
}

int BuildNtFileArrange(const char* tid, std::uint32_t src, std::uint32_t dst, std::int32_t sn, const char* fname,
                       std::int32_t total, std::int32_t type, const char* mode, char* out, std::size_t outSize)
{
    // A missing fname does not fail the message, but a null mode does. The total is 32-bit and
    // signed here, unlike the launch's.
    return NtFileHead(out, outSize, tid, src, dst, "arrange")
        .Signed("sn", sn)
        .OptionalText("fname", fname)
        .Signed("total", total)
        .Signed("type", type)
        .Text("mode", mode)
        .Text("request", "go")
        .Result();
}

int BuildNtFileArrangeAnswer(const char* tid, std::uint32_t src, std::uint32_t dst, std::int32_t sn,
                             const char* mode, std::int32_t total, std::int32_t type, char* out, std::size_t outSize)
{
    return NtFileHead(out, outSize, tid, src, dst, "arrange")
        .Signed("sn", sn)
        .Text("mode", mode)
        .Signed("total", total)
        .Signed("type", type)
        .Text("request", "back")
        .Result();
}

int BuildNtFileChange(const char* tid, std::uint32_t src, std::uint32_t dst, std::int32_t sn, const char* mode,
                      std::uint32_t offset, const char* status, char* out, std::size_t outSize)
{
    // The offset is 32-bit here, so it ends at 4294967295, while the launch answer carries 64
    // bits.
    return NtFileHead(out, outSize, tid, src, dst, "change")
        .Signed("sn", sn)
        .Text("mode", mode)
        .Unsigned("offset", offset)
        .Text("status", status)
        .Text("request", "go")
        .Result();
}

int BuildNtFileChangeAnswer(const char* tid, std::uint32_t src, std::uint32_t dst, std::int32_t sn,
                            std::uint32_t offset, const char* mode, const char* status, char* out, std::size_t outSize)
{
    // Has the same fields as the change request, but with offset ahead of mode.
    return NtFileHead(out, outSize, tid, src, dst, "change")
        .Signed("sn", sn)
        .Unsigned("offset", offset)
        .Text("mode", mode)
        .Text("status", status)
        .Text("request", "back")
        .Result();
}

int BuildNtFileBegin(const char* tid, std::uint32_t src, std::uint32_t dst, std::int32_t sn, const char* mode,
                     char* out, std::size_t outSize)
{
    // The begin, pOk, cancel, error and exist messages carry no request field, so
    // ReadNtFileMessage reports NtFileAsk::None for them.
    return NtFileHead(out, outSize, tid, src, dst, "begin").Signed("sn", sn).Text("mode", mode).Result();
}

int BuildNtFileP2pReady(const char* tid, std::uint32_t src, std::uint32_t dst, std::int32_t sn, char* out,
                        std::size_t outSize)
{
    return NtFileHead(out, outSize, tid, src, dst, "pOk").Signed("sn", sn).Result();
}

int BuildNtFileCancel(const char* tid, std::uint32_t src, std::uint32_t dst, std::int32_t sn, const char* status,
                      char* out, std::size_t outSize)
{
    return NtFileHead(out, outSize, tid, src, dst, "cancel").Signed("sn", sn).Text("status", status).Result();
}

int BuildNtFileError(const char* tid, std::uint32_t src, std::uint32_t dst, std::int32_t sn, const char* status,
                     std::int32_t error, char* out, std::size_t outSize)
{
    return NtFileHead(out, outSize, tid, src, dst, "error")
        .Signed("sn", sn)
        .Text("status", status)
        .Signed("error", error)
        .Result();
}

int BuildNtFileVersion(const char* tid, std::uint32_t src, std::uint32_t dst, const char* version, int isRequest,
                       char* out, std::size_t outSize)
{
    return NtFileHead(out, outSize, tid, src, dst, "version")
        .Text("version", version)
        .Text("request", isRequest ? "go" : "back")
        .Result();
}

int BuildNtFileExist(const char* tid, std::uint32_t src, std::uint32_t dst, const char* fname, char* out,
                     std::size_t outSize)
{
    return NtFileHead(out, outSize, tid, src, dst, "exist").Text("fname", fname).Result();
}

int BuildTransferHeader(const char* command, const char* name, const char* commandText, const char* source,
                        const char* dest, std::int64_t length, const char* random, char* out, std::size_t outSize)
{
    // Checked before the writer exists, so out stays untouched; a null found later by Text would
    // leave a started message behind.
    if (!source || !dest || !random)
        return 0;
    CMessageWriter w(out, outSize, command);
    w.OptionalText("Name", name).OptionalText("Command", commandText).Text("Source", source).Text("Dest", dest);
    if (length > 0) {
        char text[24];
        std::snprintf(text, sizeof text, "%" PRId64, length);
        // Text changes w itself, so the field joins the message although the returned reference is
        // dropped.
        w.Text("Length", text);
    }
    return w.Text("Random", random).Result();
}

int FrameTransferHeader(const char* header, char* out, std::size_t outSize)
{
    if (!header || !out)
        return 0;
    const std::size_t len = std::strlen(header);
    const std::size_t total = len + PREFIX_LEN;
    // The extra byte is for the terminator. A 120-byte header gives a total of 124, needs 125
    // bytes of room and starts with " 124", padded with a blank to four characters.
    if (total > MAX_FRAMED_LEN || total + 1 > outSize)
        return 0;
    // The header is read while out is written, so the two buffers must not overlap.
    std::snprintf(out, outSize, "%4d%s", static_cast<int>(total), header);
    return static_cast<int>(total);
}
