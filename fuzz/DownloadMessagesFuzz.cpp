// libFuzzer target: every reader of the download messages, the datagram check and reassembly, and the ed2k
// link parser on arbitrary bytes.
#include "Datagram.h"
#include "DownloadMessages.h"
#include "Ed2kLink.h"
#include "ReassemblyList.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

using namespace updater;

// Hands the same bytes to each reader in turn, with a fresh output object per reader. Most results
// are ignored, so a reader fails here only by crashing or tripping a sanitizer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto n = static_cast<int32_t>(size);
    TRelayFileRequest relay;
    ReadRelayFileRequest(data, n, relay);
    TFileRequest fileRequest;
    ReadFileRequest(data, n, fileRequest);
    TFileReply fileReply;
    ReadFileReply(data, n, fileReply);
    TBlockRequest blockRequest;
    ReadBlockRequest(data, n, blockRequest);
    TLocatePeers locate;
    ReadLocatePeers(data, n, locate);
    TPeerList peers;
    ReadPeerList(data, n, peers);
    TMD4Digest hash;
    ReadLocateWebSources(data, n, hash);
    TWebSourceList web;
    ReadWebSourceList(data, n, web);
    TLocateHashByUrl byUrl;
    ReadLocateHashByUrl(data, n, byUrl);
    TUrlHashReply urlReply;
    ReadUrlHashReply(data, n, urlReply);
    TSegmentMapQuery query;
    ReadSegmentMapQuery(data, n, query);
    TSegmentMapReply mapReply;
    ReadSegmentMapReply(data, n, mapReply);
    TBlockData block;
    ReadBlockData(data, n, block);
    // libFuzzer forbids changing its input, so the datagram is opened in a copy and
    // VerifyRawDatagram below still gets the original bytes.
    std::vector<uint8_t> datagram(data, data + size);
    DatagramHeader header;
    if (OpenMessageDatagram(datagram.data(), datagram.size(), header) == DatagramError::None) {
        // Static, so the list outlives one input: fragments from separate inputs, all added under
        // the same 1, 1, can meet in it.
        static TReassemblyList reassembly([] { return 0u; }, 8, 64 * 1024);
        std::vector<uint8_t> message;
        // The size subtraction would wrap below kDatagramHeaderSize bytes, so this must stay
        // behind the successful open.
        reassembly.AddFragment(1, 1, header, datagram.data() + kDatagramHeaderSize,
                               datagram.size() - kDatagramHeaderSize, message);
    }
    VerifyRawDatagram(data, size);
    // std::invalid_argument counts as a refused link; an exception of another type escapes and
    // ends the run.
    try {
        TEd2kLinkManager::ParseLink(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
