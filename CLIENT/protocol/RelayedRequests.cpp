/*
 * Sends the requests and answers that go to other clients through the server, and a tag list
 * request. File requests are built as an inner message and wrapped by SendSwitchCommand; typing
 * and signature messages start from RelayRequestHead; the transfer messages run a builder from
 * RelayControlBuilders.h inside BuildAndSend. The first two groups take the sender from
 * GetProtocolLoginUid, while the transfer functions use the uids their caller supplies.
 */
#include "RelayedRequests.h"

#include "MessageRequests.h"
#include "MessageWriter.h"
#include "RelayControlBuilders.h"
#include "ServerEvents.h"
#include "ServerOwner.h"

#include <cstdio>

namespace {

const char* ChangeModeWord(int changeMode)
{
    // Only exactly 1 gives "true"; 2 or -1 gives "false".
    return changeMode == 1 ? "true" : "false";
}

// The inner "FQR" head shared by offer and answer: tid, src (signed-in user), dst (peer).
CMessageWriter FileRequestHead(char* out, std::size_t outSize, const char* tidPrefix, std::uint32_t peer)
{
    char tid[24];
    // Peer 1234 with "fqr_back" gives "fqr_back00001234". The longest case, 8 prefix characters
    // and 10 digits, takes 19 bytes with its terminator; a longer prefix must still fit the 24.
    std::snprintf(tid, sizeof tid, "%s%08lu", tidPrefix, static_cast<unsigned long>(peer));
    CMessageWriter w(out, outSize, "FQR");
    w.Text("tid", tid).Unsigned("src", GetProtocolLoginUid()).Unsigned("dst", peer);
    return w;
}

int RelayFileRequest(std::uint32_t peer, const CMessageWriter& inner, const char* msg)
{
    // Tests the inner message before wrapping it, so one with a failed field is not relayed. msg
    // must be the buffer that inner was writing to, as the two are passed separately.
    return inner.Result() ? SendSwitchCommand(GetProtocolLoginUid(), peer, "FQR", msg) : 0;
}

// "<prefix><peer>", the tid of the typing and signature messages.
struct PeerTid {
    // Used as a temporary whose text is passed on directly: it lasts until the end of the full
    // expression, thus for the whole RelayRequestHead call. Unlike the file request tid it is not
    // padded, so "tps" and 1234 give "tps1234".
    PeerTid(const char* prefix, std::uint32_t peer)
    {
        std::snprintf(text, sizeof text, "%s%lu", prefix, static_cast<unsigned long>(peer));
    }
    char text[24];
};

// Builds into a message buffer of its own with build(out, outSize) and sends what it built.
template <typename Build>
int BuildAndSend(Build build)
{
    char msg[CMD_MSG_BUFFER_SIZE];
    // build has run before SendBuiltMessage is entered, so msg is filled by then; its return value
    // goes along as the sign of success.
    return SendBuiltMessage(build(msg, sizeof msg), msg);
}

// Decimal text of a uid for the "dtrans" builders, which take texts and not numbers. Ten digits
// and the terminator fit the 16 bytes.
struct UidText {
    explicit UidText(std::uint32_t uid) { std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(uid)); }
    char text[16];
};

} // namespace

// Sends as well as builds: the return value is that of SendSwitchCommand, or 0 when a field
// failed.
int BuildFileRequest(std::uint32_t peer, const char* fileName, const char* fileExt, std::uint32_t fileSize,
                     std::int32_t fileSerial, std::int16_t mode, int changeMode, const char* version)
{
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w = FileRequestHead(msg, sizeof msg, "fqr_go", peer);
    w.Text("filename", fileName)
        .Text("fileext", fileExt)
        .Unsigned("filesize", fileSize)
        .Signed("filesn", fileSerial)
        .Signed("mode", mode)
        .Text("result", "go")
        .Text("chgmode", ChangeModeWord(changeMode))
        .Text("version", version);
    return RelayFileRequest(peer, w, msg);
}

int BuildFileAnswer(std::uint32_t peer, const char* result)
{
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w = FileRequestHead(msg, sizeof msg, "fqr_back", peer);
    // The short answer carries only result after the head. HandleFileRequest accepts it, since
    // result is required there and filesn, offset and mode are not.
    w.Text("result", result);
    return RelayFileRequest(peer, w, msg);
}

int BuildFileAnswerEx(std::uint32_t peer, const char* result, std::int32_t fileSerial, std::uint32_t offset,
                      std::int16_t mode, int changeMode, const char* version)
{
    char msg[CMD_MSG_BUFFER_SIZE];
    // Uses the same tid prefix as the short answer, so the tid does not show which of the two
    // forms was sent.
    CMessageWriter w = FileRequestHead(msg, sizeof msg, "fqr_back", peer);
    w.Signed("filesn", fileSerial)
        .Unsigned("offset", offset)
        .Signed("mode", mode)
        .Text("result", result)
        .Text("chgmode", ChangeModeWord(changeMode))
        .Text("version", version);
    return RelayFileRequest(peer, w, msg);
}

int SendTypingState(std::uint32_t peer, const char* status)
{
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w = RelayRequestHead(msg, sizeof msg, PeerTid("tps", peer).text, "typestat", GetProtocolLoginUid(),
                                        peer);
    w.Text("status", status);
    return SendBuiltMessage(w.Result(), msg);
}

