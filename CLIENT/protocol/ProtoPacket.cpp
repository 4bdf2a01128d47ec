/*
 * Owns one library packet from construction to destruction and maps the library's return value 1
 * to true. Handle and arguments are checked before each packing, parsing or reading call, so a
 * failed creation shows up as false or a length of 0.
 */
#include "ProtoPacket.h"

#include "orb_proto.h"

CSeqCounter& ProgramSeqCounter()
{
    // Created on the first call and kept until the program ends; the reference makes all callers
    // advance the same value.
    static CSeqCounter counter;
    return counter;
}

CProtoPacket::CProtoPacket() : m_packet(orb_proto_new()) {}

CProtoPacket::~CProtoPacket()
{
    if (m_packet)
        orb_proto_free(m_packet);
}

bool CProtoPacket::PackCmd(const char* command)
{
    return m_packet && command && orb_proto_PackCmd(m_packet, command) == 1;
}

bool CProtoPacket::PackPara(const char* name, const char* value)
{
    return m_packet && name && value && orb_proto_PackPara(m_packet, name, value) == 1;
}

bool CProtoPacket::GetPacket(const char** text, int* length)
{
    return m_packet && text && length && orb_proto_GetPacket(m_packet, text, length) == 1;
}

std::uint32_t CProtoPacket::GetPacketLen()
{
    if (!m_packet)
        return 0;
    const int length = orbx_proto_GetPacketLen(m_packet);
    // Without the test a negative length would wrap in the cast, -1 becoming 4294967295.
    return length > 0 ? static_cast<std::uint32_t>(length) : 0;
}

bool CProtoPacket::ParsePacket(const char* text, int length)
{
    return m_packet && text && length > 0 && orb_proto_ParsePacket(m_packet, text, length) == 1;
}

bool CProtoPacket::GetCmd(char* out, int size)
{
    // size leaves out the terminator: for a buffer of 21 bytes pass 20.
    return m_packet && out && size > 0 && orb_proto_GetCmd(m_packet, out, size) == 1;
}

bool CProtoPacket::GetPara(const char* name, char* out, int size)
{
    return m_packet && name && out && size > 0 && orb_proto_GetPara(m_packet, name, out, size) == 1;
}
