#pragma once

#include <cstdint>

// A URL-encoded form ("a=1&b=x%41y") split into decoded variables, in text order.
struct m2_cgi_var {
    char* name;
    char* value;
    int32_t value_len;
    char* extra[3]; // always empty texts
    m2_cgi_var* next;
};

struct m2_cgi {
    int8_t hex[256]; // hexadecimal digit values, 0 for any other byte
    m2_cgi_var* vars;
};

// A length below 1 takes the text's own length; null only when memory runs out.
m2_cgi* m2_cgi_malloc(const char* text, int length);
void m2_cgi_free(m2_cgi* form);
// 1 when the variable exists; copies at most size - 1 characters, each run of CR and LF becoming
// as many "\n" as the larger of the run's two counts.
int m2_cgi_FormString(m2_cgi* form, const char* name, char* buffer, int size);
// 1 when the variable exists and is a decimal number or empty (then the default is stored).
int m2_cgi_FormInteger(m2_cgi* form, const char* name, int* value, int default_value);
