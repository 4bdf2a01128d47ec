// libFuzzer target: received download commands and block data as the task manager takes them, with one
// download of its own (a shared file and a download in progress answer the requests), its passes driven
// by a fake clock. The first input byte picks the command; the rest is the message body after its code.
#include "DownTask.h"
#include "DownloadMessages.h"
#include "FuzzTempFile.h"
#include "TaskManager.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace updater;

namespace {

// Web source lists are left out: the addresses they name would be looked up on the network.
constexpr uint16_t kCommands[] = {16, 17, 18, 19, 21, 25, 31, 32};

struct Harness {
    Harness()
    {
        manager.SetOwnWorker(false);
        manager.SetTickSource([this] { return now; });
        manager.DownListFileName = FuzzFolder() + "downlist.dat";
        manager.OnUDPSendBuffer = [](TTaskManager&, uint32_t, uint16_t, const uint8_t*, int32_t, bool, bool& r) {
            r = true;
        };
        manager.OnGetCmdAddr = [](TTaskManager&, uint32_t, uint16_t, uint32_t& address, uint16_t& port, bool& r) {
            address = 0x0100007F;
            port = 9;
            r = true;
        };
        const std::string shared = WriteFuzzFile("shared.bin", std::string(5000, 's'));
        manager.OnLocateFile = [shared](TTaskManager&, const TMD4Digest& hash, std::string& name, int64_t& size) {
            if (hash[0] == 1) {
                name = shared;
                size = 5000;
            }
        };
        manager.SetActive(true);
        TTaskRecord record;
        record.fileSize = 40000;
        record.fileHash.fill(2);
        record.fileName = "fuzz.bin";
        record.savedFileName = FuzzFolder() + "fuzz.bin";
        manager.AddTask(record);
    }

    uint32_t now = 1000;
    TTaskManager manager;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Harness harness;
    if (size < 1)
        return 0;
    const uint8_t pick = data[0];
    std::vector<uint8_t> body(size + 3);
    const uint16_t command = pick < 8 * 16 ? kCommands[pick % 8] : 0;
    body[0] = static_cast<uint8_t>(command);
    body[1] = static_cast<uint8_t>(command >> 8);
    std::memcpy(body.data() + 4, data + 1, size - 1);
    if (command != 0)
        harness.manager.HandlePeerCommand(command, 4000, 0x0100007F, static_cast<int32_t>(body.size()), body.data());
    else
        harness.manager.AddIncomingData(data + 1, static_cast<int32_t>(size - 1), 0x0100007F, 4000);
    harness.now += (pick & 7) * 700;
    harness.manager.WorkerPass();
    return 0;
}
