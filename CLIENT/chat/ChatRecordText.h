#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One stored chat record ("MSG" wire text) read for showing: who sent it, when, its plain text and the
// pictures it names.
struct ChatRecordText {
    std::uint32_t src = 0;
    std::uint32_t dst = 0;
    std::string timenow; // "%Y%m%d%H%M%S"
    std::string plain; // GBK, the markup's text
    std::vector<std::string> pictureNames;
    std::vector<int> picturePositions;
};

// False for a record without "timenow" or "content".
bool ReadChatRecord(const char* wire, ChatRecordText* record);

// "yyyy-mm-dd hh:mm:ss" of a "%Y%m%d%H%M%S" text.
std::string RecordTimeText(const std::string& timenow);

// The text with "[图片]" at each picture's place; positions count characters as the chat views do (a
// two-byte character, an emoticon code and a line break one each).
std::string RecordDisplayText(const std::string& plain, const std::vector<int>& positions);

// A record's text for a chat view that shows some of its pictures: "[图片]" stands at the place of each
// picture not shown; shownAt gives, for each picture (in the order of positions), its place in that text,
// or -1 when it is not shown or its place lies past the end.
struct RecordDisplay {
    std::string text;
    std::vector<int> shownAt;
};
RecordDisplay RecordDisplayWithPictures(const std::string& plain, const std::vector<int>& positions,
                                        const std::vector<bool>& shown);
