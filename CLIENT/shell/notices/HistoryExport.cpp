/*
 * Turns the stored message records of one user into a GBK text file and afterwards removes what
 * was written. The steps run in order: TakeHistorySnapshot fixes the upper record numbers,
 * ExportMessageHistory writes up to them and lists each number it wrote, and DeleteExportedHistory
 * deletes exactly that list. Each of the three opens the record store and closes it again itself,
 * so nothing stays open between them. Messages that arrive in the meantime have higher numbers and
 * stay in the store.
 */
#include "HistoryExport.h"

#include "ChatMarkup.h"
#include "CommandMessage.h"
#include "GbkText.h"
#include "NoticeTime.h"
#include "Vormmng.h"

#include <QFile>
#include <QLoggingCategory>
#include <QString>

#include <array>
#include <cstring>
#include <memory>

Q_LOGGING_CATEGORY(lcHistoryExport, "vorlan.history.export")

namespace {

constexpr std::size_t kRecordBuffer = 10240;
const std::string kRule(60, '=');

// The texts of the file's parts, GBK.
std::string Gbk(const char* utf8)
{
    return Utf8ToGbk(utf8);
}

// Output file with a sticky error state: after the first short write, later ones are skipped, and
// Close() reports the failure. Callers can therefore write freely and check once at the end.
class HistoryFile {
public:
    explicit HistoryFile(const std::string& path) : m_file(QString::fromStdString(path)) {}

    // An empty path is refused before QFile sees it. Without the Text flag the "\r\n" in the texts
    // go out unchanged on every platform. An existing file is emptied.
    bool Open() { return !m_file.fileName().isEmpty() && m_file.open(QIODevice::WriteOnly | QIODevice::Truncate); }
    void Write(const std::string& text)
    {
        if (m_ok && m_file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
            m_ok = false;
    }
    bool Close()
    {
        // flush() stands first so that it runs even after an earlier error. Data still in the
        // buffer can fail only here, for example on a full disk.
        m_ok = m_file.flush() && m_ok;
        m_file.close();
        return m_ok;
    }
    QString Error() const { return m_file.errorString(); }

private:
    QFile m_file;
    bool m_ok = true;
};

// The highest number of the folder now; records that arrive later are left for the next export.
std::uint32_t NewestRecord(std::uint32_t uid, std::uint32_t folder)
{
    std::uint32_t info[2] = {};
    // A folder without information counts as 0, so none of its records with a higher number is
    // exported.
    return VormmngFolderInfo(uid, folder, info) ? info[0] : 0;
}

std::uint32_t NewestNotice(std::uint32_t uid)
{
    // Notices are walked from first to last and the number of the last one visited is kept;
    // without notices the result is 0. The text is read only because the calls need a buffer.
    std::vector<char> text(kRecordBuffer);
    std::uint32_t newest = 0;
    std::uint32_t number = 0;
    for (bool more = VormmngFirstNotice(uid, text.data(), text.size(), &number); more;
         more = VormmngNextNotice(uid, text.data(), text.size(), &number))
        newest = number;
    return newest;
}

// The state one export shares between its partners. The large text buffer and the record are on
// the heap and reused for each message, so a block must be written before the next text is read.
// The references must outlive the context.
struct ExportContext {
    std::uint32_t uid;
    const HistorySnapshot& snapshot;
    ChatFontStyle** style;
    HistoryFile& file;
    HistoryWritten& written;
    std::vector<char> text = std::vector<char>(kRecordBuffer);
    std::unique_ptr<HistoryTextRecord> record = std::make_unique<HistoryTextRecord>();
    std::string block = {};

    // Writes the stored text's block; true when it was written.
    bool WriteBlock(const char* name)
    {
        // A text that cannot be parsed, such as one without "content", writes nothing. Its number
        // is then not listed, so the record stays in the store.
        if (!ParseHistoryRecord(text.data(), record.get(), style) || !FormatHistoryLine(record.get(), name, &block))
            return false;
        file.Write(block);
        return true;
    }

    void WritePartner(const HistoryPartner& partner)
    {
        file.Write(Gbk("消息对像:") + partner.name + " \r\n" + kRule + "\r\n\r\n");
        const auto found = snapshot.lastRecord.find(partner.uid);
        // A partner missing from the snapshot gets 0, which leaves only the heading.
        const std::uint32_t last = found == snapshot.lastRecord.end() ? 0 : found->second;
        std::uint32_t number = 0;
        // Stops at the first number above the snapshot. With last = 7 and records 5, 6, 7 and 8,
        // the first three are written and 8 waits. If 6 has no content, only 5 and 7 are listed
        // for deletion.
        for (bool more = VormmngFirstRecord(uid, partner.uid, text.data(), text.size(), &number);
             more && number <= last; more = VormmngNextRecord(uid, partner.uid, text.data(), text.size(), &number)) {
            if (WriteBlock(partner.name.c_str()))
                written.records[partner.uid].push_back(number);
        }
    }

