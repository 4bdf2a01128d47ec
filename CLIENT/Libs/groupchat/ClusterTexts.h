#pragma once

#include <cstdint>

struct ClusterPacket;
struct ClusterRecord;
struct UserRecord;

// Readers of the texts that the group store keeps: the raw protocol messages in which member details,
// group details and group messages arrived. A key the text lacks leaves its field as it was unless said
// otherwise; a number that is no number reads as 0; a text longer than its field is cut GBK-safely.

// Member details. The presence becomes "logout"; a missing nick becomes the uid in decimal, a missing
// blood type 0; "power" replaces the home page. 0 for a null record or a text without "uid".
int ParseUserInfoText(const char* text, UserRecord* record);
// Title, note, bulletin, maximum, member count, admission rule and owner. 0 for a null record.
int ParseClusterInfoText(const char* text, ClusterRecord* record);
// "src", "majorid", "minorid", "timenow", "type" (html unless "txt") and "content"; 1 only when all six
// are there, reading stops at the first one missing.
int ParseClusterMessageText(const char* text, ClusterPacket* packet);
// Copies the profile of source into destination, both of the same uid: every field but the uid, the
// presence class and the destination's tree item, and the remark into the destination's own remark.
// The login password that the host keeps in its own record is never copied. 0 for a null record or
// different uids.
int CopyUserRecord(UserRecord* destination, const UserRecord* source);
