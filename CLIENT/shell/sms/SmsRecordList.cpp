/*
 * Reads short-message records out of the message store and turns them into rows ready for display.
 * ReadSmsRecords walks one folder record by record, ParseRecord picks the named fields out of each
 * text and converts them from GBK, and SmsRecordTime formats the time stamp. A record that fails
 * to parse is logged and skipped without ending the walk.
 */
#include "SmsRecordList.h"

#include "CommandMessage.h"
#include "GbkText.h"
#include "UserSettings.h"
#include "Vormmng.h"

#include <QLoggingCategory>

#include <optional>

Q_LOGGING_CATEGORY(lcSmsRecords, "vorlan.sms.records")

namespace {

constexpr std::size_t kRecordBufferSize = 20480;

std::optional<SmsRecordRow> ParseRecord(const char* text)
{
    const char* const keys[] = {"src", "dst", "timenow", "dstname", "srcname", "content"};
    QString values[6];
    char value[CMD_MSG_BUFFER_SIZE];
    for (int i = 0; i < 6; ++i) {
        if (!CommandMessageGetField(text, keys[i], value, sizeof value))
            return std::nullopt;
        values[i] = GbkToQString(value);
    }
    // values follows the order of keys, not that of SmsRecordRow, hence the mixed indexes; a
    // change to either order must be matched here.
    return SmsRecordRow{values[0], values[4], values[1], values[3], SmsRecordTime(values[2]), values[5]};
}

} // namespace

QString SmsRecordTime(const QString& stamp)
{
    QString shown = stamp.left(4);
    const std::pair<int, QChar> parts[] = {{4, u'-'}, {6, u'-'}, {8, u' '}, {10, u':'}, {12, u':'}};
    for (const auto& [at, separator] : parts) {
        // A ten-digit YYYYMMDDHH passes at 4, 6 and 8 and stops at 10, giving "YYYY-MM-DD HH" with
        // no dangling separator.
        if (stamp.size() <= at)
            break;
        shown += separator + stamp.mid(at, 2);
    }
    return shown;
}

std::vector<SmsRecordRow> ReadSmsRecords(std::uint32_t uid, std::uint32_t folder)
{
    std::vector<SmsRecordRow> rows;
    if (!OpenMessageStore(uid)) {
        qCWarning(lcSmsRecords) << "the record store of" << uid << "does not open";
        return rows;
    }
    std::vector<char> text(kRecordBufferSize);
    std::uint32_t number = 0;
    // Each step overwrites the same buffer, so a record has to be parsed before the next one is
    // fetched.
    for (bool more = VormmngFirstRecord(uid, folder, text.data(), text.size(), &number); more;
         more = VormmngNextRecord(uid, folder, text.data(), text.size(), &number)) {
        if (auto row = ParseRecord(text.data()))
            rows.push_back(std::move(*row));
        else
            qCInfo(lcSmsRecords) << "record" << number << "of folder" << folder << "lacks a field";
    }
    CloseMessageStore(uid);
    return rows;
}
