#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// One stored short-message record as its list row shows it.
struct SmsRecordRow {
    QString src;
    QString srcName;
    QString dst;
    QString dstName; // the mobile number when dst is "0"
    QString time; // YYYY-MM-DD HH:MM:SS
    QString content;
};

// The short-message records of the user's record store in folder (the service number), oldest first;
// a record lacking one of its six fields is left out. Empty when the store does not open.
std::vector<SmsRecordRow> ReadSmsRecords(std::uint32_t uid, std::uint32_t folder);

// "YYYYMMDDHHMMSS" shown as "YYYY-MM-DD HH:MM:SS"; a shorter text keeps what it has.
QString SmsRecordTime(const QString& stamp);
