#pragma once

#include "UserRecord.h"

#include <cstdint>

// Fills a remark from the server's backup reply text; 0 (remark untouched) when out is null or the
// text's "uid" is missing or names another user. The remark's own uid is not written.
int ParseContactRemark(const char* message, std::uint32_t uid, ContactRemarkRecord* out);
