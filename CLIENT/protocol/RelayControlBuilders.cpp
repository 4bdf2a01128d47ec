/*
 * Writes relayed control messages into a buffer of the caller and sends nothing itself. Three head
 * helpers start a writer with the fields that a family of commands shares; each builder chains its
 * own fields behind them and returns the writer's Result(). The order of the chained calls is the
 * order of the fields on the wire, so moving a call changes the message.
 */
#include "RelayControlBuilders.h"

#include "MessageWriter.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char SWH[] = "SWH";

// The writer is returned by value and the builders go on with it, but the text lies in out, which
// must stay valid until the message has been used.
CMessageWriter SwhHead(char* out, std::size_t outSize, const char* tid, std::uint32_t src, std::uint32_t dst)
{
    CMessageWriter w(out, outSize, SWH);
    w.Text("tid", tid).Unsigned("src", src).Unsigned("dst", dst);
    return w;
}

CMessageWriter DtransHead(char* out, std::size_t outSize, const char* key, const char* src, const char* dst)
{
    const std::string tid = std::string(key ? key : "") + "-dts-" + (dst ? dst : "");
    CMessageWriter w(out, outSize, SWH);
    // With key or dst null the tid is passed as null, so a half-made one such as "a1-dts-" is not
    // written as if it were complete.
    w.Text("tid", key && dst ? tid.c_str() : nullptr).Text("src", src).Text("dst", dst).Text("cmd", "dtrans");
    return w;
}

CMessageWriter GroupFileHead(char* out, std::size_t outSize, std::uint32_t src, std::uint32_t dst)
{
    char tid[24];
    // The number is not padded: dst 10002 gives "dts-10002". Since the tid depends on dst alone,
    // transfers to the same dst share it; the three group file messages also carry filesn.
    std::snprintf(tid, sizeof tid, "dts-%lu", static_cast<unsigned long>(dst));
    CMessageWriter w = SwhHead(out, outSize, tid, src, dst);
    w.Text("cmd", "groupfile");
    return w;
}

} // namespace

int BuildNewPtpStatus(const char* tid, std::uint32_t src, std::uint32_t dst, const char* status, char* out,
                      std::size_t outSize)
{
    // The temporary writer lives until the end of the whole return expression, so Result() still
    // reads it after the last field.
    return SwhHead(out, outSize, tid, src, dst)
        .Text("cmd", "newptp")
        .Text("subcmd", "status")
        .Text("status", status)
        .Result();
}

int BuildAvTcpCommand(const char* tid, std::uint32_t src, std::uint32_t dst, const char* subcmd, const char* result,
                      const char* random, const char* ip, std::int32_t port, char* out, std::size_t outSize)
{
    CMessageWriter w = SwhHead(out, outSize, tid, src, dst);
    w.Text("cmd", "avtcp").Text("subcmd", subcmd).Text("result", result).Text("random", random);
    if (ip && std::strlen(ip) >= 4)
        w.Text("ip", ip).Signed("port", port);
    return w.Result();
}

int BuildPortraitGet(const char* tid, std::uint32_t src, std::uint32_t dst, const char* imgdate, std::uint32_t fsize,
                     const char* imgtype, std::int32_t imgno, char* out, std::size_t outSize)
{
    // Here imgdate comes before fsize; in BuildPortraitPutBack it follows imgno. The two orders
    // differ, so the tails cannot simply be merged into one helper.
    return SwhHead(out, outSize, tid, src, dst)
        .Text("cmd", "portrait")
        .Text("subcmd", "GET")
        .Text("imgdate", imgdate)
        .Unsigned("fsize", fsize)
        .OptionalText("imgtype", imgtype)
        .Signed("imgno", imgno)
        .Text("request", "go")
        .Result();
}

int BuildPortraitPutBack(const char* tid, std::uint32_t src, std::uint32_t dst, int isTrans, std::uint32_t fsize,
                         const char* imgtype, std::int32_t imgno, const char* imgdate, const char* filename,
                         const char* random, char* out, std::size_t outSize)
{
    // Any nonzero isTrans is written as "yes".
    return SwhHead(out, outSize, tid, src, dst)
        .Text("cmd", "portrait")
        .Text("subcmd", "PUT")
        .Text("istrans", isTrans ? "yes" : "no")
        .Unsigned("fsize", fsize)
        .OptionalText("imgtype", imgtype)
        .Signed("imgno", imgno)
        .Text("imgdate", imgdate)
        .OptionalText("filename", filename)
        .OptionalText("random", random)
        .Text("request", "back")
        .Result();
}

