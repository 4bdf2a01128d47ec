#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A stored record as a row of the records panel shows it and quoting puts it into the input box.
struct ChatRecordRow {
    std::string nameLine; // GBK: the sender's name and the time
    std::string text; // GBK, with a placeholder at each picture's place
    std::string shown; // GBK: the text as the row shows it, "[图片]" at each picture's place
    // The pictures kept in the user's picture folder, and their places in text.
    std::vector<std::string> paths;
    std::vector<int> positions;
};

// The rows of a chat window's records panel: the peer's stored records newer than those already read, each
// kept under the key its row carries until the row goes.
class CChatRecordRows final {
public:
    // At most count of the signed-in user's newest records with peer that are newer than the last one read;
    // peerName (GBK) names the peer's. A record that cannot be read is passed over.
    std::vector<const ChatRecordRow*> ReadNewer(std::uint32_t peer, const std::string& peerName, std::size_t count);
    static quintptr KeyOf(const ChatRecordRow& row) { return reinterpret_cast<quintptr>(&row); }
    // The row under key; null when it has gone.
    const ChatRecordRow* Find(quintptr key) const;
    void Drop(quintptr key);
    // The peer's records were deleted: every row goes and reading starts again from the first record.
    void Clear();

private:
    std::uint32_t m_lastNumber = 0;
    std::vector<std::unique_ptr<ChatRecordRow>> m_rows;
};
