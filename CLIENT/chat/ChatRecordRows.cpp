/*
 * Turns stored records into rows that the panel finds again by key. ReadNewer copies a page out of
 * the store, closes it, and adds a row for each readable record above m_lastNumber. m_rows owns
 * the rows; the returned pointers and the keys are row addresses, good until Drop or Clear removes
 * the row.
 */
#include "ChatRecordRows.h"

#include "ChatPictureFolders.h"
#include "ChatRecordText.h"
#include "ClientSettings.h"
#include "UserSettings.h"
#include "Vormmng.h"

#include <algorithm>

std::vector<const ChatRecordRow*> CChatRecordRows::ReadNewer(std::uint32_t peer, const std::string& peerName,
                                                             std::size_t count)
{
    if (!OpenMessageStore(g_dwLoginUid))
        return {};
    std::vector<VormmngRecord> page;
    const bool read = VormmngNewestRecords(g_dwLoginUid, peer, count, page);
    CloseMessageStore(g_dwLoginUid);
    std::vector<const ChatRecordRow*> added;
    if (!read)
        return added;
    for (const VormmngRecord& stored : page) {
        // This relies on the page running from lower to higher numbers, as a record behind a
        // higher one is skipped.
        if (stored.number <= m_lastNumber)
            continue;
        // Set before the record is parsed, so an unreadable one is not tried again next time.
        m_lastNumber = stored.number;
        ChatRecordText record;
        if (!ReadChatRecord(stored.text.c_str(), &record))
            continue;
        auto row = std::make_unique<ChatRecordRow>();
        const std::string name = record.dst == g_dwLoginUid ? peerName : std::string(g_Settings.szSignName);
        row->nameLine = name + ' ' + RecordTimeText(record.timenow);
        row->text = record.plain;
        // All positions go in here, so a picture dropped below still leaves its mark in the shown
        // text.
        row->shown = RecordDisplayText(record.plain, record.picturePositions);
        for (std::size_t i = 0; i < record.pictureNames.size(); ++i) {
            std::string path;
            // A name that is no bare name of the picture folder is dropped with its picture.
            if (!UserPicturePath(g_dwLoginUid, record.pictureNames[i], &path))
                continue;
            row->paths.push_back(path);
            row->positions.push_back(record.picturePositions[i]);
        }
        // The address stays the same when the pointer moves into m_rows and when that vector
        // grows.
        added.push_back(row.get());
        m_rows.push_back(std::move(row));
    }
    return added;
}

const ChatRecordRow* CChatRecordRows::Find(quintptr key) const
{
    const auto found =
        std::find_if(m_rows.begin(), m_rows.end(), [key](const auto& row) { return KeyOf(*row) == key; });
    return found == m_rows.end() ? nullptr : found->get();
}

void CChatRecordRows::Drop(quintptr key)
{
    std::erase_if(m_rows, [key](const auto& row) { return KeyOf(*row) == key; });
}

void CChatRecordRows::Clear()
{
    m_rows.clear();
    // Otherwise new records numbered at or below the old mark would be passed over.
    m_lastNumber = 0;
}
