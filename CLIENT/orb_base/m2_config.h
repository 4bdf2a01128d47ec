#pragma once

#include "m2_list.h"
#include "m2_tree.h"

#include <cstdint>

// Configuration files of "[group]" sections and "key=value" lines. The text is kept as a list of
// tokens that covers it whole, so a file written back keeps every comment, blank and line break.

enum m2_config_token_type : uint8_t {
    M2_CONFIG_LINEBREAK = 10, // a run of CR and LF
    M2_CONFIG_BLANK = 11,     // a run of blanks and tabs
    M2_CONFIG_COMMENT = 12,   // ";", "#" or "//" to the line end, or "/*" through "*/"
    M2_CONFIG_HEADER = 20,    // the group name without its brackets
    M2_CONFIG_KEY = 30,
    M2_CONFIG_EQUALS = 31,
    M2_CONFIG_VALUE = 32,     // everything after "=" up to the line break
    M2_CONFIG_INVALID = 40,   // a line that is none of these, with its line break run
};

struct m2_config_token {
    uint8_t type;
    char* text;
};

struct m2_config_key {
    const char* name;  // the texts of the key's tokens
    const char* value;
};

struct m2_config_group {
    m2_stree* keys; // name -> m2_config_key
};

struct m2_config {
    char* path;
    char* raw; // only while it is made
    m2_list* tokens;
    m2_stree* groups; // name -> m2_config_group
    m2_list* group_walk;
    m2_list* key_walk;
};

m2_config* m2_config_make(const char* path);
void m2_config_free(m2_config* config);
const char* m2_config_GetKey(m2_config* config, const char* group, const char* key);
int m2_config_IsGroupExist(m2_config* config, const char* group);
int m2_config_IsKeyExist(m2_config* config, const char* group, const char* key);
int m2_config_SetKey(m2_config* config, const char* group, const char* key, const char* value);
int m2_config_SetGroup(m2_config* config, const char* group);
int m2_config_UnsetKey(m2_config* config, const char* group, const char* key);
int m2_config_UnsetGroup(m2_config* config, const char* group);
int m2_config_RenameGroup(m2_config* config, const char* old_name, const char* new_name);
char* m2_config_ToString(m2_config* config);
int m2_config_SaveToFile(m2_config* config, const char* path);

// Walks visit groups and keys in descending order. A change to the configuration ends a walk.
void m2_config_GroupRewind(m2_config* config);
int m2_config_GroupGetFirst(m2_config* config, const char** name);
int m2_config_GroupGetNext(m2_config* config, const char** name);
void m2_config_KeyRewind(m2_config* config, const char* group);
int m2_config_KeyGetFirst(m2_config* config, const char* group, const char** key, const char** value);
int m2_config_KeyGetNext(m2_config* config, const char** key, const char** value);

// A profile value without its surrounding double quotes (see the definition); a new text.
char* __GetProfileString(const char* text);