int SendSignatureRequest(std::uint32_t peer, int askVersion)
{
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w = RelayRequestHead(msg, sizeof msg, PeerTid("sgn", peer).text, "pvtsign", GetProtocolLoginUid(),
                                        peer);
    // Leaves the field out rather than writing "no", because HandlePrivateSign takes its mere
    // presence as a yes.
    if (askVersion)
        w.Text("getver", "yes");
    w.Text("request", "go");
    return SendBuiltMessage(w.Result(), msg);
}

int SendSignatureAnswer(std::uint32_t peer, const char* name, const char* content, const char* version)
{
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w = RelayRequestHead(msg, sizeof msg, PeerTid("sgn", peer).text, "pvtsign", GetProtocolLoginUid(),
                                        peer);
    // "back" is the word that makes HandlePrivateSign read name, content and version; with another
    // word it would ignore them. An empty version is left out.
    w.Text("request", "back").Text("name", name).Text("content", content).OptionalText("version", version);
    return SendBuiltMessage(w.Result(), msg);
}

int SendTagRequest(const char* type, const char* tid)
{
    // An empty type is refused here, before a message is started. The request is a "TAG" command
    // of its own, not a relayed one, and so has no src or dst.
    if (!type || !*type)
        return 0;
    char msg[CMD_MSG_BUFFER_SIZE];
    CMessageWriter w(msg, sizeof msg, "TAG");
    w.Text("tid", tid).Text("cmd", "list").Text("type", type);
    return SendBuiltMessage(w.Result(), msg);
}

int SendDirectTransferRequest(std::uint32_t own, std::uint32_t peer, const char* key, const char* name,
                              std::int32_t fileSerial, std::uint32_t length, std::int32_t type, const char* random,
                              const char* ip, std::int32_t port)
{
    // The lambda may capture by reference because BuildAndSend calls it before returning. The
    // UidText temporaries last until the builder call is complete.
    return BuildAndSend([&](char* out, std::size_t outSize) {
        return BuildDirectTransferOffer(key, UidText(own).text, UidText(peer).text, name, fileSerial, length, type,
                                        random, ip, port, out, outSize);
    });
}

// The names are shifted against the wire: this sends the "handshake" step with GET, while the
// "connect" step is sent by the two functions that follow.
int SendDirectTransferConnect(std::uint32_t own, std::uint32_t peer, const char* key, const char* result,
                              std::int32_t beginPos, const char* random)
{
    return BuildAndSend([&](char* out, std::size_t outSize) {
        return BuildDirectTransferHandshake(key, UidText(own).text, UidText(peer).text, result, beginPos, random, out,
                                            outSize);
    });
}

int SendDirectTransferPutResult(std::uint32_t own, std::uint32_t peer, const char* key, const char* result,
                                const char* random)
{
    return BuildAndSend([&](char* out, std::size_t outSize) {
        // The 1 selects the offering side, so subcmd becomes "PUT".
        return BuildDirectTransferConnect(key, UidText(own).text, UidText(peer).text, 1, result, random, out, outSize);
    });
}

int SendDirectTransferGetResult(std::uint32_t own, std::uint32_t peer, const char* key, const char* result,
                                const char* random)
{
    return BuildAndSend([&](char* out, std::size_t outSize) {
        // The 0 selects the receiving side, so subcmd becomes "GET"; otherwise the message equals
        // that of SendDirectTransferPutResult.
        return BuildDirectTransferConnect(key, UidText(own).text, UidText(peer).text, 0, result, random, out, outSize);
    });
}

// Sends the "result" step, which follows a different builder from the two "connect" results above.
int SendDirectTransferReport(std::uint32_t own, std::uint32_t peer, const char* key, const char* result,
                             const char* random)
{
    return BuildAndSend([&](char* out, std::size_t outSize) {
        return BuildDirectTransferResult(key, UidText(own).text, UidText(peer).text, result, random, out, outSize);
    });
}

int SendDirectTransferCancel(std::uint32_t own, std::uint32_t peer, const char* key, const char* random)
{
    return BuildAndSend([&](char* out, std::size_t outSize) {
        return BuildDirectTransferCancel(key, UidText(own).text, UidText(peer).text, random, out, outSize);
    });
}

// src and dst are taken from the record as they stand. One filled by HandleGroupFile has the peer
// in src and no dst read from the message, so before it is reused for an answer or a cancel both
// must be set: src to the own uid, dst to the peer.
int SendGroupFileRequest(const GroupFileRecord& file)
{
    return BuildAndSend([&](char* out, std::size_t outSize) {
        return BuildGroupFileOffer(file.src, file.dst, file.username, file.showname, file.filename, file.length,
                                   file.mode, file.filesn, file.version, file.remark, out, outSize);
    });
}

int SendGroupFileAnswer(const GroupFileRecord& file)
{
    return BuildAndSend([&](char* out, std::size_t outSize) {
        // Of the record only offset, mode, filesn, result and version are used besides the two
        // uids; names and length are not repeated to the offering side.
        return BuildGroupFileAnswer(file.src, file.dst, file.offset, file.mode, file.filesn, file.result, file.version,
                                    out, outSize);
    });
}

int SendGroupFileCancel(const GroupFileRecord& file)
{
    return BuildAndSend([&](char* out, std::size_t outSize) {
        // The result word is fixed by the builder, so file.result is ignored and file.subcmd must
        // be set.
        return BuildGroupFileCancel(file.src, file.dst, file.subcmd, file.filesn, out, outSize);
    });
}
