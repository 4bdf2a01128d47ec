/*
 * Serializes one finished download into the body of command 26, hashing the file and its web
 * address on the way.
 */
#include "DownloadReport.h"

#include "CmdStream.h"
#include "FileHash.h"

namespace updater {

std::vector<uint8_t> BuildDownloadReport(const TTaskRecord& record, const std::string& filePath)
{
    if (DigestIsEmpty(record.fileHash))
        return {};
    TMD4Digest quick{};
    HashFileQuick(filePath, quick);
    TMD4Digest addressDigest{};
    MD4Text(record.webAddress, addressDigest);
    // The fixed fields take 2+2+16+16+4+4+16+1 = 61 bytes; the other 4 and the two text sizes are
    // room for the texts. The resize at the end cuts off what was not written.
    std::vector<uint8_t> body(61 + 4 + record.webAddress.size() + record.referrer.size());
    TCmdStream out;
    out.SetWriteBuffer(body.data(), static_cast<int32_t>(body.size()));
    out.WriteWord(kCmdDownloadReport);
    out.WriteWord(0);
    out.WriteBuffer(record.fileHash.data(), 16);
    out.WriteBuffer(quick.data(), 16);
    const uint64_t size = static_cast<uint64_t>(record.fileSize);
    out.WriteInteger(static_cast<uint32_t>(size));
    out.WriteInteger(static_cast<uint32_t>(size >> 32));
    out.WriteBuffer(addressDigest.data(), 16);
    out.WriteByte(1);
    out.WriteText(record.webAddress);
    out.WriteText(record.referrer);
    body.resize(static_cast<size_t>(out.Position()));
    return body;
}

} // namespace updater
