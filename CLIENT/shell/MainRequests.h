#pragma once

#include <cstdint>

// The server requests the main window and the login panel send beyond the connection set-up. Each
// returns 1 when the request was written on the main connection, 0 otherwise (also without one).
class CMainRequests {
public:
    virtual ~CMainRequests() = default;

    // "INF" for the uid; kinds 0 "inf_mee", 1 "inf_fre", 2 "inf_new", 3 "inf_see", 4 "inf_init",
    // 5 "inf_msg", any other "inf_init".
    virtual int SendInfoRequest(std::uint32_t uid, int kind);
    // "LST" for the contacts, then for the blacklist; 0 when the first could not be written.
    virtual int SendListRequest();
    // "GRP" list of the contact groups, only for the signed-in uid.
    virtual int SendGroupListRequest(std::uint32_t uid);
    // "QRY" for one user's presence.
    virtual int SendQuerySta(std::uint32_t uid);
    // "UDT": the current client version for the product.
    virtual int SendUpdateRequest(const char* product);
    // "SCF" with the tid "UFC_<login uid>": the server configuration.
    virtual int SendUfcRecord();
};

// The requests in use (the built-in ones unless a test installed others); never null.
CMainRequests& MainRequests();
// Installs requests (nullptr goes back to the built-in ones); returns the previous ones.
CMainRequests* SetMainRequests(CMainRequests* requests);
