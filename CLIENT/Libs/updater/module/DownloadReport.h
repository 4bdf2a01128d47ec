#pragma once

#include "TaskRecord.h"

#include <cstdint>
#include <vector>

namespace updater {

inline constexpr uint16_t kCmdDownloadReport = 26;

// The report of a finished web download (command 26) for the index servers; empty when the record has no
// file hash. filePath is the finished file's file-system path.
std::vector<uint8_t> BuildDownloadReport(const TTaskRecord& record, const std::string& filePath);

} // namespace updater
