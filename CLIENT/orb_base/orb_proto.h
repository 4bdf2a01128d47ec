#pragma once

#include <cstdint>

// A small text packet: a command word, then up to 64 name="value" parameters (an inner double
// quote doubled), items divided by separator characters, ended by a NUL that every packet
// length counts. At most 10240 bytes. One record builds and parses packets; pointers it hands
// out stay valid until the next call that changes it.

constexpr int ORB_PROTO_MAX_PACKET = 10240;
constexpr int ORB_PROTO_MAX_PARA = 64;
constexpr int ORB_PROTO_MAX_WORD = 128;
constexpr int ORB_PROTO_MAX_CONTENT = 5120;

struct orb_proto {
    char* packet; // 10257 bytes
    int32_t packet_len;
    char* cmd; // 145 bytes
    int32_t cmd_len;
    int32_t cmd_start_pos;
    int32_t cmd_end_pos;
    char* para[ORB_PROTO_MAX_PARA];
    int32_t para_len[ORB_PROTO_MAX_PARA];
    int32_t para_start_pos[ORB_PROTO_MAX_PARA];
    int32_t para_end_pos[ORB_PROTO_MAX_PARA];
    char* content[ORB_PROTO_MAX_PARA];
    int32_t content_len[ORB_PROTO_MAX_PARA];
    int32_t content_start_pos[ORB_PROTO_MAX_PARA];
    int32_t content_end_pos[ORB_PROTO_MAX_PARA];
    int32_t num_fields;
    int32_t current_pos;
    unsigned char* store; // region of the value pool holding the name and value copies
    void* pool;
    char* scratch;
};

orb_proto* orb_proto_new();
void orb_proto_free(orb_proto* record);

int orb_proto_PackCmd(orb_proto* record, const char* command);
int orb_proto_PackPara(orb_proto* record, const char* name, const char* value);
int orb_proto_ModifyCmd(orb_proto* record, const char* command);
int orb_proto_ModifyPara(orb_proto* record, const char* name, const char* value);
int orb_proto_DeletePara(orb_proto* record, const char* name);
int orbx_proto_PackCustomData(orb_proto* record, const void* data, int length);
// 0 line feed, 1 CR LF, 2 ";", 4 blank, 8 "&"; process-wide, affects later packing only.
void orbx_proto_SetSpace(int mode);

int orb_proto_ParsePacket(orb_proto* record, const char* text, int length);
int orb_proto_CheckPacket(const char* text, int length);

int orb_proto_GetPacket(orb_proto* record, const char** text, int* length);
const char* orbx_proto_GetPacket(orb_proto* record);
int orbx_proto_GetPacketLen(orb_proto* record);
int orbx_proto_GetCmd(orb_proto* record, const char** command, int* length);
// Copies at most n characters and a NUL: buf holds n + 1 bytes.
int orb_proto_GetCmd(orb_proto* record, char* buf, int n);
int orbx_proto_GetPara(orb_proto* record, const char* name, const char** value, int* length);
// Copies at most n characters and a NUL: buf holds n + 1 bytes.
int orb_proto_GetPara(orb_proto* record, const char* name, char* buf, int n);
int orbx_proto_GetCustomData(orb_proto* record, void* buf, int size);

void orb_proto_rewind(orb_proto* record);
int orbx_proto_GetFirst(orb_proto* record, const char** name, int* name_length, const char** value,
                        int* value_length);
int orbx_proto_GetNext(orb_proto* record, const char** name, int* name_length, const char** value,
                       int* value_length);
int orb_proto_GetFirst(orb_proto* record, char* name_buf, int name_n, char* value_buf, int value_n);
int orb_proto_GetNext(orb_proto* record, char* name_buf, int name_n, char* value_buf, int value_n);
int orb_proto_NumPara(orb_proto* record);

orb_proto* orb_proto_clone(orb_proto* record);
void orb_proto_print(orb_proto* record);
