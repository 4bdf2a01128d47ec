#pragma once

#include <curl/curl.h>

namespace updater {

// libcurl, loaded by file name when the first web source is asked: its TLS, LDAP, SSH and RTMP libraries
// cost every start of the program memory and time, and most starts download nothing from the web.
struct TCurlLibrary {
    CURL* (*easyInit)();
    void (*easyCleanup)(CURL*);
    void (*easyReset)(CURL*);
    CURLcode (*easySetopt)(CURL*, CURLoption, ...);
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...);
    CURLcode (*easyPerform)(CURL*);
    const char* (*easyStrerror)(CURLcode);
};

inline constexpr char kCurlLibraryFile[] = "libcurl.so.4";

// The library, initialised once for the process; nullptr when it cannot be loaded (logged once).
const TCurlLibrary* CurlLibrary();

} // namespace updater
