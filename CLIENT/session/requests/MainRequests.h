#pragma once

#include <cstdint>

// The server requests the main window and the login panel send beyond the connection set-up, behind
// one seam so that tests can write them down instead. The built-in ones are the protocol library's
// builders; each returns 1 when the request was written on the main connection, 0 otherwise (also
// without one).
class CMainRequests {
public:
    virtual ~CMainRequests() = default;

    // "INF" for the uid, kind as the protocol's INFO_KIND_* (any other asks as "inf_init").
    virtual int SendInfoRequest(std::uint32_t uid, int kind);
    // "LST" for the contacts, then for the blacklist; 0 when the first could not be written.
    virtual int SendListRequest();
    // "GRP" list of the contact groups, only for the signed-in uid.
    virtual int SendGroupListRequest(std::uint32_t uid);
    // "QRY" for one user's presence.
    virtual int SendQuerySta(std::uint32_t uid);
    // "QRY" about a user in no list, whose answer brings the user in as a stranger.
    virtual int SendQueryBsm(std::uint32_t uid);
    // "ADD": asks to add the uid to the contacts, kind as the protocol's ADD_KIND_*.
    virtual int SendAddContact(std::uint32_t uid, int kind);
    // "DEL": takes the uid off the contacts (black 0) or the blacklist (black 1).
    virtual int SendDeleteContact(std::uint32_t uid, int black);
    // "ADD" with "item" "black": puts the uid on the blacklist.
    virtual int SendBlackListAdd(std::uint32_t uid);
    // "CHG": the own presence keyword.
    virtual int SendStatusChange(const char* status);
    // "UDT": the current client version for the product.
    virtual int SendUpdateRequest(const char* product);
    // "SCF" with the tid "UFC_<login uid>": the server configuration.
    virtual int SendUfcRecord();
};

// The requests in use (the built-in ones unless a test installed others); never null.
CMainRequests& MainRequests();
// Installs requests (nullptr goes back to the built-in ones); returns the previous ones.
CMainRequests* SetMainRequests(CMainRequests* requests);
