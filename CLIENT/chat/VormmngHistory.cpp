#include "VormmngHistory.h"

#include "ChatRecordText.h"
#include "GbkText.h"
#include "Vormmng.h"

#include <QDialog>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kRecordBufferSize = 20480;

struct ShownRecord {
    std::string timenow;
    std::uint32_t folder;
    std::uint32_t number;
    std::string text;
};

// The line a record shows: the sender and the time, then the text with its picture places.
std::optional<ShownRecord> ShownOf(const char* text, std::uint32_t folder, std::uint32_t number)
{
    ChatRecordText record;
    if (!ReadChatRecord(text, &record))
        return std::nullopt;
    const std::string line = std::to_string(record.src) + "  " + RecordTimeText(record.timenow) + "\n"
                             + RecordDisplayText(record.plain, record.picturePositions);
    return ShownRecord{record.timenow, folder, number, line};
}

std::vector<ShownRecord> ReadFolder(std::uint32_t uid, std::uint32_t folder)
{
    std::vector<ShownRecord> records;
    std::vector<char> buffer(kRecordBufferSize);
    std::uint32_t number = 0;
    for (bool more = VormmngFirstRecord(uid, folder, buffer.data(), buffer.size(), &number); more;
         more = VormmngNextRecord(uid, folder, buffer.data(), buffer.size(), &number)) {
        if (auto shown = ShownOf(buffer.data(), folder, number))
            records.push_back(std::move(*shown));
    }
    return records;
}

// The open windows by what they show: the user, the kind (0 a peer, 1 a group), then the peer or the group's
// two ids.
using WindowKey = std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t>;

std::map<WindowKey, QPointer<QDialog>>& OpenWindows()
{
    static std::map<WindowKey, QPointer<QDialog>> windows;
    return windows;
}

void ShowRecords(const WindowKey& key, const QString& title, const std::vector<ShownRecord>& records)
{
    QPointer<QDialog>& window = OpenWindows()[key];
    if (!window) {
        window = new QDialog;
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->setObjectName(QStringLiteral("VormmngHistory"));
        window->setWindowTitle(title);
        window->resize(480, 400);
        auto* layout = new QVBoxLayout(window);
        layout->addWidget(new QListWidget(window));
    }
    auto* list = window->findChild<QListWidget*>();
    list->clear();
    for (const ShownRecord& record : records)
        list->addItem(GbkToQString(record.text));
    window->show();
    window->raise();
}

} // namespace

bool VormmngShowHistory(std::uint32_t uid, std::uint32_t peer)
{
    if (!VormmngOpenRecords(uid))
        return false;
    std::vector<std::uint32_t> folders;
    if (peer != 0)
        folders.push_back(peer);
    else
        VormmngRecordFolders(uid, &folders);
    std::vector<ShownRecord> records;
    for (std::uint32_t folder : folders) {
        std::vector<ShownRecord> more = ReadFolder(uid, folder);
        records.insert(records.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    VormmngCloseRecords(uid, 0);
    std::stable_sort(records.begin(), records.end(), [](const ShownRecord& a, const ShownRecord& b) {
        return a.timenow != b.timenow ? a.timenow > b.timenow : a.number > b.number;
    });

    ShowRecords({uid, 0, peer, 0}, peer != 0 ? QStringLiteral("消息管理器 - %1").arg(peer) : QStringLiteral("消息管理器"),
                records);
    return true;
}

bool VormmngShowGroupHistory(std::uint32_t uid, std::uint32_t groupIdA, std::uint32_t groupIdB)
{
    if (!VormmngOpenGroupMessages(uid))
        return false;
    std::vector<ShownRecord> records;
    std::vector<char> buffer(kRecordBufferSize);
    std::uint32_t number = 0;
    for (bool more = VormmngFirstGroupMessage(groupIdA, groupIdB, buffer.data(), buffer.size(), &number); more;
         more = VormmngNextGroupMessage(groupIdA, groupIdB, buffer.data(), buffer.size(), &number)) {
        if (auto shown = ShownOf(buffer.data(), 0, number))
            records.push_back(std::move(*shown));
        else
            qWarning("stored message %u of group %u/%u cannot be read; skipped", number, groupIdA, groupIdB);
    }
    VormmngCloseGroupMessages(uid, 0);
    ShowRecords({uid, 1, groupIdA, groupIdB}, QStringLiteral("消息管理器 - 服装群消息记录"), records);
    return true;
}
