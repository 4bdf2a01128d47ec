// libFuzzer target: the updater's server address list: "bootstap.dat" as found on disk, then a server list
// answer applied to it; lookups in whatever list results.
#include "CmdStream.h"
#include "FuzzInput.h"
#include "FuzzTempFile.h"
#include "NetUtils.h"
#include "ServerAddrManager.h"

#include <string>

using namespace updater;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const bool asFile = input.Byte() & 1;
    const uint16_t version = input.Word();
    const uint16_t count = input.Word();
    const std::string rest = input.Rest();
    const std::string path = WriteFuzzFile("bootstap.dat", asFile ? rest : std::string());
    // Names are never looked up on the network here: only dotted addresses resolve.
    TServerAddrManager list(path, DottedToAddress);
    TCmdStream entries;
    entries.SetReadBuffer(reinterpret_cast<const uint8_t*>(rest.data()), static_cast<int32_t>(rest.size()));
    list.Update(version, count, entries);
    for (uint32_t group = 0; group <= TServerAddrManager::kGroupCount; ++group) {
        uint16_t port = 0;
        uint32_t address = 0;
        list.FindServer(static_cast<int32_t>(count) - 3, group, port, address);
        list.ServerCount(group);
    }
    TServerAddrManager reread(path, DottedToAddress);
    return 0;
}
