#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace updater {

// A write-only stream that hands what is written to its owner in whole blocks (up to 32 at a time);
// Flush hands over the rest. The handler gets the bytes and the stream position where they begin,
// and returns false to have the writer stop.
class TP2SStream {
public:
    using BlockHandler = std::function<bool(const uint8_t* data, int64_t length, int64_t position)>;

    static constexpr int kBufferBlocks = 32;

    explicit TP2SStream(int blockSize, BlockHandler handler);

    void SetSize(int64_t size) { m_size = size; }
    int64_t Size() const { return m_size; }
    // origin 0 sets, 1 adds to, 2 adds to the size; returns the position.
    int64_t Seek(int64_t offset, int origin);
    int64_t Position() const { return m_position; }
    int64_t TotalWritten() const { return m_total; }

    // False when the handler asked to stop.
    bool Write(const uint8_t* data, int64_t count);
    bool Flush();
    void Clear();

private:
    bool HandOver(int64_t length);

    int m_blockSize;
    BlockHandler m_handler;
    std::vector<uint8_t> m_buffer;
    int64_t m_buffered = 0;
    int64_t m_total = 0;
    int64_t m_size = 0;
    int64_t m_position = 0;
};

} // namespace updater
