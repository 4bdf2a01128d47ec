#pragma once

#include "m2_list.h"

#include <cstdint>

// One HTTP message head: the start line (method, target and version of a request; version and
// status of a response), the header fields in order and the items of a URL-encoded form.
// Field names are compared without regard to case, form names exactly; lookups take the first
// match. Texts are copied in; returned texts belong to the table unless said otherwise.

struct orb_http_field {
    char* name;
    char* value;
};

struct orb_http_form {
    char* name;
    char* escaped;
    char* raw;
};

struct orb_http_table {
    char* method; // null: a response head
    char* version;
    int32_t status_value;
    char* status; // the whole status after the version ("200 OK")
    char* request;
    m2_list* fields; // orb_http_field
    int32_t field_cursor;
    m2_list* forms; // orb_http_form
    int32_t form_cursor;
    int32_t form_length; // name + escaped + 2 per item
};

orb_http_table* orb_http_table_make();
void orb_http_table_clean(orb_http_table* table);
void orb_http_table_free(orb_http_table* table);
orb_http_table* orb_http_table_clone(orb_http_table* table);

const char* orb_http_table_GetMethod(orb_http_table* table);
void orb_http_table_SetMethod(orb_http_table* table, const char* method);
void orb_http_table_UnsetMethod(orb_http_table* table);
const char* orb_http_table_GetRequest(orb_http_table* table);
void orb_http_table_SetRequest(orb_http_table* table, const char* request);
void orb_http_table_UnsetRequest(orb_http_table* table);
const char* orb_http_table_GetStatus(orb_http_table* table);
void orb_http_table_SetStatus(orb_http_table* table, const char* status);
int orb_http_table_GetStatusValue(orb_http_table* table);
void orb_http_table_UnsetStatus(orb_http_table* table);

void orb_http_table_SetField(orb_http_table* table, const char* name, const char* value);
const char* orb_http_table_GetField(orb_http_table* table, const char* name);
void orb_http_table_UnsetField(orb_http_table* table, const char* name);
void orb_http_table_ZeroField(orb_http_table* table);
void orb_http_table_RewindField(orb_http_table* table);
int orb_http_table_GetNextField(orb_http_table* table, const char** name, const char** value);

void orb_http_table_SetForm(orb_http_table* table, const char* name, const char* value);
const char* orb_http_table_GetForm(orb_http_table* table, const char* name);
const char* orb_http_table_GetFormRaw(orb_http_table* table, const char* name);
void orb_http_table_UnsetForm(orb_http_table* table, const char* name);
void orb_http_table_ZeroForm(orb_http_table* table);
void orb_http_table_RewindForm(orb_http_table* table);
int orb_http_table_GetNextForm(orb_http_table* table, const char** name, const char** escaped, const char** raw);
int orb_http_table_GetFormStrLen(orb_http_table* table);
// New texts, freed by the caller with _m2_free.
char* orb_http_table_GetFormStr(orb_http_table* table);
char* orb_http_table_GetHeaderStr(orb_http_table* table);

orb_http_table* orb_http_table_ParseHeaderStr(const char* text);
orb_http_table* orb_http_table_ParseFormStr(const char* text);
