#pragma once

#include <cstddef>
#include <cstdint>

struct orb_proto;

// The process-wide counter of the tids of nested-packet requests: 0, 1, ..., 400000000, then 0 again.
class CSeqCounter {
public:
    static constexpr std::int32_t kLast = 400000000;

    // A counter that goes on from start (0 for the program's own).
    explicit CSeqCounter(std::int32_t start = 0) : m_value(start) {}

    std::int32_t Next()
    {
        if (m_value > kLast)
            m_value = 0;
        return m_value++;
    }

private:
    std::int32_t m_value;
};

// The program's one counter, shared by the display-name and the tutoring requests.
CSeqCounter& ProgramSeqCounter();

// One text packet of the base library ("cmd\r\nname=\"value\"\r\n..."), owned. Every operation is false when
// the packet could not be made.
class CProtoPacket {
public:
    CProtoPacket();
    ~CProtoPacket();
    CProtoPacket(const CProtoPacket&) = delete;
    CProtoPacket& operator=(const CProtoPacket&) = delete;

    bool PackCmd(const char* command);
    bool PackPara(const char* name, const char* value);
    // The packed text, owned by the packet, and its length.
    bool GetPacket(const char** text, int* length);
    std::uint32_t GetPacketLen();
    bool ParsePacket(const char* text, int length);
    // At most size characters and a terminator: out holds size + 1 bytes.
    bool GetCmd(char* out, int size);
    bool GetPara(const char* name, char* out, int size);

private:
    orb_proto* m_packet;
};
