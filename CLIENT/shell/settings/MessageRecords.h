#pragma once

#include <cstdint>

// Records of the signed-in user's list, notice and message stores that the main window writes. Each opens
// its store, works and closes it; false when the store could not be opened or the record not written.
// Texts are GBK.

bool StoreListRecord(std::uint32_t uid, std::uint32_t id, const char* list, const char* text);
bool SaveNoticeRecord(std::uint32_t uid, const char* text);
// True when there was a notice to delete.
bool DeleteAllNotices();
bool SaveAddContactRecord(std::uint32_t uid, const char* content);
bool SaveSmsRecord(std::uint32_t srcUid, const char* srcName, std::uint32_t dstUid, const char* dstName,
                   const char* content);
