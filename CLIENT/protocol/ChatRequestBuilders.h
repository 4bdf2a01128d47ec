#pragma once

#include <cstddef>
#include <cstdint>

// Builders of the chat text with pictures ("MSG"), the contact-remark backup requests ("BUP"), the
// web-message query ("QRY") and the server configuration request ("SCF"). Each writes a whole message
// into out (capacity outSize) and returns 1, or 0 as soon as a field does not go in; on 0 the buffer
// must not be sent. Optional texts are left out when null.

// tid "msg_%08d_%05d" from tidBase (or, when tidBase is 0 or less, the receiver uid) and the counter.
// "imgip"/"imgport" only for an address of at least 4 characters; then "img<i>", "img<i>pos" for each picture.
int BuildChatMessage(const char* ignored, std::uint32_t src, std::uint32_t dst, int html, const char* content,
                     const char* timeText, std::int32_t tidBase, std::int32_t counter, const char* imgIp,
                     std::int32_t imgPort, const char* const* pictureNames, const std::int32_t* picturePositions,
                     int pictureCount, char* out, std::size_t outSize);

int BuildBackupModify(const char* tid, std::uint32_t uid, const char* nick, const char* name, const char* phone,
                      const char* mobile, const char* address, const char* zip, const char* email, const char* other,
                      int ignored, char* out, std::size_t outSize);
int BuildBackupQueryUid(const char* tid, std::uint32_t uid, char* out, std::size_t outSize);
int BuildBackupQueryAll(const char* tid, char* out, std::size_t outSize);
int BuildWebMessageQuery(const char* tid, const char* nick, char* out, std::size_t outSize);
int BuildScfRequest(const char* tid, char* out, std::size_t outSize);
