/*
 * Turns the download message structs into their wire bytes and back. A Build function works out
 * the exact size, hands it to a Writer and appends the fields in wire order; its Read partner
 * tests the minimum size, checks the header through a Reader and takes the fields in the same
 * order. The two sides share no field table, so a change to one must be repeated in the other and
 * in the size constant. Block data differs: it is built as a whole raw datagram but read from byte
 * 5 on.
 */
#include "DownloadMessages.h"

#include "CmdStream.h"
#include "DatagramCheck.h"
#include "GbkText.h"

#include <cstring>

namespace updater {
namespace {

// Appends fields to a caller's buffer once the whole message is known to fit. The decision falls
// in the constructor, so callers can chain writes without testing each one and learn the result
// from Done.
class Writer {
public:
    Writer(uint8_t* buffer, int32_t capacity, int32_t required)
        : m_ok(buffer && required <= capacity)
    {
        // The stream gets the computed size instead of the full capacity. When the message does
        // not fit it gets no buffer at all, and Done returns 0.
        m_stream.SetWriteBuffer(m_ok ? buffer : nullptr, m_ok ? required : 0);
    }
    bool Ok() const { return m_ok; }
    Writer& U8(uint8_t v) { return m_stream.WriteByte(v), *this; }
    Writer& U16(uint16_t v) { return m_stream.WriteWord(v), *this; }
    Writer& U32(uint32_t v) { return m_stream.WriteInteger(v), *this; }
    Writer& I64(int64_t v)
    {
        // The low half goes first, so 0x100000002 is sent as 2 and then 1. Going through unsigned
        // keeps the bit pattern of negative values.
        const auto u = static_cast<uint64_t>(v);
        return U32(static_cast<uint32_t>(u)).U32(static_cast<uint32_t>(u >> 32));
    }
    Writer& Digest(const TMD4Digest& d) { return m_stream.WriteBuffer(d.data(), 16), *this; }
    Writer& Bytes(const void* p, size_t n) { return m_stream.WriteBuffer(p, static_cast<int32_t>(n)), *this; }
    Writer& Header(uint16_t command) { return U16(command).U16(0); }
    Writer& ShortText(const std::string& text)
    {
        // The limit of 255 lets the length fit its single byte and the text fit the rest of the
        // 256-byte field.
        const size_t length = GbkSafeLength(text.data(), text.size(), 255);
        uint8_t field[kShortTextSize] = {};
        field[0] = static_cast<uint8_t>(length);
        std::memcpy(field + 1, text.data(), length);
        // The whole field is sent however short the text is; the fixed message sizes count on
        // this, as in 36 + 256 = 292 for a file request.
        return Bytes(field, sizeof field);
    }
    Writer& Text(const std::string& text) { return m_stream.WriteText(text), *this; }
    int32_t Done() const { return m_ok ? m_stream.DataSize() : 0; }

private:
    bool m_ok;
    TCmdStream m_stream;
};

// Takes fields one after another from received bytes. The stream keeps the position, so the order
// of the calls decides which bytes a field gets, and skipped fields must still be read.
class Reader {
public:
    Reader(const uint8_t* data, int32_t size) { m_stream.SetReadBuffer(data, size); }
    // Whether count more bytes are there.
    bool Has(int32_t count) const { return m_stream.DataSize() - m_stream.Position() >= count; }
    uint8_t U8() { return m_stream.ReadByte(0); }
    uint16_t U16() { return m_stream.ReadWord(0); }
    uint32_t U32() { return m_stream.ReadCardinal(0); }
    int64_t I64()
    {
        const uint64_t lo = U32();
        const uint64_t hi = U32();
        // Joined as unsigned, so a low half with its top bit set cannot spread into the high half.
        return static_cast<int64_t>(lo | (hi << 32));
    }
    void Digest(TMD4Digest& d)
    {
        if (!m_stream.ReadBuffer(d.data(), 16))
            d.fill(0);
    }
    std::string ShortText()
    {
        uint8_t field[kShortTextSize] = {};
        if (!m_stream.ReadBuffer(field, sizeof field))
            return {};
        // The length byte is at most 255, which is just what follows it in the field, so no length
        // a peer sends can reach past the array.
        return std::string(reinterpret_cast<const char*>(field + 1), field[0]);
    }
    std::string Text() { return m_stream.ReadText(); }
    // Copies whatever lies between the position and the end, for a field that has no length of its
    // own.
    std::vector<uint8_t> Rest()
    {
        const int32_t left = m_stream.DataSize() - m_stream.Position();
        std::vector<uint8_t> out(static_cast<size_t>(left));
        if (left > 0)
            m_stream.ReadBuffer(out.data(), left);
        return out;
    }
    bool Bytes(std::vector<uint8_t>& out, int32_t count)
    {
        // Tested before the resize, so a length claimed by a peer cannot allocate more than has
        // really arrived.
        if (count < 0 || !Has(count))
            return false;
        out.resize(static_cast<size_t>(count));
        return count == 0 || m_stream.ReadBuffer(out.data(), count);
    }
    bool Header(uint16_t command)
    {
        // Evaluated left to right: with a wrong command the second word is not read, and the
        // callers give up at once.
        return U16() == command && U16() == 0;
    }

private:
    TCmdStream m_stream;
};

bool Fits(const uint8_t* data, int32_t size, int32_t required)
{
    // A minimum, not an exact match: longer data passes, and the readers of fixed-size messages
    // ignore the extra bytes. A negative size fails.
    return data && size >= required;
}

// Marks the entry at which a received peer list stops. An id of 0, an all-ones public address, a
// public port of 0 or a NAT type above 4 each suffice; type 4 itself still passes.
bool PeerEntryEnds(const TPeerEntry& e)
{
    return e.userId == 0 || e.publicAddress == 0xFFFFFFFFu || e.publicPort == 0 || e.natType > 4;
}

} // namespace

int32_t BuildRelayFileRequest(const TRelayFileRequest& m, uint8_t* buffer, int32_t capacity)
{
    Writer w(buffer, capacity, kRelayFileRequestSize);
    w.Header(kCmdRelayFileRequest).U32(m.targetUserId).U32(m.requesterUserId).U32(m.publicAddress);
    // The 0 after the NAT type is a filler byte that the reader steps over. The fields up to the
    // file kind take 47 bytes, and the short text brings the total to 303.
    w.U16(m.publicPort).U16(m.clientVersion).U8(m.natType).U8(0).Digest(m.fileHash).I64(m.fileSize);
    w.U8(m.fileKind).ShortText(m.reference);
    return w.Done();
}

bool ReadRelayFileRequest(const uint8_t* data, int32_t size, TRelayFileRequest& out)
{
    if (!Fits(data, size, kRelayFileRequestSize))
        return false;
    Reader r(data, size);
    if (!r.Header(kCmdRelayFileRequest))
        return false;
    out.targetUserId = r.U32();
    out.requesterUserId = r.U32();
    out.publicAddress = r.U32();
    out.publicPort = r.U16();
    out.clientVersion = r.U16();
    out.natType = r.U8();
    // Steps over the filler byte; without this the hash and the fields behind it would be read one
    // byte too early.
    r.U8();
    r.Digest(out.fileHash);
    out.fileSize = r.I64();
    out.fileKind = r.U8();
    out.reference = r.ShortText();
    return true;
}

int32_t BuildFileRequest(const TFileRequest& m, uint8_t* buffer, int32_t capacity)
{
    Writer w(buffer, capacity, kFileRequestSize);
    w.Header(kCmdFileRequest).Digest(m.fileHash).I64(m.fileSize).U32(m.requesterUserId).U16(m.clientVersion);
    w.U8(m.natType).U8(m.fileKind).ShortText(m.reference);
    return w.Done();
}

bool ReadFileRequest(const uint8_t* data, int32_t size, TFileRequest& out)
{
    if (!Fits(data, size, kFileRequestSize))
        return false;
    Reader r(data, size);
    if (!r.Header(kCmdFileRequest))
        return false;
    r.Digest(out.fileHash);
    out.fileSize = r.I64();
    out.requesterUserId = r.U32();
    out.clientVersion = r.U16();
    out.natType = r.U8();
    out.fileKind = r.U8();
    out.reference = r.ShortText();
    return true;
}

int32_t BuildFileReply(const TFileReply& m, uint8_t* buffer, int32_t capacity)
{
    // The map goes out with status frsPartial alone; with another status it is left out even if
    // the struct holds one. A partial reply with a 10-byte map takes 300 bytes.
    const bool withMap = m.status == frsPartial;
    const auto mapSize = static_cast<int32_t>(withMap ? m.segmentMap.size() : 0);
    Writer w(buffer, capacity, kFileReplySize + mapSize);
    w.Header(kCmdFileReply).Digest(m.fileHash).I64(m.fileSize).U32(m.userId).U8(m.fileKind).U8(m.status);
    w.ShortText(m.name);
    if (mapSize > 0)
        w.Bytes(m.segmentMap.data(), m.segmentMap.size());
    return w.Done();
}

bool ReadFileReply(const uint8_t* data, int32_t size, TFileReply& out)
{
    if (!Fits(data, size, kFileReplySize))
        return false;
    Reader r(data, size);
    if (!r.Header(kCmdFileReply))
        return false;
    r.Digest(out.fileHash);
    out.fileSize = r.I64();
    out.userId = r.U32();
    out.fileKind = r.U8();
    out.status = r.U8();
    out.name = r.ShortText();
    // Cleared first so that a struct used again does not keep the map of an earlier reply.
    out.segmentMap.clear();
    // The map has no length field, so it takes everything behind the fixed part, and it may be
    // empty.
    if (out.status == frsPartial)
        out.segmentMap = r.Rest();
    return true;
}

int32_t BuildBlockRequest(const TBlockRequest& m, uint8_t* buffer, int32_t capacity)
{
    // Checked before the count is narrowed to the single byte that carries it.
    if (m.blocks.size() > kMaxBlockRequestCount)
        return 0;
    const auto count = static_cast<int32_t>(m.blocks.size());
    Writer w(buffer, capacity, kBlockRequestSize + 4 * count);
    // The U32 and U16 zeros are six filler bytes, which the reader skips with two reads. The block
    // count stands before the reference text and the block numbers after it, so 16 blocks make 289
    // + 64 = 353 bytes.
    w.Header(kCmdBlockRequest).Digest(m.fileHash).U32(m.requesterUserId).U32(0).U16(0).U8(m.natType);
    w.U8(m.fileKind).U8(static_cast<uint8_t>(count)).ShortText(m.reference);
    for (int32_t block : m.blocks)
        w.U32(static_cast<uint32_t>(block));
    return w.Done();
}

bool ReadBlockRequest(const uint8_t* data, int32_t size, TBlockRequest& out)
{
    if (!Fits(data, size, kBlockRequestSize))
        return false;
    Reader r(data, size);
    if (!r.Header(kCmdBlockRequest))
        return false;
    r.Digest(out.fileHash);
    out.requesterUserId = r.U32();
    r.U32();
    r.U16();
    out.natType = r.U8();
    out.fileKind = r.U8();
    const int count = r.U8();
    out.reference = r.ShortText();
    // The count limit and the bytes present are both checked before the vector grows. A count of 0
    // is valid and leaves the list empty.
    if (count > kMaxBlockRequestCount || !r.Has(4 * count))
        return false;
    out.blocks.resize(static_cast<size_t>(count));
    for (int32_t& block : out.blocks)
        block = static_cast<int32_t>(r.U32());
    return true;
}

int32_t BuildLocatePeers(const TLocatePeers& m, uint8_t* buffer, int32_t capacity)
{
    Writer w(buffer, capacity, kLocatePeersSize);
    w.Header(kCmdLocatePeers).U32(m.requesterUserId).U8(m.natType).Digest(m.fileHash).U32(m.sessionNumber);
    return w.Done();
}

bool ReadLocatePeers(const uint8_t* data, int32_t size, TLocatePeers& out)
{
    if (!Fits(data, size, kLocatePeersSize))
        return false;
    Reader r(data, size);
    if (!r.Header(kCmdLocatePeers))
        return false;
    out.requesterUserId = r.U32();
    out.natType = r.U8();
    r.Digest(out.fileHash);
    out.sessionNumber = r.U32();
    return true;
}

int32_t BuildPeerList(const TPeerList& m, uint8_t* buffer, int32_t capacity)
{
    const auto count = static_cast<int32_t>(m.peers.size());
    // Dividing the room avoids multiplying an unchecked count: a capacity of 1300 leaves 1279
    // bytes, enough for 44 entries of 29. A capacity below the header can still let an empty list
    // through here, and the Writer then refuses it.
    if (count > (capacity - kPeerListHeaderSize) / kPeerEntrySize)
        return 0;
    Writer w(buffer, capacity, kPeerListHeaderSize + kPeerEntrySize * count);
    w.Header(kCmdPeerList).Digest(m.fileHash).U8(m.extra);
    // Entries are written as given. One that meets PeerEntryEnds makes the receiver stop there and
    // lose those behind it.
    for (const TPeerEntry& e : m.peers) {
        w.U32(e.userId).U32(e.publicAddress).U16(e.publicPort).U32(e.localAddress).U16(e.localPort);
        w.U32(e.netMask).U32(e.relayAddress).U16(e.relayPort).U16(e.clientVersion).U8(e.natType);
    }
    return w.Done();
}

bool ReadPeerList(const uint8_t* data, int32_t size, TPeerList& out)
{
    if (!Fits(data, size, kPeerListHeaderSize))
        return false;
    Reader r(data, size);
    if (!r.Header(kCmdPeerList))
        return false;
    r.Digest(out.fileHash);
    out.extra = r.U8();
    out.peers.clear();
    // The message carries no entry count, so the number of whole 29-byte entries left decides; a
    // shorter tail is ignored.
    while (r.Has(kPeerEntrySize)) {
        TPeerEntry e;
        e.userId = r.U32();
        e.publicAddress = r.U32();
        e.publicPort = r.U16();
        e.localAddress = r.U32();
        e.localPort = r.U16();
        e.netMask = r.U32();
        e.relayAddress = r.U32();
        e.relayPort = r.U16();
        e.clientVersion = r.U16();
        e.natType = r.U8();
        // Ends the list instead of skipping one entry. The peers gathered so far are kept and the
        // message still counts as valid.
        if (PeerEntryEnds(e))
            break;
        out.peers.push_back(e);
    }
    return true;
}

int32_t BuildLocateWebSources(const TMD4Digest& fileHash, uint8_t* buffer, int32_t capacity)
{
    Writer w(buffer, capacity, kLocateWebSourcesSize);
    w.Header(kCmdLocateWebSources).Digest(fileHash);
    return w.Done();
}

bool ReadLocateWebSources(const uint8_t* data, int32_t size, TMD4Digest& fileHash)
{
    if (!Fits(data, size, kLocateWebSourcesSize))
        return false;
    Reader r(data, size);
    if (!r.Header(kCmdLocateWebSources))
        return false;
    r.Digest(fileHash);
    return true;
}

int32_t BuildWebSourceList(const TWebSourceList& m, uint8_t* buffer, int32_t capacity)
{
    // An empty list is refused because ReadWebSourceList rejects a count of 0.
    if (m.sources.empty() || m.sources.size() > kMaxWebSources)
        return 0;
    int64_t required = kWebSourceListHeaderSize;
    for (const TWebSource& s : m.sources) {
        if (s.address.size() > 0xFFFF || s.referrer.size() > 0xFFFF)
            return 0;
        // Each source costs 4 bytes besides its two texts: an address of 30 bytes and a referrer
        // of 10 add 44, so a list with just that source takes 66.
        required += 4 + static_cast<int64_t>(s.address.size() + s.referrer.size());
    }
    // Compared as 64-bit, before the sum is narrowed for the Writer.
    if (required > capacity)
        return 0;
    Writer w(buffer, capacity, static_cast<int32_t>(required));
    w.Header(kCmdWebSourceList).Digest(m.fileHash).U8(m.extra).U8(static_cast<uint8_t>(m.sources.size()));
    for (const TWebSource& s : m.sources)
        w.Text(s.address).Text(s.referrer);
    return w.Done();
}

bool ReadWebSourceList(const uint8_t* data, int32_t size, TWebSourceList& out)
{
    if (!Fits(data, size, kWebSourceListHeaderSize))
        return false;
    Reader r(data, size);
    if (!r.Header(kCmdWebSourceList))
        return false;
    r.Digest(out.fileHash);
    out.extra = r.U8();
    const int count = r.U8();
    if (count < 1 || count > kMaxWebSources)
        return false;
    out.sources.clear();
    for (int i = 0; i < count; ++i) {
        TWebSource s;
        s.address = r.Text();
        // The count is thus an upper bound: the list may come out shorter, or even empty, and the
        // result is still true.
        if (s.address.empty())
            break;
        s.referrer = r.Text();
        out.sources.push_back(std::move(s));
    }
    return true;
}

int32_t BuildLocateHashByUrl(const TLocateHashByUrl& m, uint8_t* buffer, int32_t capacity)
{
    Writer w(buffer, capacity, kLocateHashByUrlSize);
    w.Header(kCmdLocateHashByUrl).Digest(m.urlHash).I64(m.fileSize);
    return w.Done();
}

bool ReadLocateHashByUrl(const uint8_t* data, int32_t size, TLocateHashByUrl& out)
{
    if (!Fits(data, size, kLocateHashByUrlSize))
        return false;
    Reader r(data, size);
    if (!r.Header(kCmdLocateHashByUrl))
        return false;
    r.Digest(out.urlHash);
    out.fileSize = r.I64();
    return true;
}

int32_t BuildUrlHashReply(const TUrlHashReply& m, uint8_t* buffer, int32_t capacity)
{
    Writer w(buffer, capacity, kUrlHashReplySize);
    // The URL hash and size repeat what TLocateHashByUrl asks with; the file hash and fingerprint
    // follow the reserved byte, for 61 bytes in all.
    w.Header(kCmdUrlHashReply).Digest(m.urlHash).I64(m.fileSize).U8(m.reserved).Digest(m.fileHash);
    w.Digest(m.fingerprint);
    return w.Done();
}

bool ReadUrlHashReply(const uint8_t* data, int32_t size, TUrlHashReply& out)
{
    if (!Fits(data, size, kUrlHashReplySize))
        return false;
    Reader r(data, size);
    if (!r.Header(kCmdUrlHashReply))
        return false;
    r.Digest(out.urlHash);
    out.fileSize = r.I64();
    out.reserved = r.U8();
    r.Digest(out.fileHash);
    r.Digest(out.fingerprint);
    return true;
}

int32_t BuildSegmentMapQuery(const TSegmentMapQuery& m, uint8_t* buffer, int32_t capacity)
{
    Writer w(buffer, capacity, kSegmentMapQuerySize);
    w.Header(kCmdSegmentMapQuery).U32(m.requesterUserId).Digest(m.fileHash);
    return w.Done();
}

bool ReadSegmentMapQuery(const uint8_t* data, int32_t size, TSegmentMapQuery& out)
{
    if (!Fits(data, size, kSegmentMapQuerySize))
        return false;
    Reader r(data, size);
    if (!r.Header(kCmdSegmentMapQuery))
        return false;
    out.requesterUserId = r.U32();
    r.Digest(out.fileHash);
    return true;
}

int32_t BuildSegmentMapReply(const TSegmentMapReply& m, uint8_t* buffer, int32_t capacity)
{
    // Compared as size_t so that a huge map is refused before its size is narrowed to 32 bits.
    if (m.map.size() > static_cast<size_t>(capacity))
        return 0;
    const auto n = static_cast<int32_t>(m.map.size());
    Writer w(buffer, capacity, kSegmentMapReplyHeaderSize + n);
    w.Header(kCmdSegmentMapReply).U32(m.userId).Digest(m.fileHash).U32(0).U32(static_cast<uint32_t>(n));
    if (n > 0)
        w.Bytes(m.map.data(), m.map.size());
    return w.Done();
}

bool ReadSegmentMapReply(const uint8_t* data, int32_t size, TSegmentMapReply& out)
{
    if (!Fits(data, size, kSegmentMapReplyHeaderSize))
        return false;
    Reader r(data, size);
    if (!r.Header(kCmdSegmentMapReply))
        return false;
    out.userId = r.U32();
    r.Digest(out.fileHash);
    r.U32();
    const uint32_t n = r.U32();
    // The first test keeps the cast from turning a huge length negative; Bytes then compares with
    // what is really left. In a 40-byte message, 9 passes the first test but fails the second, as
    // 8 bytes follow the header.
    return n <= static_cast<uint32_t>(size) && r.Bytes(out.map, static_cast<int32_t>(n));
}

int32_t BuildBlockData(const TBlockData& m, uint8_t* buffer, int32_t capacity)
{
    if (m.data.size() > kBlockDataMax)
        return 0;
    const auto n = static_cast<int32_t>(m.data.size());
    Writer w(buffer, capacity, kBlockDataHeaderSize + n);
    // Starts with the frame type and an empty check field instead of the command header used by
    // the other messages. Both have to be in place first, because the check is filled in once the
    // rest is written.
    w.U8(2).U32(0).Digest(m.fileHash).U32(m.senderUserId).U8(m.fileKind).U32(static_cast<uint32_t>(m.blockNumber));
    w.U16(static_cast<uint16_t>(n));
    if (n > 0)
        w.Bytes(m.data.data(), m.data.size());
    const int32_t size = w.Done();
    // Must return before the check is stored, since the buffer may be null or too small here.
    if (size == 0)
        return 0;
    // Covers byte 5 to the end and is stored low byte first, the same form that VerifyRawDatagram
    // tests. The largest result is 32 + 1024 = 1056 bytes, within the datagram limit.
    const uint32_t check = ComputeCheckValue(buffer + 5, static_cast<size_t>(size - 5));
    for (int i = 0; i < 4; ++i)
        buffer[1 + i] = static_cast<uint8_t>(check >> (8 * i));
    return size;
}

bool ReadBlockData(const uint8_t* data, int32_t size, TBlockData& out)
{
    // The data begins behind the 5-byte raw header, which leaves 27 fixed bytes. The check value
    // is out of reach here, so it has to be tested on the whole datagram beforehand.
    constexpr int32_t kFixed = kBlockDataHeaderSize - 5;
    if (!Fits(data, size, kFixed))
        return false;
    Reader r(data, size);
    r.Digest(out.fileHash);
    out.senderUserId = r.U32();
    out.fileKind = r.U8();
    out.blockNumber = static_cast<int32_t>(r.U32());
    const int32_t n = r.U16();
    // The 16-bit length could claim up to 65535, so it is held to 1024 and then to the bytes
    // present. A length of 0 succeeds with empty data.
    return n <= kBlockDataMax && r.Bytes(out.data, n);
}

} // namespace updater
