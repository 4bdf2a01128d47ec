// libFuzzer target: a download's ".tmp.cfg" as found on disk: the task record, the block bitmap and the
// segment hashes read back by the file manager, then its choices made on what was read. The record's
// temporary file name is set to a file of this run, so nothing is made elsewhere; a control byte can size
// the record's file to the input, so that inputs reach past the length check.
#include "FileManager.h"
#include "FuzzInput.h"
#include "FuzzTempFile.h"
#include "TaskRecord.h"

#include <cstring>
#include <string>

using namespace updater;

namespace {

// A file size whose configuration file is exactly TTaskRecord::kSize + rest bytes long; 0 when none is.
int64_t SizeFittingRest(int64_t rest, uint8_t tail)
{
    for (int64_t segments = 1; 16 * segments < rest; ++segments) {
        const int64_t blocks = 8 * (rest - 16 * segments);
        if (blocks > kSegmentBlocks * (segments - 1) && blocks <= kSegmentBlocks * segments)
            return blocks * kBlockSize - tail % kBlockSize;
    }
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t control = input.Byte();
    uint8_t raw[TTaskRecord::kSize] = {};
    const std::string head = input.Bytes(sizeof raw);
    std::memcpy(raw, head.data(), head.size());
    const std::string tables = input.Rest();

    TTaskRecord record = TTaskRecord::Unpack(raw);
    if (control & 1)
        record.fileSize = SizeFittingRest(static_cast<int64_t>(tables.size()), control);
    record.tempFileName = FuzzFolder() + "task.bin.tmp";
    record.configFileName = FuzzFolder() + "task.bin.tmp.cfg";
    record.Pack(raw);
    WriteFuzzFile("task.bin.tmp.cfg", std::string(reinterpret_cast<const char*>(raw), sizeof raw) + tables);

    TTaskRecord named;
    named.configFileName = record.configFileName;
    TFileManager manager(named);
    int64_t marked = 0;
    int64_t tempSize = 0;
    if (!manager.LoadConfig(marked, tempSize))
        return 0;
    if (marked < 0 || marked > manager.BlockCount())
        __builtin_trap();
    int64_t firstIncomplete = 0;
    manager.UpdateCompletion(firstIncomplete);
    int64_t start = 0;
    int64_t end = 0;
    manager.LargestGap(start, end);
    manager.ChooseSegment(control >> 4, control & 2);
    manager.ChooseWebSegment(control & 4, control >> 4, firstIncomplete - 1);
    manager.BlockState(manager.BlockCount());
    manager.CloseTempFile();
    return 0;
}
