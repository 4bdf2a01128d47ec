#pragma once

#include <cstdint>

// URI references after RFC 3986: parsing, writing, resolving, relativising, and file paths as
// URIs. Every text of the record is owned by it.

constexpr int32_t ORB_URI_ACCEPT_UNWISE = 1; // allow { } | \ ^ [ ] ` inside components
constexpr int32_t ORB_URI_KEEP_ESCAPED = 2;  // keep components escaped as written

struct orb_uri {
    char* scheme;
    char* opaque;    // what follows "scheme:" when it is no hierarchical part
    char* authority;
    char* host;
    char* user;
    uint16_t port;
    char port_text[12];
    char* path;      // unescaped (unless kept escaped)
    char* path_raw;  // escaped for a request line
    char* query;
    char* fragment;
    int32_t flags;
    char* query_raw; // the query as written
};

orb_uri* orb_uri_malloc(const char* text);
orb_uri* orb_uri_mallocx(const char* text, int raw);
orb_uri* orb_uri_clone(const orb_uri* uri);
void orb_uri_cleanall(orb_uri* uri);
void orb_uri_free(orb_uri* uri);

const char* orb_uri_GetScheme(const orb_uri* uri);
const char* orb_uri_GetHost(const orb_uri* uri);
uint16_t orb_uri_GetPort(const orb_uri* uri);
const char* orb_uri_GetPortString(const orb_uri* uri);
const char* orb_uri_GetUser(const orb_uri* uri);
const char* orb_uri_GetPath(const orb_uri* uri);
const char* orb_uri_GetPathRaw(const orb_uri* uri);
const char* orb_uri_GetQuery(const orb_uri* uri);
const char* orb_uri_GetQueryRaw(const orb_uri* uri);
const char* orb_uri_GetFragment(const orb_uri* uri);

// New texts, freed with _m2_free.
char* orb_uri_GetURIRequest(const orb_uri* uri);
char* orb_uri_GetURIString(const orb_uri* uri);
char* orb_uri_BuildURI(const char* reference, const char* base);
char* orb_uri_BuildRelativeURI(const char* uri, const char* base);
char* orb_uri_CanonicPath(const char* path);
char* orb_uri_PathToURI(const char* path);

// In place: runs of slashes become one, "." segments go, a segment followed by ".." goes with
// it; leading slashes and leading ".." segments stay. 0, or -1 for a null path.
int orb_uri_NormalizeURIPath(char* path);

// The scheme's well-known port (case ignored), 0 for an unknown scheme.
uint16_t orb_uri_DefaultPort(const char* scheme);

void orb_uri_print(const orb_uri* uri);
