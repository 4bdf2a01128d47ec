#pragma once

#include <cstdint>
#include <string>

// The line a group notice leaves in the user's notice records ("通知记录"), so that it can be read there
// when its window was missed: what happened, by whom, to which group. GBK; empty for a kind that is no
// group notice.
std::string GroupNoticeText(std::uint32_t kind, std::uint32_t uid, const std::string& who, std::uint32_t majorid,
                            std::uint32_t minorid, const std::string& groupTitle);

// Stores the notice as a record of the signed-in user; false when it is no group notice or the store failed.
bool SaveGroupNoticeRecord(std::uint32_t kind, std::uint32_t uid, const std::string& who, std::uint32_t majorid,
                           std::uint32_t minorid, const std::string& groupTitle);
