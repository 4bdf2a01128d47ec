#pragma once

#include "UserList.h"

#include <cstdint>

struct UserRecord;

// What the find-user wizard needs of the main window.
class ISearchHost {
public:
    virtual ~ISearchHost() = default;
    virtual std::uint32_t LoginUid() const = 0;
    virtual bool IsContact(std::uint32_t uid) const = 0;
    // "QRY" with the condition; 1 when it went out.
    virtual int SendQuery(const char* key, const char* value, std::int32_t serial) = 0;
    // The rows of the current answer, in arrival order.
    virtual const UserList& SearchResults() const = 0;
    virtual void ClearSearchResults() = 0;
    // Asks for a user's details for the result page; 1 when it went out.
    virtual int RequestSearchDetails(std::uint32_t uid) = 0;
    virtual void OpenUserDetails(const UserRecord& record) = 0;
    // Asks to add the user as a contact; 1 when it went out.
    virtual int AddContact(std::uint32_t uid) = 0;
    // The verification text for the user who demands one; 1 when it went out.
    virtual int SendVerification(std::uint32_t uid, const char* text) = 0;
    virtual void SearchSheetClosed() = 0;
};
