#pragma once

#include <cstddef>

// The desktop's proxy for a scheme ("http"): 0 with host and port, -1 when the setting cannot be read, -4
// when no proxy is set, -3 (a "scheme=" entry) or -2 (the whole list) when the text holds no "host:port".
// The desktop's setting is the http_proxy (or HTTP_PROXY) variable.
int GetSystemHttpProxy(const char* scheme, char* host, std::size_t hostSize, int* port);

// The same answers for a proxy list as the system keeps it: "host:port", or entries "scheme=host:port"
// separated by blanks.
int ParseProxyList(const char* list, const char* scheme, char* host, std::size_t hostSize, int* port);