    void WriteNotices()
    {
        std::uint32_t number = 0;
        // Same bound as for the partners, but with one number, as notices have no folders.
        for (bool more = VormmngFirstNotice(uid, text.data(), text.size(), &number); more && number <= snapshot.lastNotice;
             more = VormmngNextNotice(uid, text.data(), text.size(), &number)) {
            if (WriteBlock(kHistoryNoticeName))
                written.notices.push_back(number);
        }
    }
};

} // namespace

bool ParseHistoryRecord(const char* stored, HistoryTextRecord* out, ChatFontStyle** style)
{
    if (!out || !stored)
        return false;
    std::array<char, CMD_MSG_VALUE_BUFFER_SIZE> timenow{};
    CommandMessageGetField(stored, "timenow", timenow.data(), timenow.size());
    // A send time that does not read stands as it is, as far as the date holds it.
    const auto parts = SplitNoticeTime(timenow.data());
    // Holds at most 10 bytes and the terminator, so a longer unreadable time is cut.
    GbkSafeCopy(out->date, sizeof out->date, parts ? parts->date : std::string(timenow.data()));
    GbkSafeCopy(out->time, sizeof out->time, parts ? parts->time : std::string());
    std::array<char, CMD_MSG_VALUE_BUFFER_SIZE> content{};
    // By now date and time are already filled, so after a false the record is partly overwritten
    // and must not be used.
    if (CommandMessageGetField(stored, "content", content.data(), content.size()) != 1)
        return false;
    ParseChatMarkup(style, out->content, sizeof out->content, content.data());
    return true;
}

bool FormatHistoryLine(const HistoryTextRecord* record, const char* name, std::string* out)
{
    if (!record || !name || !out)
        return false;
    *out = std::string(record->date) + "   " + record->time + "   " + name + " \r\n" + record->content + "\r\n\r\n";
    return true;
}

bool TakeHistorySnapshot(std::uint32_t uid, const HistoryPeople& people, HistorySnapshot* snapshot)
{
    // The store is opened before the snapshot is cleared, so a failed opening leaves the caller's
    // snapshot as it was.
    if (!snapshot || !VormmngOpenRecords(uid))
        return false;
    *snapshot = {};
    for (const auto* list : {&people.contacts, &people.strangers, &people.black}) {
        for (const HistoryPartner& partner : *list)
            snapshot->lastRecord[partner.uid] = NewestRecord(uid, partner.uid);
    }
    snapshot->lastNotice = NewestNotice(uid);
    // A store that does not close also gives false, although the snapshot is filled by then.
    return VormmngCloseRecords(uid, 0);
}

bool ExportMessageHistory(const std::string& path, std::uint32_t uid, const HistoryPeople& people,
                          const HistorySnapshot& snapshot, ChatFontStyle** style, HistoryWritten* written)
{
    HistoryWritten none;
    // A caller that passes null for written still gets the export; the numbers then go into a
    // local that is dropped.
    HistoryWritten& into = written ? *written : none;
    into = {};
    // The store comes before the file: opening the file empties it, so a store that cannot be
    // opened leaves an earlier backup intact.
    if (!VormmngOpenRecords(uid)) {
        qCWarning(lcHistoryExport) << "the record store of" << uid << "cannot be opened";
        return false;
    }
    HistoryFile file(path);
    if (!file.Open()) {
        qCWarning(lcHistoryExport) << "cannot write" << QString::fromStdString(path) << file.Error();
        VormmngCloseRecords(uid, 0);
        return false;
    }
    ExportContext context{uid, snapshot, style, file, into};
    file.Write(Gbk("登录用户:") + people.ownName + " \r\n" + kRule + Gbk("\r\n\r\n所有好友消息\r\n\r\n") + kRule
               + "\r\n");
    for (const HistoryPartner& partner : people.contacts)
        context.WritePartner(partner);
    file.Write(Gbk("\r\n所有陌生人消息\r\n") + kRule + "\r\n");
    for (const HistoryPartner& partner : people.strangers)
        context.WritePartner(partner);
    file.Write(Gbk("\r\n所有阻止人消息\r\n") + kRule + "\r\n");
    for (const HistoryPartner& partner : people.black)
        context.WritePartner(partner);
    file.Write(Gbk("\r\n系统消息\r\n") + kRule + "\r\n");
    context.WriteNotices();
    // Both are closed before either result is judged, so a failure of one does not leave the other
    // open.
    const bool closed = VormmngCloseRecords(uid, 0);
    const bool saved = file.Close();
    if (!saved)
        qCWarning(lcHistoryExport) << "writing" << QString::fromStdString(path) << "failed:" << file.Error();
    if (!closed || !saved) {
        // After a failure the list is emptied, so a caller who deletes by it cannot remove records
        // whose text may be missing from the file.
        into = {};
        return false;
    }
    return true;
}

bool DeleteExportedHistory(std::uint32_t uid, const HistoryWritten& written)
{
    if (!VormmngOpenRecords(uid))
        return false;
    bool deleted = true;
    // The deletion stands before "&& deleted", so one folder's failure is remembered but does not
    // stop the others.
    for (const auto& [folder, numbers] : written.records)
        deleted = VormmngDeleteRecords(uid, folder, numbers) && deleted;
    deleted = VormmngDeleteNotices(uid, written.notices) && deleted;
    // Compacting only saves space, so its failure is logged and does not change the result.
    if (!VormmngCompactRecords(uid))
        qCWarning(lcHistoryExport) << "the record file of" << uid << "was not compacted";
    // The close stands first so that the store is closed even when a deletion failed.
    return VormmngCloseRecords(uid, 1) && deleted;
}