// Opens a direct transfer. Receivers tell the "dtrans" messages apart by subcmd and step: this one
// is PUT with handshake and its counterpart is GET with handshake. Among these builders it alone
// writes "request", whose presence HandleDirectTransfer records as hasRequest 1.
int BuildDirectTransferOffer(const char* key, const char* src, const char* dst, const char* name, std::int32_t filesn,
                             std::uint32_t length, std::int32_t type, const char* random, const char* ip,
                             std::int32_t port, char* out, std::size_t outSize)
{
    return DtransHead(out, outSize, key, src, dst)
        .Text("subcmd", "PUT")
        .Text("step", "handshake")
        .Text("request", "go")
        .OptionalText("name", name)
        .Signed("filesn", filesn)
        .Unsigned("length", length)
        .Signed("type", type)
        .Text("random", random)
        .Text("ip", ip)
        .Signed("port", port)
        .Result();
}

// The GET side of the handshake, and the only "dtrans" message built here that carries beginpos.
int BuildDirectTransferHandshake(const char* key, const char* src, const char* dst, const char* result,
                                 std::int32_t beginpos, const char* random, char* out, std::size_t outSize)
{
    return DtransHead(out, outSize, key, src, dst)
        .Text("subcmd", "GET")
        .Text("step", "handshake")
        .Text("result", result)
        .Signed("beginpos", beginpos)
        .Text("random", random)
        .Result();
}

// Both sides use this step with the same fields, so subcmd is what shows which side reports its
// result.
int BuildDirectTransferConnect(const char* key, const char* src, const char* dst, int offeringSide,
                               const char* result, const char* random, char* out, std::size_t outSize)
{
    return DtransHead(out, outSize, key, src, dst)
        .Text("subcmd", offeringSide ? "PUT" : "GET")
        .Text("step", "connect")
        .Text("result", result)
        .Text("random", random)
        .Result();
}

// subcmd is fixed to "GET", so unlike the connect step this message has no form for the offering
// side.
int BuildDirectTransferResult(const char* key, const char* src, const char* dst, const char* result,
                              const char* random, char* out, std::size_t outSize)
{
    return DtransHead(out, outSize, key, src, dst)
        .Text("subcmd", "GET")
        .Text("step", "result")
        .Text("result", result)
        .Text("random", random)
        .Result();
}

int BuildDirectTransferCancel(const char* key, const char* src, const char* dst, const char* random, char* out,
                              std::size_t outSize)
{
    // A cancel has no step field; HandleDirectTransfer accepts that because it requires only tid,
    // src and subcmd.
    return DtransHead(out, outSize, key, src, dst).Text("subcmd", "cancel").Text("random", random).Result();
}

// "request" is "go", which HandleGroupFile turns into isGo 1. That handler drops a message without
// filesn, so filesn must stay among the fields written here, in the answer and in the cancel.
int BuildGroupFileOffer(std::uint32_t src, std::uint32_t dst, const char* username, const char* showname,
                        const char* filename, std::uint32_t length, const char* mode, std::int32_t filesn,
                        const char* version, const char* remark, char* out, std::size_t outSize)
{
    return GroupFileHead(out, outSize, src, dst)
        .Text("username", username)
        .Text("showname", showname)
        .Text("filename", filename)
        .Unsigned("length", length)
        .Text("mode", mode)
        .Signed("filesn", filesn)
        .OptionalText("version", version)
        .OptionalText("remark", remark)
        .Text("request", "go")
        .Result();
}

// "request" is "back", so the record on the other side gets isGo 0. offset is written in this
// message but not in the offer.
int BuildGroupFileAnswer(std::uint32_t src, std::uint32_t dst, std::uint32_t offset, const char* mode,
                         std::int32_t filesn, const char* result, const char* version, char* out, std::size_t outSize)
{
    return GroupFileHead(out, outSize, src, dst)
        .Unsigned("offset", offset)
        .Text("mode", mode)
        .Signed("filesn", filesn)
        .Text("result", result)
        .OptionalText("version", version)
        .Text("request", "back")
        .Result();
}

// No "request" is written, so this arrives with isGo 0 just as an answer does; subcmd and the
// result "cancel" are what set it apart.
int BuildGroupFileCancel(std::uint32_t src, std::uint32_t dst, const char* subcmd, std::int32_t filesn, char* out,
                         std::size_t outSize)
{
    return GroupFileHead(out, outSize, src, dst)
        .Text("subcmd", subcmd)
        .Signed("filesn", filesn)
        .Text("result", "cancel")
        .Result();
}
