// libFuzzer target: the text packet parser on arbitrary bytes (the packet that server answers nest), every
// reader of a parsed packet with exact and with too small buffers, and the check, which must agree with
// the parser; then the parsed packet changed and parsed again.
#include "orb_proto.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int length = static_cast<int>(size);
    orb_proto* packet = orb_proto_new();
    if (!packet)
        return 0;
    const int parsed = orb_proto_ParsePacket(packet, text.c_str(), length);
    if (parsed != orb_proto_CheckPacket(text.c_str(), length))
        __builtin_trap();
    if (parsed) {
        char command[ORB_PROTO_MAX_WORD + 1];
        orb_proto_GetCmd(packet, command, ORB_PROTO_MAX_WORD);
        char tiny[4];
        orb_proto_GetCmd(packet, tiny, 3);
        char name[ORB_PROTO_MAX_WORD + 1];
        char value[ORB_PROTO_MAX_CONTENT + 1];
        for (int more = orb_proto_GetFirst(packet, name, ORB_PROTO_MAX_WORD, value, ORB_PROTO_MAX_CONTENT); more;
             more = orb_proto_GetNext(packet, name, ORB_PROTO_MAX_WORD, value, ORB_PROTO_MAX_CONTENT)) {
            orb_proto_GetPara(packet, name, tiny, 3);
        }
        const char* rawName = nullptr;
        const char* rawValue = nullptr;
        int nameLength = 0;
        int valueLength = 0;
        for (int more = orbx_proto_GetFirst(packet, &rawName, &nameLength, &rawValue, &valueLength); more;
             more = orbx_proto_GetNext(packet, &rawName, &nameLength, &rawValue, &valueLength)) {
        }
        unsigned char custom[64];
        orbx_proto_GetCustomData(packet, custom, sizeof custom);
        orb_proto* copy = orb_proto_clone(packet);
        orb_proto_free(copy);
        orb_proto_ModifyPara(packet, "SubCommand", "x\"y");
        orb_proto_DeletePara(packet, "Result");
        const char* again = nullptr;
        int againLength = 0;
        if (orb_proto_GetPacket(packet, &again, &againLength)) {
            orb_proto* reparsed = orb_proto_new();
            orb_proto_ParsePacket(reparsed, again, againLength);
            orb_proto_free(reparsed);
        }
    }
    orb_proto_free(packet);
    return 0;
}
